#include <gtest/gtest.h>

#include "platform/sdl/sdl_platform.h"

namespace orvane {
namespace {

// SDL scancodes are the USB HID usage numbers, so the table is written in those.
TEST(ScanCodes, CommonKeysGiveTheirSetOneCodes) {
  struct Case {
    int hidUsage;
    uint8_t setOne;
  };
  const Case cases[] = {
      {41, 0x01},   // Escape
      {4, 0x1E},    // A
      {29, 0x2C},   // Z
      {30, 0x02},   // 1
      {39, 0x0B},   // 0
      {40, 0x1C},   // Return
      {44, 0x39},   // Space
      {58, 0x3B},   // F1
      {69, 0x58},   // F12
      {82, 0x48},   // Up: the byte after the E0h prefix
      {225, 0x2A},  // left Shift
      {0, 0x00},    // no key
      {127, 0x00},  // Mute: no set-1 code of its own
  };
  for (const auto& c : cases) EXPECT_EQ(setOneScanCode(c.hidUsage), c.setOne) << c.hidUsage;
}

}  // namespace
}  // namespace orvane
