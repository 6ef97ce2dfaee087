/*
 * Checks how the text writer turns the ROM's 8x8 font into smoothed 32x32 glyph cells, and how it
 * adds those cells as light to a 320x200 image. WriterRig joins a platform, allocated buffers and
 * a writer; the font tests build the glyphs through it and compare single cell bytes. DrawRig
 * clears the cells instead, lets a test place its own light with setCell and points the writer at
 * a Canvas, so drawing can be tested apart from smoothing. Guard rows around the Canvas image
 * reveal writes above or below it.
 */
#include "effects/text_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "frame/buffers.h"
#include "platform/rom_image.h"
#include "platform/virtual/virtual_platform.h"

namespace orvane {
namespace {

constexpr uint8_t singlePixelCode = 1;
constexpr uint8_t solidCode = 2;

// A ROM whose font has one character with only its top-left pixel set and one
// with all 64 pixels set; every other character is empty.
class TestFontPlatform : public VirtualPlatform {
 public:
  TestFontPlatform() {
    rom_.fill(0);
    // The font holds eight bytes a character, the top row first and the leftmost pixel in bit 7,
    // so 0x80 in the first byte lights just the top-left pixel.
    rom_[romFontOffset + 8 * singlePixelCode] = 0x80;
    std::fill_n(rom_.begin() + romFontOffset + 8 * solidCode, 8, 0xFF);
  }
  const uint8_t* romSegment(uint16_t) override { return rom_.data(); }

 private:
  RomSegment rom_;
};

// Members are built in declaration order, so text comes last, after the platform, buffers and
// selector it is given. The constructor body runs after that: selector is still 0 while text is
// being constructed, and glyphs can be built only once the body has allocated the buffers.
template <typename P>
struct WriterRig {
  WriterRig() {
    selector = platform.createRomDescriptor(romSegmentBase, 0x0F);
    buffers.allocateBuffers();
  }
  uint8_t cell(int c, int row, int col) const { return buffers.fontGlyphs[c * 1024 + row * 32 + col]; }

  P platform;
  Buffers buffers{platform};
  uint16_t selector = 0;
  TextWriter text{buffers, platform, selector};
};

TEST(FontGlyphs, SinglePixelSmoothsToTheWorkedValues) {
  WriterRig<TestFontPlatform> rig;
  rig.text.buildFontGlyphs();
  struct Expect {
    int row, col, value;
  };
  // Each value is a quarter, rounded down, of the left, upper, right and lower neighbours' sum,
  // where the left and upper ones are already smoothed and the pixel starts as a 2x2 square of
  // 255. At 8,8 that is (63 + 63 + 255 + 255) / 4 = 159, and at 8,9 it is (159 + 79 + 0 + 255) / 4
  // = 123. The same sum would give 12 at 10,10 and 8 at 8,11, yet both are expected to be 0: such
  // faint remainders are not kept.
  const Expect nonzero[] = {
      {7, 8, 63}, {7, 9, 79},  {7, 10, 19}, {8, 7, 63},  {8, 8, 159}, {8, 9, 123}, {8, 10, 35},
      {9, 7, 79}, {9, 8, 123}, {9, 9, 61},  {9, 10, 24}, {10, 7, 19}, {10, 8, 35}, {10, 9, 24},
  };
  for (int row = 0; row < 32; ++row) {
    for (int col = 0; col < 32; ++col) {
      int want = 0;
      for (const Expect& e : nonzero)
        if (e.row == row && e.col == col) want = e.value;
      EXPECT_EQ(rig.cell(singlePixelCode, row, col), want) << "row " << row << " col " << col;
    }
  }
}

TEST(FontGlyphs, SolidGlyphRisesInsideAndGlowsAround) {
  WriterRig<TestFontPlatform> rig;
  rig.text.buildFontGlyphs();
  const int c = solidCode;
  EXPECT_EQ(rig.cell(c, 8, 8), 159);
  int peak = 0;
  for (int row = 8; row <= 23; ++row)
    for (int col = 8; col <= 23; ++col) peak = std::max<int>(peak, rig.cell(c, row, col));
  EXPECT_EQ(peak, 254);
  EXPECT_EQ(rig.cell(c, 23, 22), 169);
  EXPECT_EQ(rig.cell(c, 22, 23), 169);
  // Halo above and to the left: smoothed neighbours already hold light.
  for (int i = 8; i <= 23; ++i) {
    // Along the upper edge the values settle: 255 / 4 = 63, then (63 + 255) / 4 = 79, then 83 and
    // 84, where (84 + 255) / 4 gives 84 again.
    EXPECT_GE(rig.cell(c, 7, i), 63) << i;
    EXPECT_LE(rig.cell(c, 7, i), 84) << i;
    EXPECT_GE(rig.cell(c, i, 7), 63) << i;
    EXPECT_LE(rig.cell(c, i, 7), 84) << i;
  }
  for (int i = 8; i <= 24; ++i) {
    EXPECT_GE(rig.cell(c, 24, i), 17) << i;
    EXPECT_LE(rig.cell(c, 24, i), 56) << i;
    EXPECT_GE(rig.cell(c, i, 24), 17) << i;
    EXPECT_LE(rig.cell(c, i, 24), 56) << i;
  }
  // Past the end of the edge only the last halo value is left to spread: 84 / 4 = 21.
  EXPECT_EQ(rig.cell(c, 7, 24), 21);
  EXPECT_EQ(rig.cell(c, 24, 7), 21);
  // When this corner is smoothed its four neighbours are still 0, because the right and lower ones
  // receive their halo later.
  EXPECT_EQ(rig.cell(c, 7, 7), 0);
}

// Light of the real font never leaves cell rows and columns 7..24, so the
// 20x20 window at row and column 4 only misses the lower and right halo.
TEST(FontGlyphs, RomFontLightStaysInsideTheHalo) {
  WriterRig<VirtualPlatform> rig;
  rig.text.buildFontGlyphs();
  for (int c = 0; c < 128; ++c) {
    for (int row = 0; row < 32; ++row) {
      for (int col = 0; col < 32; ++col) {
        const bool inside = row >= 7 && row <= 24 && col >= 7 && col <= 24;
        if (inside) continue;
        ASSERT_EQ(rig.cell(c, row, col), 0) << "code " << c << " row " << row << " col " << col;
      }
    }
  }
  // A font that came out empty would pass the check above, so A has to hold some light.
  int lightOfA = 0;
  for (int i = 0; i < 1024; ++i) lightOfA += rig.buffers.fontGlyphs['A' * 1024 + i];
  EXPECT_GT(lightOfA, 0);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(rig.buffers.fontGlyphs[32 * 1024 + i], 0) << "space byte " << i;
}

// A 320x200 image with guard rows above and below it.
struct Canvas {
  static constexpr int guardRows = 24;
  explicit Canvas(Pixel565 fill) : pixels(320 * (200 + 2 * guardRows), guardValue) {
    std::fill(image(), image() + 320 * 200, fill);
  }
  Pixel565* image() { return pixels.data() + 320 * guardRows; }
  Pixel565 at(int x, int y) { return image()[y * 320 + x]; }
  bool guardsIntact() const {
    const auto top = pixels.begin() + 320 * guardRows;
    const auto bottom = pixels.end() - 320 * guardRows;
    return std::all_of(pixels.begin(), top, [](Pixel565 p) { return p == guardValue; }) &&
           std::all_of(bottom, pixels.end(), [](Pixel565 p) { return p == guardValue; });
  }
  static constexpr Pixel565 guardValue = 0x1234;
  std::vector<Pixel565> pixels;
};

struct DrawRig : WriterRig<TestFontPlatform> {
  explicit DrawRig(Pixel565 fill = 0) : canvas(fill) {
    std::fill_n(buffers.fontGlyphs, 128 * 1024, 0);
    text.textPitch = 320;
    text.textTarget = canvas.image();
  }
  void setCell(int c, int row, int col, uint8_t v) { buffers.fontGlyphs[c * 1024 + row * 32 + col] = v; }
  Canvas canvas;
};

TEST(DrawText, IntensityIsShiftedDownBeforeItIsAdded) {
  // The low four bits are dropped first; then red and blue gain the result and green twice that,
  // each held at its maximum. 255 gives 15, so a base of 20, 40, 0 becomes 35, 70, 15 and is held
  // at 31, 63, 15.
  struct Case {
    uint8_t g;
    Pixel565 base;
    Pixel565 expected;
  };
  const Case cases[] = {
      {1, 0x0000, 0x0000},
      {15, 0x0000, 0x0000},
      {15, makePixel565(3, 3, 3), makePixel565(3, 3, 3)},
      {16, 0x0000, makePixel565(1, 2, 1)},
      {255, 0x0000, makePixel565(15, 30, 15)},
      {255, 0xFFFF, 0xFFFF},
      {255, makePixel565(20, 40, 0), makePixel565(31, 63, 15)},
  };
  for (const Case& k : cases) {
    DrawRig rig(k.base);
    rig.setCell(solidCode, 10, 10, k.g);
    rig.text.textX = 100;
    rig.text.textY = 50;
    rig.text.drawText("\x02");
    // Cell position 10, 10 lies 6 past the window's start at 4, 4, hence 100 + 6 and 50 + 6.
    EXPECT_EQ(rig.canvas.at(106, 56), k.expected) << "g " << int(k.g) << " base " << k.base;
  }
}

TEST(DrawText, WindowStartsAtCellRowAndColumnFour) {
  DrawRig rig;
  rig.setCell(solidCode, 4, 4, 16);
  rig.setCell(solidCode, 23, 23, 32);
  rig.setCell(solidCode, 4, 23, 48);
  // Outside the window: never drawn.
  rig.setCell(solidCode, 3, 8, 255);
  rig.setCell(solidCode, 8, 3, 255);
  rig.setCell(solidCode, 24, 8, 255);
  rig.setCell(solidCode, 8, 24, 255);
  rig.text.textX = 37;
  rig.text.textY = 61;
  rig.text.drawText("\x02");
  int lit = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) lit += rig.canvas.at(x, y) != 0;
  EXPECT_EQ(lit, 3);
  EXPECT_EQ(rig.canvas.at(37, 61), makePixel565(1, 2, 1));
  EXPECT_EQ(rig.canvas.at(56, 80), makePixel565(2, 4, 2));
  EXPECT_EQ(rig.canvas.at(56, 61), makePixel565(3, 6, 3));
}

TEST(DrawText, AdvancesEighteenPerByteAndOverlappingLightAdds) {
  struct Case {
    const char* text;
    int32_t textX;
  };
  const Case cases[] = {{"", 20}, {" ", 38}, {"\x02", 38}, {"\x02\x02\x02", 74}, {"Orvane", 20 + 18 * 6}};
  for (const Case& k : cases) {
    DrawRig rig;
    rig.text.textX = 20;
    rig.text.drawText(k.text);
    EXPECT_EQ(rig.text.textX, k.textX) << '"' << k.text << '"';
  }

  DrawRig rig;
  // The window is 20 wide but the step is 18, so the second character starts at x 18 and shares
  // columns 18 and 19 with the first; there the two lights add up. Cell row 10 lands on y 6.
  for (int col = 4; col < 24; ++col) rig.setCell(solidCode, 10, col, 16);
  rig.text.textX = 0;
  rig.text.textY = 0;
  rig.text.drawText("\x02\x02");
  EXPECT_EQ(rig.canvas.at(17, 6), makePixel565(1, 2, 1));
  EXPECT_EQ(rig.canvas.at(18, 6), makePixel565(2, 4, 2));
  EXPECT_EQ(rig.canvas.at(19, 6), makePixel565(2, 4, 2));
  EXPECT_EQ(rig.canvas.at(20, 6), makePixel565(1, 2, 1));
  EXPECT_EQ(rig.canvas.at(37, 6), makePixel565(1, 2, 1));
  EXPECT_EQ(rig.canvas.at(38, 6), 0);
}

TEST(DrawText, EmptyStringAndSpaceLeaveTheImageAlone) {
  DrawRig rig(makePixel565(5, 6, 7));
  rig.text.buildFontGlyphs();
  for (const char* s : {"", " ", "   "}) {
    rig.text.textX = 20;
    rig.text.textY = 20;
    rig.text.drawText(s);
  }
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(rig.canvas.at(x, y), makePixel565(5, 6, 7));
}

// Bytes above 127 have no cell; reading one would run past the 128 cells.
TEST(DrawText, HighBytesDrawNothingButAdvance) {
  DrawRig rig;
  // Light in the block's slack past the 128 cells would show if a high byte
  // were looked up like a character.
  std::fill_n(rig.buffers.fontGlyphs + 128 * 1024, bufferBlocks[5].size - 128 * 1024, 255);
  rig.text.textX = 20;
  rig.text.textY = 20;
  rig.text.drawText("\x80\x9E\xFF");
  EXPECT_EQ(rig.text.textX, 20 + 3 * 18);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(rig.canvas.at(x, y), 0);
}

// Without clipping a window near an edge writes into the next row, or past
// the image altogether.
TEST(DrawText, WindowsAreClippedAtTheImageEdges) {
  struct Case {
    int32_t x, y;
    int litColumns, litRows;
  };
  // Unclipped, x 310 would put ten columns into the next row and light 400 pixels instead of 200,
  // which the count catches; y 190 would put ten rows into the lower guard.
  const Case cases[] = {
      {310, 50, 10, 20}, {-5, 50, 15, 20}, {100, 190, 20, 10}, {100, -8, 20, 12}, {-30, 50, 0, 0},
  };
  for (const Case& k : cases) {
    DrawRig rig;
    for (int row = 4; row < 24; ++row)
      for (int col = 4; col < 24; ++col) rig.setCell(solidCode, row, col, 255);
    rig.text.textX = k.x;
    rig.text.textY = k.y;
    rig.text.drawText("\x02");
    int lit = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) lit += rig.canvas.at(x, y) != 0;
    EXPECT_EQ(lit, k.litColumns * k.litRows) << k.x << "," << k.y;
    EXPECT_TRUE(rig.canvas.guardsIntact()) << k.x << "," << k.y;
  }
}

}  // namespace
}  // namespace orvane
