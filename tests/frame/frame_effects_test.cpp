#include "frame/frame_effects.h"

#include <gtest/gtest.h>

#include "frame/buffers.h"
#include "frame/frame_ring.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show_clock.h"

namespace orvane {
namespace {
struct Placeholder {};
TEST(Placeholder, Builds) { EXPECT_TRUE(true); }
}  // namespace
}  // namespace orvane
