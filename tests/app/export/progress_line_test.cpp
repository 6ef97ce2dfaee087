// The time left on the progress line comes only with a rate to base it on.
#include "app/export/progress_line.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(ProgressLine, TimeLeftWaitsForARateAndUsesTheOneSinceTheFirstFrame) {
  // The first frame, after a start-up of several seconds: no rate yet.
  EXPECT_EQ(timeLeftText(0.0143, 167.5, 0.0143, 0.0), "");
  EXPECT_EQ(timeLeftText(0.5, 167.5, 0.0143, 0.4), "");
  // 10 show seconds in 2 s of work since then: 5x, 157.5 s of show take 31.5 s.
  EXPECT_EQ(timeLeftText(10.0143, 167.5, 0.0143, 2.0), ", 0:31 left");
  EXPECT_EQ(timeLeftText(17.5, 167.5, 7.5, 1.0), ", 0:15 left");
  EXPECT_EQ(timeLeftText(1.0, 601.0, 0.0, 1.0), ", 10:00 left");
  // No end to count down to, past it, or a run that stands still.
  EXPECT_EQ(timeLeftText(10.0, 0.0, 0.0, 2.0), "");
  EXPECT_EQ(timeLeftText(170.0, 167.5, 0.0, 2.0), "");
  EXPECT_EQ(timeLeftText(3.0, 167.5, 3.0, 2.0), "");
}

}  // namespace
}  // namespace orvane
