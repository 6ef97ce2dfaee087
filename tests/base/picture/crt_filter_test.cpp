// The crt look's properties, each on a frame made to show one of them:
// scanlines that widen with brightness, the grille, the beam's narrow blur,
// halation only around bright parts, the curved glass, and the same picture
// whatever the number of threads.
#include "base/picture/crt_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "base/frame_size.h"
#include "base/picture/crt_reference.h"

namespace orvane {
namespace {

constexpr uint16_t white565 = 0xFFFF;
constexpr uint16_t grey565 = 0x8410;  // 50 % code value, 21 % light: below the halation threshold

std::vector<uint8_t> frameOf(const std::function<uint16_t(int x, int y)>& pixel) {
  std::vector<uint8_t> frame(frameBytes);
  for (int y = 0; y < static_cast<int>(frameHeight); ++y) {
    for (int x = 0; x < static_cast<int>(frameWidth); ++x) {
      const uint16_t p = pixel(x, y);
      const size_t at = 2 * (static_cast<size_t>(y) * frameWidth + static_cast<size_t>(x));
      frame[at] = static_cast<uint8_t>(p);
      frame[at + 1] = static_cast<uint8_t>(p >> 8);
    }
  }
  return frame;
}

struct Picture {
  int w, h;
  std::vector<uint32_t> rgb0;
  int channel(int x, int y, int c) const {
    return static_cast<int>(
        rgb0[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] >> (8 * c) & 0xFF);
  }
  int sum(int x, int y) const { return channel(x, y, 0) + channel(x, y, 1) + channel(x, y, 2); }
  // Summed over a grille triad starting at x.
  int triad(int x, int y) const { return sum(x, y) + sum(x + 1, y) + sum(x + 2, y); }
};

// 1440x1200: three output rows per scanline, so rows 3k+1 are scanline
// centres and each pair of source rows covers six output rows.
Picture draw(const std::vector<uint8_t>& frame, float curvature = 0.0f, int w = 1440, int h = 1200,
             int threads = 1) {
  Picture p{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h))};
  CrtFilter(w, h, curvature).render(frame.data(), p.rgb0.data(), static_cast<size_t>(w), threads);
  return p;
}

TEST(CrtFilter, BlackStaysBlackAndTheWordsSpareByteIsZero) {
  const Picture p = draw(frameOf([](int, int) { return uint16_t{0}; }), 1.0f);
  for (const uint32_t word : p.rgb0) ASSERT_EQ(word, 0u);
}

TEST(CrtFilter, ScanlinesHaveGapsThatBrightLinesFill) {
  const Picture grey = draw(frameOf([](int, int) { return grey565; }));
  // Away from the edges, every scanline alike: centre rows 3k+1, a third of a
  // line off centre on either side.
  for (int k = 100; k < 300; k += 37) {
    EXPECT_EQ(grey.triad(720, 3 * k + 1), grey.triad(720, 3 * (k + 1) + 1));
    EXPECT_GT(grey.triad(720, 3 * k + 1), grey.triad(720, 3 * k + 3)) << "no gap after scanline " << k;
    EXPECT_EQ(grey.triad(720, 3 * k + 2), grey.triad(720, 3 * k + 3)) << "gap not centred";
  }
  const Picture white = draw(frameOf([](int, int) { return white565; }));
  const double greyGap = static_cast<double>(grey.triad(720, 603)) / grey.triad(720, 601);
  const double whiteGap = static_cast<double>(white.triad(720, 603)) / white.triad(720, 601);
  // Dark lines are thin, so their gaps are deep; bright lines bloom shut.
  EXPECT_LT(greyGap, 0.85);
  EXPECT_GT(whiteGap, 0.95);
}

TEST(CrtFilter, MidGreyIsDecodedToLinearLightBeforeTheLinesAreDrawn) {
  // Filtered in gamma space, a 50 % grey whose light is spread over lines
  // and gaps would come out near half its level; in linear light the mean
  // light of a scanline pair stays near the grey's own 21 %.
  const Picture p = draw(frameOf([](int, int) { return grey565; }));
  double light = 0.0;
  for (int y = 600; y < 606; ++y) {
    for (int x = 720; x < 723; ++x) {
      for (int c = 0; c < 3; ++c) light += srgbToLinear(static_cast<float>(p.channel(x, y, c)) / 255.0f);
    }
  }
  light /= 6 * 3 * 3;
  const double grey = srgbToLinear(132.0f / 255.0f);
  EXPECT_GT(light, 0.6 * grey);
  EXPECT_LT(light, 1.3 * grey);
}

TEST(CrtFilter, TheGrilleLightsOneColourPerColumn) {
  const Picture p = draw(frameOf([](int, int) { return grey565; }));
  for (int x = 600; x < 606; ++x) {
    const int own = x % 3;
    for (int c = 0; c < 3; ++c) {
      if (c != own) {
        EXPECT_GT(p.channel(x, 601, own), p.channel(x, 601, c)) << "column " << x;
      }
    }
  }
}

TEST(CrtFilter, TheBeamBlursAColumnByLessThanAPixelAndOnlyBrightPartsGlow) {
  // One lit source column, 160, at 1440 wide: 4.5 output pixels a source pixel.
  for (const auto& [name, colour, glows] :
       {std::tuple{"grey", grey565, false}, std::tuple{"white", white565, true}}) {
    SCOPED_TRACE(name);
    const Picture p =
        draw(frameOf([colour = colour](int x, int) { return x == 160 ? colour : uint16_t{0}; }));
    const int left = 720;  // the column's first output pixel
    EXPECT_GT(p.triad(left + 1, 601), 0);
    // Half a source pixel outside: some light from the beam's blur.
    EXPECT_GT(p.sum(left - 2, 601), 0);
    // Three source pixels away only halation may reach.
    const int far = p.triad(left + 4 + 13, 601);
    if (glows) {
      EXPECT_GT(far, 0);
    } else {
      EXPECT_EQ(far, 0);
    }
  }
}

TEST(CrtFilter, CurvedGlassDarkensTheCornersAndLeavesTheMiddle) {
  const auto frame = frameOf([](int, int) { return white565; });
  const Picture flat = draw(frame, 0.0f);
  const Picture curved = draw(frame, 1.0f);
  EXPECT_GT(flat.sum(0, 1), 0);
  EXPECT_EQ(curved.sum(0, 0), 0);
  EXPECT_EQ(curved.sum(1439, 1199), 0);
  // Near the middle the warp moves nothing by more than a fraction of a line.
  EXPECT_NEAR(curved.triad(720, 601), flat.triad(720, 601), 0.1 * flat.triad(720, 601));
}

TEST(CrtFilter, ThreadsDrawTheSamePictureIntoAStridedOutput) {
  const auto frame = frameOf([](int x, int y) { return static_cast<uint16_t>(x * 331 + y * 977); });
  const int w = 1500, h = 1100;
  const Picture one = draw(frame, 0.5f, w, h, 1);
  std::vector<uint32_t> strided(static_cast<size_t>(w + 7) * h, 0xDEADBEEF);
  CrtFilter(w, h, 0.5f).render(frame.data(), strided.data(), static_cast<size_t>(w + 7), 5);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w + 7; ++x) {
      const uint32_t got = strided[static_cast<size_t>(y) * (w + 7) + static_cast<size_t>(x)];
      if (x < w) {
        ASSERT_EQ(got, one.rgb0[static_cast<size_t>(y) * w + static_cast<size_t>(x)]) << x << "," << y;
      } else {
        ASSERT_EQ(got, 0xDEADBEEFu) << "wrote past the row at " << x << "," << y;
      }
    }
  }
}

// The filter works the look out per output size once, keeps the rows it
// makes while the output rows that need them are drawn, runs four floats at
// a time and splits the picture among threads; the reference applies the
// same formulas to one output pixel at a time. Any slip in that arrangement
// (a row taken from the wrong slot or left from the frame before, an edge
// of the glass or of a band, the last lanes of a row) shows as a pixel that
// differs.
TEST(CrtFilter, DrawsExactlyTheReferencesPixels) {
  // Noise for every colour, a white block for halation and a black band
  // for the edges of both.
  const auto before =
      frameOf([](int x, int y) { return static_cast<uint16_t>(x * 2654435761u ^ y * 40503u); });
  const auto frame = frameOf([](int x, int y) {
    if (x >= 150 && x < 190 && y >= 80 && y < 120) return white565;
    if (y >= 180) return uint16_t{0};
    return static_cast<uint16_t>((x * 331 + y * 977) * 2654435761u >> 13);
  });
  struct Case {
    int w, h;
    float curvature;
    int threads;
  };
  const Case cases[] = {
      {1440, 1080, 0.5f, 1},  // the export's 1080 at the default glass
      {723, 545, 1.0f, 3},    // odd sizes: the last lanes, the strongest barrel, three bands
      {1440, 1080, 0.0f, 2},  // flat
      {640, 400, 0.13f, 4},   // one scanline an output row
      {321, 201, 0.5f, 1},    // fewer rows than scanlines
      {9, 7, 1.0f, 1},        // tiny: every pixel at the glass's edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " curvature " << c.curvature);
    std::vector<uint32_t> expected(static_cast<size_t>(c.w) * static_cast<size_t>(c.h));
    renderCrtReference(frame.data(), expected.data(), static_cast<size_t>(c.w), c.w, c.h, c.curvature);
    for (const LoopForm form : allLoopForms) {
      if (!loopFormRuns(form)) continue;
      SCOPED_TRACE(loopFormName(form));
      CrtFilter crt(c.w, c.h, c.curvature, form);
      EXPECT_EQ(crt.wide(), form == LoopForm::avx2);
      std::vector<uint32_t> got(expected.size());
      // A frame before, so that nothing of it may linger in the rows kept.
      crt.render(before.data(), got.data(), static_cast<size_t>(c.w), c.threads);
      crt.render(frame.data(), got.data(), static_cast<size_t>(c.w), c.threads);
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], expected[i])
            << "at " << i % static_cast<size_t>(c.w) << "," << i / static_cast<size_t>(c.w);
      }
    }
  }
}

TEST(CrtFilter, NeedsRoomForFourHundredLines) {
  EXPECT_TRUE(crtHasRoom(1440, 1080));
  EXPECT_FALSE(crtHasRoom(1439, 1080));
  EXPECT_FALSE(crtHasRoom(1440, 1079));
}

TEST(CrtFilter, SrgbCurveRoundTrips) {
  for (const float v : {0.0f, 0.002f, 0.04045f, 0.2f, 0.5f, 1.0f})
    EXPECT_NEAR(linearToSrgb(srgbToLinear(v)), v, 1e-5f);
  EXPECT_NEAR(srgbToLinear(132.0f / 255.0f), 0.2307f, 1e-4f);
}

}  // namespace
}  // namespace orvane
