// The picture as the window draws it, read back from the renderer: where it
// lands, how wide each source pixel comes out and how far edges blur.
#include "platform/sdl/sdl_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orvane {
namespace {

constexpr uint16_t red565 = 0xF800;
constexpr uint16_t green565 = 0x07E0;

// Alternating red and green source columns (or rows): every neighbour differs.
std::vector<uint8_t> stripes(bool columns) {
  std::vector<uint8_t> frame(2 * sourceWidth * sourceHeight);
  for (int y = 0; y < sourceHeight; ++y) {
    for (int x = 0; x < sourceWidth; ++x) {
      const uint16_t pixel = ((columns ? x : y) % 2) ? green565 : red565;
      frame[2 * (y * sourceWidth + x)] = static_cast<uint8_t>(pixel);
      frame[2 * (y * sourceWidth + x) + 1] = static_cast<uint8_t>(pixel >> 8);
    }
  }
  return frame;
}

enum class Expect {
  uniform,    // every source pixel exactly the same whole number of output pixels, no blur
  withinOne,  // widths differ by at most one output pixel, no blur
  sharp,      // widths differ by at most one, blur only within one output pixel of an edge
  blurred,    // linear filtering shows: some output pixels mix two source pixels
};

struct Case {
  int outW, outH;
  ScaleSettings settings;
  PictureRect rect;  // where the picture must land
  Expect columns, rows;
};

const Case cases[] = {
    {960, 720, {ScaleFilter::sharp, false, false}, {0, 0, 960, 720}, Expect::uniform, Expect::sharp},
    {1600, 1200, {ScaleFilter::sharp, false, false}, {0, 0, 1600, 1200}, Expect::uniform, Expect::uniform},
    {1920, 1080, {ScaleFilter::sharp, false, false}, {240, 0, 1440, 1080}, Expect::sharp, Expect::sharp},
    {1920, 1080, {ScaleFilter::sharp, false, true}, {320, 40, 1280, 1000}, Expect::uniform, Expect::uniform},
    {1000, 700, {ScaleFilter::sharp, true, false}, {0, 37, 1000, 625}, Expect::sharp, Expect::sharp},
    {1000,
     700,
     {ScaleFilter::nearest, true, false},
     {0, 37, 1000, 625},
     Expect::withinOne,
     Expect::withinOne},
    {1000, 700, {ScaleFilter::nearest, true, true}, {20, 50, 960, 600}, Expect::uniform, Expect::uniform},
    {1000, 700, {ScaleFilter::sharp, false, true}, {20, 50, 960, 600}, Expect::uniform, Expect::uniform},
    {640, 480, {ScaleFilter::nearest, false, false}, {0, 0, 640, 480}, Expect::uniform, Expect::withinOne},
    {400, 300, {ScaleFilter::sharp, false, false}, {0, 0, 400, 300}, Expect::sharp, Expect::sharp},
    {1000, 750, {ScaleFilter::smooth, false, false}, {0, 0, 1000, 750}, Expect::blurred, Expect::blurred},
};

enum class Seen { black, red, green, mixed };

Seen classify(uint32_t rgb) {
  const int r = static_cast<int>(rgb >> 16 & 0xFF);
  const int g = static_cast<int>(rgb >> 8 & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  if (b > 2) return Seen::mixed;
  if (r <= 2 && g <= 2) return Seen::black;
  if (r >= 253 && g <= 2) return Seen::red;
  if (g >= 253 && r <= 2) return Seen::green;
  return Seen::mixed;
}

// One line of output pixels across the picture, along the striped axis.
void checkLine(const std::vector<uint32_t>& line, int start, int length, int sources, Expect expect) {
  // Outside the picture: black bars only.
  for (int i = 0; i < static_cast<int>(line.size()); ++i) {
    if (i >= start && i < start + length) continue;
    ASSERT_EQ(classify(line[i]), Seen::black) << "letterbox pixel " << i;
  }
  std::vector<int> widths;
  int mixed = 0;
  double worstBlur = 0.0;
  bool lastRed = false;
  for (int i = start; i < start + length; ++i) {
    const uint32_t p = line[i];
    const Seen seen = classify(p);
    ASSERT_NE(seen, Seen::black) << "pixel " << i << " inside the picture";
    // A mixed pixel counts for the source pixel it is closer to.
    const bool red = (p >> 16 & 0xFF) >= (p >> 8 & 0xFF);
    if (widths.empty() || red != lastRed) widths.push_back(0);
    ++widths.back();
    lastRed = red;
    if (seen == Seen::mixed) {
      ++mixed;
      const double centre = (i - start + 0.5) * sources / length;  // in source pixels
      worstBlur = std::max(worstBlur, std::abs(centre - std::round(centre)) * length / sources);
    }
  }
  ASSERT_EQ(static_cast<int>(widths.size()), sources) << "every source pixel shows";
  const auto [narrowest, widest] = std::minmax_element(widths.begin(), widths.end());
  switch (expect) {
    case Expect::uniform:
      EXPECT_EQ(*narrowest, *widest);
      EXPECT_EQ(*narrowest * sources, length);
      EXPECT_EQ(mixed, 0);
      break;
    case Expect::withinOne:
      EXPECT_LE(*widest - *narrowest, 1);
      EXPECT_EQ(mixed, 0);
      break;
    case Expect::sharp:
      EXPECT_LE(*widest - *narrowest, 1);
      // Distance from the mixed pixel's centre to the nearest edge, in output pixels.
      EXPECT_LT(worstBlur, 1.0) << mixed << " mixed pixels";
      break;
    case Expect::blurred:
      EXPECT_GT(mixed, length / 4);
      break;
  }
}

class PictureScaling : public testing::TestWithParam<Case> {};

TEST_P(PictureScaling, SourcePixelsLandAsExpected) {
  const Case& c = GetParam();
  for (const bool columns : {true, false}) {
    SCOPED_TRACE(columns ? "columns" : "rows");
    const std::vector<uint8_t> frame = stripes(columns);
    const PictureReadBack back = readBackPicture(frame.data(), c.outW, c.outH, c.settings);
    if (back.rgb.empty()) GTEST_SKIP() << "no video driver at all: " << back.error;
    ASSERT_EQ(back.rgb.size(), static_cast<size_t>(c.outW) * c.outH);
    std::vector<uint32_t> line;
    if (columns) {
      const int y = c.rect.y + c.rect.h / 2;
      line.assign(back.rgb.begin() + static_cast<long>(y) * c.outW,
                  back.rgb.begin() + static_cast<long>(y + 1) * c.outW);
      checkLine(line, c.rect.x, c.rect.w, sourceWidth, c.columns);
    } else {
      const int x = c.rect.x + c.rect.w / 2;
      for (int y = 0; y < c.outH; ++y) line.push_back(back.rgb[static_cast<size_t>(y) * c.outW + x]);
      checkLine(line, c.rect.y, c.rect.h, sourceHeight, c.rows);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReadBack, PictureScaling, testing::ValuesIn(cases), [](const auto& info) {
  const Case& c = info.param;
  const char* filter = scaleFilterName(c.settings.filter);
  return std::to_string(c.outW) + "x" + std::to_string(c.outH) + "_" + filter +
         (c.settings.squarePixels ? "_square" : "_crt") + (c.settings.integer ? "_integer" : "");
});

// The window's crt picture is the reference's, copied 1:1 into the letterboxed
// rectangle; where the picture is too small for the look, it is sharp's.
TEST(CrtReadBack, TheWindowShowsTheReferencePictureOrSharpWhenTooSmall) {
  std::vector<uint8_t> frame(2 * sourceWidth * sourceHeight);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  ScaleSettings crt{ScaleFilter::crt, false, false};
  crt.crtCurvature = 0.5f;
  crt.crtThreads = 3;
  const int outW = 1920, outH = 1080;
  const PictureReadBack back = readBackPicture(frame.data(), outW, outH, crt);
  if (back.rgb.empty()) GTEST_SKIP() << "no video driver at all: " << back.error;
  const PictureRect rect = pictureRect(outW, outH, false, false);
  ASSERT_EQ(rect.w, 1440);
  std::vector<uint32_t> expected(static_cast<size_t>(rect.w) * rect.h);
  CrtFilter(rect.w, rect.h, 0.5f).render(frame.data(), expected.data(), static_cast<size_t>(rect.w));
  int off = 0;
  for (int y = 0; y < outH; ++y) {
    for (int x = 0; x < outW; ++x) {
      const uint32_t got = back.rgb[static_cast<size_t>(y) * outW + x];
      const bool inside = x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
      const uint32_t want =
          inside ? expected[static_cast<size_t>(y - rect.y) * rect.w + (x - rect.x)] & 0xFFFFFF : 0;
      // Read back as 0xRRGGBB; the filter's words are bytes R, G, B.
      const uint32_t wantRgb = inside ? (want & 0xFF) << 16 | (want & 0xFF00) | (want >> 16 & 0xFF) : 0;
      if (got != wantRgb) ++off;
    }
  }
  EXPECT_EQ(off, 0);

  const PictureReadBack small = readBackPicture(frame.data(), 1280, 960, crt);
  const PictureReadBack sharp = readBackPicture(frame.data(), 1280, 960, ScaleSettings{});
  ASSERT_FALSE(small.rgb.empty());
  EXPECT_TRUE(small.rgb == sharp.rgb);
}

// Screens too small for 1600x1200 still get whole factors, the nearest to 5:6.
TEST(PictureGeometry, IntegerFactorsFitAndStayNearTheCrtAspect) {
  struct Row {
    int outW, outH;
    bool square;
    ScaleFactors expected;
  } rows[] = {
      {1600, 1200, false, {5, 6}}, {3840, 2160, false, {8, 10}}, {1920, 1080, false, {4, 5}},
      {1024, 768, false, {3, 3}},  {640, 400, false, {2, 2}},    {300, 150, false, {1, 1}},
      {1920, 1080, true, {5, 5}},  {1000, 700, true, {3, 3}},    {319, 199, true, {1, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.outW) + "x" + std::to_string(r.outH));
    const ScaleFactors f = integerFactors(r.outW, r.outH, r.square);
    EXPECT_EQ(f.x, r.expected.x);
    EXPECT_EQ(f.y, r.expected.y);
  }
}

}  // namespace
}  // namespace orvane
