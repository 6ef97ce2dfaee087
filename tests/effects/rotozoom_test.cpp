/*
 * Draws whole frames with Rotozoom and compares them with mappings worked out by hand. The
 * fixture's page holds each texel's own address, so a drawn pixel tells which texel it came from.
 * The copy test varies angle, zoom and shift and checks every pixel; the additive test swaps in a
 * striped page and checks one row drawn over a filled frame.
 */
#include "effects/rotozoom.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/pixel565.h"

namespace orvane {
namespace {

Pixel565 addressTexel(int row, int column) { return static_cast<Pixel565>((row << 8) | column); }

struct RotozoomTest : ::testing::Test {
  RotozoomTest() : page(65536), frame(64000, 0) {
    for (int i = 0; i < 65536; ++i) page[i] = static_cast<Pixel565>(i);
    roto.rotozoomTarget = frame.data();
    roto.rotozoomPage = page.data();
  }
  // Every pixel against the texel (row, column) the mapping should give.
  void expectMapping(const std::function<std::pair<int, int>(int, int)>& texelAt) {
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const auto [row, column] = texelAt(x, y);
        // Negative coordinates wrap through the mask: row -100 becomes 156. The counter runs on
        // every mismatch, but only the first five are reported one by one.
        if (frame[320 * y + x] != addressTexel(row & 255, column & 255) && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);
  }
  // roto keeps pointers into both vectors, so neither may be resized after the constructor.
  std::vector<Pixel565> page, frame;
  Rotozoom roto;
};

struct TurnCase {
  uint8_t angle;
  uint16_t zoom;
  uint8_t shift;
  std::function<std::pair<int, int>(int, int)> texel;  // (row, column) at (x, y)
};

TEST_F(RotozoomTest, CopyModeMapsEveryPixel) {
  const TurnCase cases[] = {
      {0, 256, 0,
       [](int x, int y) {
         return std::pair{y - 100, x - 159};
       }},
      {0, 256, 10,
       [](int x, int y) {
         return std::pair{y - 100, x - 149};
       }},
      // A quarter turn: du = 0, dv = z, eu = -z, ev = 0.
      {64, 256, 0,
       [](int x, int y) {
         return std::pair{x - 159, 100 - y};
       }},
      {128, 256, 0,
       [](int x, int y) {
         return std::pair{100 - y, 159 - x};
       }},
      // Half size: two texels a pixel, the page two and a half times across.
      {0, 512, 0,
       [](int x, int y) {
         return std::pair{2 * y - 200, 2 * x - 318};
       }},
  };
  for (const TurnCase& c : cases) {
    // Packs the case into one number: angle 64, zoom 256, shift 0 traces as 64025600.
    SCOPED_TRACE(int(c.angle) * 1000000 + c.zoom * 100 + c.shift);
    roto.rotozoomAngle = c.angle;
    roto.rotozoomZoom = c.zoom;
    roto.rotozoomColumnShift = c.shift;
    roto.drawRotozoom();
    expectMapping(c.texel);
  }
}

TEST_F(RotozoomTest, AdditiveModeSkipsBlackAndSaturates) {
  // Even texel columns black, odd ones dark grey.
  for (int i = 0; i < 65536; ++i) page[i] = (i & 1) ? makePixel565(2, 4, 2) : 0;
  const Pixel565 colour = makePixel565(30, 10, 5);
  for (Pixel565 start : {colour, Pixel565{0xFFFF}}) {
    // Refilled for each start colour, because additive drawing builds on what the frame holds.
    std::fill(frame.begin(), frame.end(), start);
    roto.rotozoomAdditive = 1;
    roto.drawRotozoom();
    int kept = 0;
    for (int x = 0; x < 320; ++x) {
      const bool black = ((x - 159) & 1) == 0;
      const Pixel565 expected = black ? start : addPixels565(start, makePixel565(2, 4, 2));
      kept += frame[320 * 7 + x] == expected;
    }
    EXPECT_EQ(kept, 320);
  }
  // Column 1 - 159 = -158 is even, so its texel is black and the white of the second pass stays.
  EXPECT_EQ(frame[1], 0xFFFF);
}

}  // namespace
}  // namespace orvane
