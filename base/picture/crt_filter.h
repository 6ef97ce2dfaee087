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
// The page's WebGL2 shader (web/crt_filter.js) is this arithmetic once more
// on the GPU, tested against this code; change both together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane {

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
  CrtFilter(int width, int height, float curvature);

  int width() const { return width_; }
  int height() const { return height_; }
  float curvature() const { return curvature_; }

  // Draws the 320x200 Pixel565 frame (640 bytes a row) into `out`, rows
  // `stride` words apart, each word's bytes in memory R, G, B, 0. `threads`
  // above 1 shares the work among that many threads of its own.
  void render(const uint8_t* frame565, uint32_t* out, size_t stride, int threads = 1);

 private:
  struct Column {
    int16_t tap[4];
    float weight[4];
    int16_t bloom0, bloom1;
    float bloomWeight;
  };
  struct Row {
    int16_t line[2];  // source rows of the two nearest scanlines
    float lineOn[2];  // 0 where the scanline is past the picture's edge
    float distance[2];
    int16_t bloom0, bloom1;
    float bloomWeight;
  };

  void prepareSource(const uint8_t* frame565);
  void beamRows(int r0, int r1);
  void drawRows(int y0, int y1, uint32_t* out, size_t stride);
  void flatRow(int y, float* r, float* g, float* b) const;
  void finishRow(const float* r, const float* g, const float* b, uint32_t* line) const;
  int warpSpan() const;
  int warpedRow(float c, int x, float py) const;

  int width_;
  int height_;
  float curvature_;
  std::vector<Column> columns_;
  std::vector<Row> rows_;
  std::vector<float> mask_[3];           // the grille's gain per column and colour
  std::vector<float> columnCoordinate_;  // -1..1 across, at pixel centres
  int ringRows_ = 1;
  std::vector<float> bloomKernelX_;
  std::vector<float> bloomKernelY_;

  // Per frame: linear source (planar), its halation, and per source row x
  // output column the beam's colour and luminance and the halation.
  std::vector<float> source_[3];
  std::vector<float> bright_[3];
  std::vector<float> bloomTemp_[3];
  std::vector<float> bloom_[3];
  std::vector<float> beam_[4];  // r, g, b, luminance
  std::vector<float> beamBloom_[3];
  std::vector<float> scratch_;
};

// sRGB transfer, exact (the filter's tables are built from these).
float srgbToLinear(float encoded);
float linearToSrgb(float linear);

}  // namespace orvane
