/*
 * Turns a 16-bit source frame into a picture with the scanlines, glow, curved glass and colour
 * mask of a picture tube. The constructor works out sampling positions and weights per output
 * column and row, so that render can look them up. render then runs three stages: prepareSource
 * decodes the frame to linear light and blurs its bright parts, beamRows stretches the rows to the
 * output width, and drawRows shapes the scanlines, bends the picture and encodes it. A stage reads
 * planes filled before it, so the order is fixed, and one object must not render two frames at
 * once.
 */
#include "picture/crt_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

#include "base/frame_size.h"

namespace orvane {

namespace {

constexpr int srcW = static_cast<int>(frameWidth);
constexpr int srcH = static_cast<int>(frameHeight);
// Two scanlines show one source row: scanlines 6 and 7 both take row 3.
constexpr int scanlines = 2 * srcH;
constexpr int encodeSteps = 16383;

// Decoded once: the 8-bit sRGB levels of a 565 channel after bit replication.
const std::array<float, 256>& linearLevels() {
  static const std::array<float, 256> levels = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = srgbToLinear(static_cast<float>(i) / 255.0f);
    return t;
  }();
  return levels;
}

// Linear light to 8 bits; 16,384 steps keep the table within a fifth of a
// level of the exact curve even where it is steepest, near black.
const std::array<uint8_t, encodeSteps + 1>& encodeTable() {
  static const std::array<uint8_t, encodeSteps + 1> table = [] {
    std::array<uint8_t, encodeSteps + 1> t{};
    for (int i = 0; i <= encodeSteps; ++i) {
      const float v = linearToSrgb(static_cast<float>(i) / encodeSteps);
      t[static_cast<size_t>(i)] = static_cast<uint8_t>(std::lround(v * 255.0f));
    }
    return t;
  }();
  return table;
}

inline uint8_t encode(float linear) {
  const float v = std::clamp(linear, 0.0f, 1.0f);
  return encodeTable()[static_cast<size_t>(v * encodeSteps + 0.5f)];
}

inline float luminance(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

// The scanline's bump at `distance` (in scanline spacings) for a line of
// luminance `lum`: (1 - (d/R)^2)^2 inside the radius R, 0 outside.
inline float lineProfile(float distance, float lum) {
  const float radius = CrtLook::lineRadiusDark + (CrtLook::lineRadiusBright - CrtLook::lineRadiusDark) * lum;
  // At half the radius s is 0.5 and the result 0.75 x 0.75 = 0.5625. Past the radius the value
  // must be held at 0 first, since squaring a negative one would make the line reappear.
  const float s = distance / radius;
  const float inside = std::max(0.0f, 1.0f - s * s);
  return inside * inside;
}

int16_t clampIndex(int i, int n) { return static_cast<int16_t>(std::clamp(i, 0, n - 1)); }

std::vector<float> gaussian(float sigma) {
  // Three sigmas to either side: a sigma of 2 gives radius 6 and 13 weights.
  const int radius = static_cast<int>(std::ceil(3.0f * sigma));
  std::vector<float> k(static_cast<size_t>(2 * radius + 1));
  float sum = 0.0f;
  for (int i = -radius; i <= radius; ++i) {
    const float w = std::exp(-static_cast<float>(i * i) / (2.0f * sigma * sigma));
    k[static_cast<size_t>(i + radius)] = w;
    sum += w;
  }
  // With a sum of 1 the blur leaves an evenly lit area as bright as it was.
  for (float& w : k) w /= sum;
  return k;
}

// One pass of a Gaussian along rows (step 1) or columns (step srcW), edges
// repeated.
void blur(const std::vector<float>& in, std::vector<float>& out, const std::vector<float>& kernel, bool alongRows) {
  // in and out must be different buffers, as later pixels still read unblurred neighbours.
  const int radius = static_cast<int>(kernel.size() / 2);
  for (int y = 0; y < srcH; ++y) {
    for (int x = 0; x < srcW; ++x) {
      float sum = 0.0f;
      for (int i = -radius; i <= radius; ++i) {
        const int sx = alongRows ? clampIndex(x + i, srcW) : x;
        const int sy = alongRows ? y : clampIndex(y + i, srcH);
        sum += kernel[static_cast<size_t>(i + radius)] * in[static_cast<size_t>(sy * srcW + sx)];
      }
      out[static_cast<size_t>(y * srcW + x)] = sum;
    }
  }
}

template <typename Body>
void inBands(int count, int threads, Body body) {
  // When the work is split, a band has at least 16 rows, so 100 rows use at most 6 threads.
  threads = std::clamp(threads, 1, std::max(1, count / 16));
  if (threads == 1) {
    body(0, count);
    return;
  }
  std::vector<std::thread> pool;
  // Neighbouring bands compute the same border, so no row is missed or done twice: 100 rows on 3
  // threads split at 33 and 66. The calling thread does the first band itself.
  for (int t = 1; t < threads; ++t) pool.emplace_back(body, count * t / threads, count * (t + 1) / threads);
  body(0, count / threads);
  // Returning before the joins would let the next stage read unfinished rows.
  for (std::thread& th : pool) th.join();
}

}  // namespace

float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

float linearToSrgb(float v) {
  return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

bool crtHasRoom(int pictureW, int pictureH) { return pictureW >= crtMinimumWidth && pictureH >= crtMinimumHeight; }

const char* crtTooSmallText() {
  // The size is spelled out in the text and does not follow crtMinimumWidth and crtMinimumHeight.
  return "the crt filter needs a picture of at least 1440x1080 to show its lines and mask; sharp until then";
}

CrtFilter::CrtFilter(int width, int height, float curvature)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), curvature_(std::clamp(curvature, 0.0f, 1.0f)) {
  columns_.resize(static_cast<size_t>(width_));
  for (int x = 0; x < width_; ++x) {
    Column& c = columns_[static_cast<size_t>(x)];
    // Maps the centre of an output pixel to source columns, whose centres lie at whole numbers.
    // With four output pixels per source column, x = 0 gives 0.125 - 0.5 = -0.375, so i0 is -1 and
    // the taps -2 to 1 are clamped to 0, 0, 0 and 1.
    const float s = (static_cast<float>(x) + 0.5f) * srcW / static_cast<float>(width_) - 0.5f;
    const int i0 = static_cast<int>(std::floor(s));
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k) {
      const float d = s - static_cast<float>(i0 - 1 + k);
      c.tap[k] = clampIndex(i0 - 1 + k, srcW);
      c.weight[k] = std::exp(-d * d / (2.0f * CrtLook::beamSigma * CrtLook::beamSigma));
      sum += c.weight[k];
    }
    for (float& w : c.weight) w /= sum;
    c.bloom0 = clampIndex(i0, srcW);
    c.bloom1 = clampIndex(i0 + 1, srcW);
    c.bloomWeight = s - static_cast<float>(i0);
    // The gain makes up for the light the mask takes away: with a maskDim of 0.5 it is 1.5, and
    // three neighbouring columns get 1.5, 0.75 and 0.75, which average 1.
    const float gain = 3.0f / (1.0f + 2.0f * CrtLook::maskDim);
    for (int ch = 0; ch < 3; ++ch) c.mask[ch] = (x % 3 == ch ? 1.0f : CrtLook::maskDim) * gain;
  }
  rows_.resize(static_cast<size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    Row& r = rows_[static_cast<size_t>(y)];
    const float t = (static_cast<float>(y) + 0.5f) * scanlines / static_cast<float>(height_) - 0.5f;
    const int k0 = static_cast<int>(std::floor(t));
    const float f = t - static_cast<float>(k0);
    for (int k = 0; k < 2; ++k) {
      const int line = k0 + k;
      // Lines outside the picture are switched off, because the clamped index below would
      // otherwise light the edge row again.
      r.lineOn[k] = line >= 0 && line < scanlines ? 1.0f : 0.0f;
      r.line[k] = clampIndex(line / 2, srcH);
      r.distance[k] = k == 0 ? f : 1.0f - f;
    }
    const float sy = (static_cast<float>(y) + 0.5f) * srcH / static_cast<float>(height_) - 0.5f;
    const int j0 = static_cast<int>(std::floor(sy));
    r.bloom0 = clampIndex(j0, srcH);
    r.bloom1 = clampIndex(j0 + 1, srcH);
    r.bloomWeight = sy - static_cast<float>(j0);
  }
  bloomKernelX_ = gaussian(CrtLook::bloomSigma);
  bloomKernelY_ = gaussian(CrtLook::bloomSigma * 5.0f / 6.0f);
  const size_t plane = static_cast<size_t>(srcW) * srcH;
  // These planes have the output's width but the source's height; the vertical step waits for
  // drawRows, where a line's shape depends on its brightness.
  const size_t beam = static_cast<size_t>(srcH) * static_cast<size_t>(width_);
  for (int ch = 0; ch < 3; ++ch) {
    source_[ch].resize(plane);
    bright_[ch].resize(plane);
    bloomTemp_[ch].resize(plane);
    bloom_[ch].resize(plane);
    beamBloom_[ch].resize(beam);
  }
  for (auto& p : beam_) p.resize(beam);
}

void CrtFilter::prepareSource(const uint8_t* frame565) {
  const auto& levels = linearLevels();
  for (int i = 0; i < srcW * srcH; ++i) {
    const unsigned p = frame565[2 * i] | static_cast<unsigned>(frame565[2 * i + 1]) << 8;
    const unsigned r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
    // Repeating the top bits at the bottom stretches 5 bits over the full 8-bit range: 31 gives
    // 255 and 16 gives 132.
    const float r = levels[(r5 << 3) | (r5 >> 2)];
    const float g = levels[(g6 << 2) | (g6 >> 4)];
    const float b = levels[(b5 << 3) | (b5 >> 2)];
    const size_t at = static_cast<size_t>(i);
    source_[0][at] = r;
    source_[1][at] = g;
    source_[2][at] = b;
    // Rises from 0 at the threshold to 1 at full luminance, so pixels enter the glow gradually
    // instead of switching on.
    const float over = std::max(0.0f, luminance(r, g, b) - CrtLook::bloomThreshold) / (1.0f - CrtLook::bloomThreshold);
    bright_[0][at] = r * over;
    bright_[1][at] = g * over;
    bright_[2][at] = b * over;
  }
  for (int ch = 0; ch < 3; ++ch) {
    // A pass along rows and one along columns together give the two-dimensional blur with far
    // fewer reads than a square kernel; the second needs the finished result of the first.
    blur(bright_[ch], bloomTemp_[ch], bloomKernelX_, true);
    blur(bloomTemp_[ch], bloom_[ch], bloomKernelY_, false);
  }
}

void CrtFilter::beamRows(int r0, int r1) {
  for (int row = r0; row < r1; ++row) {
    const size_t src = static_cast<size_t>(row) * srcW;
    const size_t dst = static_cast<size_t>(row) * static_cast<size_t>(width_);
    for (int x = 0; x < width_; ++x) {
      const Column& c = columns_[static_cast<size_t>(x)];
      float rgb[3];
      for (int ch = 0; ch < 3; ++ch) {
        const float* s = source_[ch].data() + src;
        rgb[ch] = c.weight[0] * s[c.tap[0]] + c.weight[1] * s[c.tap[1]] + c.weight[2] * s[c.tap[2]] +
                  c.weight[3] * s[c.tap[3]];
        const float* b = bloom_[ch].data() + src;
        beamBloom_[ch][dst + static_cast<size_t>(x)] = b[c.bloom0] + c.bloomWeight * (b[c.bloom1] - b[c.bloom0]);
        beam_[ch][dst + static_cast<size_t>(x)] = rgb[ch];
      }
      // Taken from the stretched colours, so a line's shape follows the light at this output
      // column.
      beam_[3][dst + static_cast<size_t>(x)] = luminance(rgb[0], rgb[1], rgb[2]);
    }
  }
}

// The image before the glass and the mask, one output row of it.
void CrtFilter::flatRow(int y, float* outR, float* outG, float* outB) const {
  const Row& row = rows_[static_cast<size_t>(y)];
  const size_t w = static_cast<size_t>(width_);
  const size_t a = static_cast<size_t>(row.line[0]) * w;
  const size_t b = static_cast<size_t>(row.line[1]) * w;
  const size_t ba = static_cast<size_t>(row.bloom0) * w;
  const size_t bb = static_cast<size_t>(row.bloom1) * w;
  const float on0 = row.lineOn[0] * CrtLook::lineGain;
  const float on1 = row.lineOn[1] * CrtLook::lineGain;
  const float d0 = row.distance[0];
  const float d1 = row.distance[1];
  const float bw = row.bloomWeight;
  float* out[3] = {outR, outG, outB};
  const float* lum = beam_[3].data();
  for (size_t x = 0; x < w; ++x) {
    const float p0 = on0 * lineProfile(d0, lum[a + x]);
    const float p1 = on1 * lineProfile(d1, lum[b + x]);
    for (int ch = 0; ch < 3; ++ch) {
      const float* beam = beam_[ch].data();
      const float* halo = beamBloom_[ch].data();
      const float bloom = halo[ba + x] + bw * (halo[bb + x] - halo[ba + x]);
      // The glow is added outside the line profiles, so it also lights the gaps between scanlines.
      out[ch][x] = p0 * beam[a + x] + p1 * beam[b + x] + CrtLook::bloomStrength * bloom;
    }
  }
}

// Computes the same sum as flatRow for a single pixel, since the curved picture samples a
// different spot for each one. A change to one belongs in the other, or the look would jump as the
// curvature leaves 0. x and y must lie inside the picture.
void CrtFilter::flatAt(int x, int y, float rgb[3]) const {
  const Row& row = rows_[static_cast<size_t>(y)];
  const size_t w = static_cast<size_t>(width_);
  const size_t a = static_cast<size_t>(row.line[0]) * w + static_cast<size_t>(x);
  const size_t b = static_cast<size_t>(row.line[1]) * w + static_cast<size_t>(x);
  const size_t ba = static_cast<size_t>(row.bloom0) * w + static_cast<size_t>(x);
  const size_t bb = static_cast<size_t>(row.bloom1) * w + static_cast<size_t>(x);
  const float p0 = row.lineOn[0] * CrtLook::lineGain * lineProfile(row.distance[0], beam_[3][a]);
  const float p1 = row.lineOn[1] * CrtLook::lineGain * lineProfile(row.distance[1], beam_[3][b]);
  for (int ch = 0; ch < 3; ++ch) {
    const float* halo = beamBloom_[ch].data();
    const float bloom = halo[ba] + row.bloomWeight * (halo[bb] - halo[ba]);
    rgb[ch] = p0 * beam_[ch][a] + p1 * beam_[ch][b] + CrtLook::bloomStrength * bloom;
  }
}

// stride counts 32-bit pixels, and out points to row 0 of the whole picture, not to row y0.
void CrtFilter::drawRows(int y0, int y1, uint32_t* out, size_t stride) {
  const size_t w = static_cast<size_t>(width_);
  std::vector<float> flat(3 * w);
  const float c = CrtLook::curvatureScale * curvature_;
  const float vignette = CrtLook::vignetteScale * curvature_;
  for (int y = y0; y < y1; ++y) {
    uint32_t* line = out + static_cast<size_t>(y) * stride;
    // With curvature_ at 0 the vignette is 0 as well, so whole rows can be taken without
    // resampling.
    if (c == 0.0f) {
      flatRow(y, flat.data(), flat.data() + w, flat.data() + 2 * w);
    } else {
      const float py = (static_cast<float>(y) + 0.5f) / static_cast<float>(height_) * 2.0f - 1.0f;
      for (int x = 0; x < width_; ++x) {
        const float px = (static_cast<float>(x) + 0.5f) / static_cast<float>(width_) * 2.0f - 1.0f;
        const float r2 = px * px + py * py;
        // The middle of an edge has r2 = 1 and q = 1, so it stays in place. With c = 0.1 the
        // centre gets q = 0.909, which enlarges it, and a corner (r2 = 2) gets 1.091, which
        // samples outside the picture.
        const float q = (1.0f + c * r2) / (1.0f + c);
        const float fx = (px * q + 1.0f) * 0.5f * static_cast<float>(width_) - 0.5f;
        const float fy = (py * q + 1.0f) * 0.5f * static_cast<float>(height_) - 0.5f;
        const int x0 = static_cast<int>(std::floor(fx));
        const int yy0 = static_cast<int>(std::floor(fy));
        const float ax = fx - static_cast<float>(x0);
        const float ay = fy - static_cast<float>(yy0);
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 4; ++k) {
          const int sx = x0 + (k & 1);
          const int sy = yy0 + (k >> 1);
          // Neighbours outside add nothing, so the curved border fades to black instead of
          // repeating the edge.
          if (sx < 0 || sx >= width_ || sy < 0 || sy >= height_) continue;
          const float weight = ((k & 1) ? ax : 1.0f - ax) * ((k >> 1) ? ay : 1.0f - ay);
          float rgb[3];
          flatAt(sx, sy, rgb);
          for (int ch = 0; ch < 3; ++ch) sum[ch] += weight * rgb[ch];
        }
        const float v = 1.0f - vignette * r2;
        for (int ch = 0; ch < 3; ++ch) flat[static_cast<size_t>(ch) * w + static_cast<size_t>(x)] = sum[ch] * v;
      }
    }
    for (size_t x = 0; x < w; ++x) {
      const Column& col = columns_[x];
      // The mask comes after the bending so that its stripes stay on whole output columns; encode
      // clamps what the gain lifts above 1.
      const uint32_t r = encode(flat[x] * col.mask[0]);
      const uint32_t g = encode(flat[w + x] * col.mask[1]);
      const uint32_t b = encode(flat[2 * w + x] * col.mask[2]);
      // Red is in the lowest byte and the top byte stays 0: 255, 128, 0 becomes 0x000080FF.
      line[x] = r | g << 8 | b << 16;
    }
  }
}

void CrtFilter::render(const uint8_t* frame565, uint32_t* out, size_t stride, int threads) {
  prepareSource(frame565);
  inBands(srcH, threads, [this](int r0, int r1) { beamRows(r0, r1); });
  inBands(height_, threads, [this, out, stride](int y0, int y1) { drawRows(y0, y1, out, stride); });
}

}  // namespace orvane
