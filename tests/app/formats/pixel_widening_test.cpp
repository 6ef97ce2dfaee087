#include "app/formats/pixel_widening.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/formats/png_image.h"

namespace orvane {
namespace {

// The table behind both row widenings against the plain shifts, for every
// one of the 65,536 pixels, and the repeat of the whole-factor widening.
TEST(PixelWidening, TableRowsMatchThePlainWideningForEveryPixel) {
  std::vector<uint8_t> row(65536 * 2);
  for (uint32_t p = 0; p < 65536; ++p) {
    row[2 * p] = static_cast<uint8_t>(p);
    row[2 * p + 1] = static_cast<uint8_t>(p >> 8);
  }
  std::vector<uint8_t> rgb(65536 * 3 + 1, 0xAA);
  widenRowRgb(row.data(), 65536, rgb.data());
  std::vector<uint32_t> rgb0(65536 * 3);
  widenRowRgb0(row.data(), 65536, 3, rgb0.data());
  for (uint32_t p = 0; p < 65536; ++p) {
    const auto want = widenPixel565(static_cast<uint16_t>(p));
    ASSERT_EQ(rgb[3 * p], want[0]) << p;
    ASSERT_EQ(rgb[3 * p + 1], want[1]) << p;
    ASSERT_EQ(rgb[3 * p + 2], want[2]) << p;
    for (int i = 0; i < 3; ++i) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(&rgb0[3 * p + i]);
      ASSERT_EQ(bytes[0], want[0]) << p;
      ASSERT_EQ(bytes[1], want[1]) << p;
      ASSERT_EQ(bytes[2], want[2]) << p;
      ASSERT_EQ(bytes[3], 0) << p;
    }
  }
  // The three-byte rows write nothing past their end.
  EXPECT_EQ(rgb.back(), 0xAA);
}

}  // namespace
}  // namespace orvane
