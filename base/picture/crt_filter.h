// The picture as a 31 kHz VGA monitor showed it: a presentation filter after
// the show's frame, never part of it.
//
// VGA doubled the 200 rows of these modes to 400 lines, so each pixel row is
// two beam passes with a dark gap between them. Per output pixel, in linear
// light (sRGB decoded, filtered, encoded again, so the gaps do not darken the
// midtones as they would in gamma space):
//   1. beam: each of the 400 scanlines is its source row, blurred along the
//      line by the DAC's bandwidth (a Gaussian of `beamSigma` source pixels
//      over four taps); across the line a bump whose radius grows with the
//      line's luminance, so bright lines bloom wider and dark ones thin out.
//   2. halation: the brightest parts of the frame, blurred wide at source
//      resolution, added on top.
//   3. glass: with curvature above 0 the flat image of 1-2 is sampled
//      through a barrel warp (bilinear, black outside) and darkened towards
//      the corners.
//   4. mask: an aperture grille of red, green and blue columns, three output
//      pixels a triad, counted from the picture's left edge.
// The formulas are in crt_arithmetic.h; this filter arranges them for speed
// (what depends on the size alone worked out once, each source row's beam
// drawn out once per frame and kept while the output rows that need it are
// drawn, four floats at a time) and crt_reference.cpp applies them pixel by
// pixel: the tests hold the two to the same bits. The page's WebGL2 shader
// (web/crt_filter.js) is this arithmetic once more on the GPU, tested against
// this code; change both together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/loop_form.h"
#include "base/picture/crt_rows.h"

namespace orvane {

class BandWorkers;

// The look's constants; the shader repeats them.
struct CrtLook {
  static constexpr float beamSigma = 0.40f;        // source pixels
  static constexpr float lineRadiusDark = 0.55f;   // scanline spacings, at luminance 0
  static constexpr float lineRadiusBright = 1.0f;  // at luminance 1
  static constexpr float lineGain = 1.25f;
  static constexpr float bloomThreshold = 0.45f;  // luminance where halation starts
  static constexpr float bloomSigma = 1.6f;       // source pixels across; rows 5/6 of it
  static constexpr float bloomStrength = 0.30f;
  static constexpr float curvatureScale = 0.08f;  // barrel strength at curvature 1
  static constexpr float vignetteScale = 0.12f;   // darkening at the corners, at curvature 1
  static constexpr float maskDim = 0.70f;         // the two other colours of a grille column
};

constexpr float defaultCrtCurvature = 0.5f;
// Below this the 400 lines and the grille have too few pixels to show.
constexpr int crtMinimumWidth = 1440;
constexpr int crtMinimumHeight = 1080;
bool crtHasRoom(int pictureW, int pictureH);
// The line a program prints when it falls back to sharp for want of pixels.
const char* crtTooSmallText();

class CrtFilter {
 public:
  // A filter for a picture of width x height output pixels; curvature 0..1.
  // Everything that depends only on the size and the curvature is worked
  // out here, once. `loops` avx2 takes the eight-float rows where the
  // processor has them; any other form, the four-float ones. The picture is
  // the same either way.
  CrtFilter(int width, int height, float curvature, LoopForm loops = bestLoopForm());
  ~CrtFilter();
  CrtFilter(const CrtFilter&) = delete;
  CrtFilter& operator=(const CrtFilter&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  float curvature() const { return curvature_; }
  bool wide() const { return wide_; }

  // Draws the 320x200 Pixel565 frame (640 bytes a row) into `out`, rows
  // `stride` words apart, each word's bytes in memory R, G, B, 0. `threads`
  // above 1 shares the work among that many threads, which the filter starts
  // at the first such call and keeps; the picture is the same for any number.
  void render(const uint8_t* frame565, uint32_t* out, size_t stride, int threads = 1);

 private:
  using Column = crt::BeamTaps;
  // Per output row: its two scanlines and the halation's two source rows.
  struct Row {
    int16_t line[2];
    float gain[2];  // the line's gain, 0 past the picture's edge
    float distance[2];
    int16_t bloom0, bloom1;
    float bloomWeight;
  };
  // Recently made rows of one kind, each kept in slot (row % slots): enough
  // slots that the rows one output row needs never share one.
  struct RowCache {
    int slots = 0;
    size_t floats = 0;  // per row
    std::vector<float> data;
    std::vector<int> held;
    void setUp(int slotCount, size_t rowFloats);
    float* slot(int row) { return data.data() + floats * static_cast<size_t>(row % slots); }
    bool has(int row) const { return held[static_cast<size_t>(row % slots)] == row; }
    void mark(int row) { held[static_cast<size_t>(row % slots)] = row; }
  };
  // One thread's working rows.
  struct Band {
    RowCache beam;               // per source row: beam RGB0, halation RGB0, line radius
    RowCache flat;               // per output row, with curvature: the flat image, RGB0
    std::vector<float> picture;  // one row, RGB0
    std::vector<int32_t> warpX, warpY;
    std::vector<float> warpWeights;  // per pixel: top left, top right, bottom left, bottom right
    std::vector<float> shade;
  };

  template <typename Body>
  void inBands(int count, int threads, Body body);
  void prepareRows(const uint8_t* frame565, int y0, int y1);
  void blurDown(int y0, int y1);
  const float* beamLine(Band& band, int sourceRow) const;
  void flatRow(Band& band, int y, float* out) const;
  void warpRow(int y, int32_t* x0, int32_t* y0, float* weights, float* shade) const;
  void drawRows(Band& band, int y0, int y1, uint32_t* out, size_t stride) const;

  int width_;
  int height_;
  int paddedWidth_;  // a multiple of 8, for the loops that take four or eight pixels at a time
  float curvature_;
  bool wide_;  // the AVX2 rows
  float barrel_;
  float vignette_;
  std::vector<Column> columns_;
  std::vector<Row> rows_;
  std::vector<float> mask_;              // the grille's gains per column, RGB0
  std::vector<float> columnCoordinate_;  // -1..1 across, at pixel centres
  std::vector<int> flatLow_, flatHigh_;  // with curvature: the flat rows each output row reads
  int beamSlots_ = 1;
  int flatSlots_ = 1;
  std::vector<float> kernelAcross_;
  std::vector<float> kernelDown_;
  std::vector<Band> bands_;
  std::unique_ptr<BandWorkers> workers_;

  // Per frame, at 320x200: the linear source and its halation, RGB0.
  std::vector<float> source_;
  std::vector<float> across_;
  std::vector<float> halation_;
};

// sRGB transfer, exact (the filter's tables are built from these).
float srgbToLinear(float encoded);
float linearToSrgb(float linear);

}  // namespace orvane
