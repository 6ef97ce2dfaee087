#include "base/picture/crt_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

#include "base/frame_size.h"

namespace orvane {

namespace {

constexpr int srcW = static_cast<int>(frameWidth);
constexpr int srcH = static_cast<int>(frameHeight);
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

inline float luminance(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

// The scanline's bump at `distance` (in scanline spacings) for a line of
// luminance `lum`: (1 - (d/R)^2)^2 inside the radius R, 0 outside.
inline float lineProfile(float distance, float lum) {
  const float radius = CrtLook::lineRadiusDark + (CrtLook::lineRadiusBright - CrtLook::lineRadiusDark) * lum;
  const float s = distance / radius;
  const float inside = std::max(0.0f, 1.0f - s * s);
  return inside * inside;
}

// floor without a call into libm (no SSE4.1 rounding in the baseline).
inline int floorToInt(float v) {
  const int i = static_cast<int>(v);
  return v < static_cast<float>(i) ? i - 1 : i;
}

// -1..1 across the picture, at pixel centres.
inline float pictureCoordinate(int i, int n) {
  return (static_cast<float>(i) + 0.5f) / static_cast<float>(n) * 2.0f - 1.0f;
}

int16_t clampIndex(int i, int n) { return static_cast<int16_t>(std::clamp(i, 0, n - 1)); }

std::vector<float> gaussian(float sigma) {
  const int radius = static_cast<int>(std::ceil(3.0f * sigma));
  std::vector<float> k(static_cast<size_t>(2 * radius + 1));
  float sum = 0.0f;
  for (int i = -radius; i <= radius; ++i) {
    const float w = std::exp(-static_cast<float>(i * i) / (2.0f * sigma * sigma));
    k[static_cast<size_t>(i + radius)] = w;
    sum += w;
  }
  for (float& w : k) w /= sum;
  return k;
}

// One pass of a Gaussian along rows (step 1) or columns (step srcW), edges
// repeated.
void blur(const std::vector<float>& in, std::vector<float>& out, const std::vector<float>& kernel,
          bool alongRows) {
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
  threads = std::clamp(threads, 1, std::max(1, count / 16));
  if (threads == 1) {
    body(0, count);
    return;
  }
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(body, count * t / threads, count * (t + 1) / threads);
  body(0, count / threads);
  for (std::thread& th : pool) th.join();
}

}  // namespace

float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

float linearToSrgb(float v) {
  return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

bool crtHasRoom(int pictureW, int pictureH) {
  return pictureW >= crtMinimumWidth && pictureH >= crtMinimumHeight;
}

const char* crtTooSmallText() {
  return "the crt filter needs a picture of at least 1440x1080 to show its lines and mask; sharp until then";
}

CrtFilter::CrtFilter(int width, int height, float curvature)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      curvature_(std::clamp(curvature, 0.0f, 1.0f)) {
  columns_.resize(static_cast<size_t>(width_));
  for (int x = 0; x < width_; ++x) {
    Column& c = columns_[static_cast<size_t>(x)];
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
  }
  const float gain = 3.0f / (1.0f + 2.0f * CrtLook::maskDim);
  for (int ch = 0; ch < 3; ++ch) {
    mask_[ch].resize(static_cast<size_t>(width_));
    for (int x = 0; x < width_; ++x)
      mask_[ch][static_cast<size_t>(x)] = (x % 3 == ch ? 1.0f : CrtLook::maskDim) * gain;
  }
  rows_.resize(static_cast<size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    Row& r = rows_[static_cast<size_t>(y)];
    const float t = (static_cast<float>(y) + 0.5f) * scanlines / static_cast<float>(height_) - 0.5f;
    const int k0 = static_cast<int>(std::floor(t));
    const float f = t - static_cast<float>(k0);
    for (int k = 0; k < 2; ++k) {
      const int line = k0 + k;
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
  columnCoordinate_.resize(static_cast<size_t>(width_));
  for (int x = 0; x < width_; ++x) columnCoordinate_[static_cast<size_t>(x)] = pictureCoordinate(x, width_);
  ringRows_ = warpSpan() + 2;
  bloomKernelX_ = gaussian(CrtLook::bloomSigma);
  bloomKernelY_ = gaussian(CrtLook::bloomSigma * 5.0f / 6.0f);
  const size_t plane = static_cast<size_t>(srcW) * srcH;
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

// The most flat rows one output row of the warp reaches, and how far the
// window of rows moves from one output row to the next, together.
int CrtFilter::warpedRow(float c, int x, float py) const {
  const float px = pictureCoordinate(x, width_);
  const float q = (1.0f + c * (px * px + py * py)) / (1.0f + c);
  return floorToInt((py * q + 1.0f) * 0.5f * static_cast<float>(height_) - 0.5f);
}

int CrtFilter::warpSpan() const {
  const float c = CrtLook::curvatureScale * curvature_;
  if (c == 0.0f) return 1;
  int span = 2;
  int lowBefore = 0;
  for (int y = 0; y < height_; ++y) {
    const float py = pictureCoordinate(y, height_);
    const int side = warpedRow(c, 0, py);
    const int middle = warpedRow(c, width_ / 2, py);
    const int low = std::max(0, std::min(side, middle));
    const int high = std::min(height_ - 1, std::max(side, middle) + 1);
    span = std::max(span, high - std::min(low, lowBefore) + 1);
    lowBefore = low;
  }
  return span;
}

void CrtFilter::prepareSource(const uint8_t* frame565) {
  const auto& levels = linearLevels();
  for (int i = 0; i < srcW * srcH; ++i) {
    const unsigned p = frame565[2 * i] | static_cast<unsigned>(frame565[2 * i + 1]) << 8;
    const unsigned r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
    const float r = levels[(r5 << 3) | (r5 >> 2)];
    const float g = levels[(g6 << 2) | (g6 >> 4)];
    const float b = levels[(b5 << 3) | (b5 >> 2)];
    const size_t at = static_cast<size_t>(i);
    source_[0][at] = r;
    source_[1][at] = g;
    source_[2][at] = b;
    const float over =
        std::max(0.0f, luminance(r, g, b) - CrtLook::bloomThreshold) / (1.0f - CrtLook::bloomThreshold);
    bright_[0][at] = r * over;
    bright_[1][at] = g * over;
    bright_[2][at] = b * over;
  }
  for (int ch = 0; ch < 3; ++ch) {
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
        beamBloom_[ch][dst + static_cast<size_t>(x)] =
            b[c.bloom0] + c.bloomWeight * (b[c.bloom1] - b[c.bloom0]);
        beam_[ch][dst + static_cast<size_t>(x)] = rgb[ch];
      }
      beam_[3][dst + static_cast<size_t>(x)] = luminance(rgb[0], rgb[1], rgb[2]);
    }
  }
}

// The image before the glass and the mask, one output row of it.
void CrtFilter::flatRow(int y, float* __restrict outR, float* __restrict outG, float* __restrict outB) const {
  const Row& row = rows_[static_cast<size_t>(y)];
  const size_t w = static_cast<size_t>(width_);
  const size_t a = static_cast<size_t>(row.line[0]) * w;
  const size_t b = static_cast<size_t>(row.line[1]) * w;
  const size_t ha = static_cast<size_t>(row.bloom0) * w;
  const size_t hb = static_cast<size_t>(row.bloom1) * w;
  const float on0 = row.lineOn[0] * CrtLook::lineGain;
  const float on1 = row.lineOn[1] * CrtLook::lineGain;
  const float d0 = row.distance[0];
  const float d1 = row.distance[1];
  const float bw = row.bloomWeight;
  const float* __restrict lumA = beam_[3].data() + a;
  const float* __restrict lumB = beam_[3].data() + b;
  const float* __restrict rA = beam_[0].data() + a;
  const float* __restrict gA = beam_[1].data() + a;
  const float* __restrict bA = beam_[2].data() + a;
  const float* __restrict rB = beam_[0].data() + b;
  const float* __restrict gB = beam_[1].data() + b;
  const float* __restrict bB = beam_[2].data() + b;
  const float* __restrict hrA = beamBloom_[0].data() + ha;
  const float* __restrict hgA = beamBloom_[1].data() + ha;
  const float* __restrict hbA = beamBloom_[2].data() + ha;
  const float* __restrict hrB = beamBloom_[0].data() + hb;
  const float* __restrict hgB = beamBloom_[1].data() + hb;
  const float* __restrict hbB = beamBloom_[2].data() + hb;
  for (size_t x = 0; x < w; ++x) {
    const float p0 = on0 * lineProfile(d0, lumA[x]);
    const float p1 = on1 * lineProfile(d1, lumB[x]);
    outR[x] = p0 * rA[x] + p1 * rB[x] + CrtLook::bloomStrength * (hrA[x] + bw * (hrB[x] - hrA[x]));
    outG[x] = p0 * gA[x] + p1 * gB[x] + CrtLook::bloomStrength * (hgA[x] + bw * (hgB[x] - hgA[x]));
    outB[x] = p0 * bA[x] + p1 * bB[x] + CrtLook::bloomStrength * (hbA[x] + bw * (hbB[x] - hbA[x]));
  }
}

// The glass: the flat image through the barrel warp, each output row from
// the few flat rows it touches, which a ring of rows keeps while the band
// moves down (the warp moves no row by more than the ring holds).
void CrtFilter::drawRows(int y0, int y1, uint32_t* out, size_t stride) {
  const size_t w = static_cast<size_t>(width_);
  std::vector<float> picture(3 * w);
  float* pr = picture.data();
  float* pg = pr + w;
  float* pb = pg + w;
  const float c = CrtLook::curvatureScale * curvature_;
  const float vignette = CrtLook::vignetteScale * curvature_;
  const size_t ringRows = static_cast<size_t>(ringRows_);
  std::vector<float> ring(c == 0.0f ? 0 : 3 * w * ringRows);
  std::vector<int> held(ringRows, -1);
  std::vector<const float*> lines(ringRows);
  std::vector<float> warp(c == 0.0f ? 0 : 3 * w);
  float* __restrict warpX = warp.data();
  float* __restrict warpY = warpX + (c == 0.0f ? 0 : w);
  float* __restrict shade = warpY + (c == 0.0f ? 0 : w);
  for (int y = y0; y < y1; ++y) {
    if (c == 0.0f) {
      flatRow(y, pr, pg, pb);
    } else {
      const float py = pictureCoordinate(y, height_);
      // The flat rows this output row reaches: the warp pulls rows furthest
      // at the picture's sides, least in its middle.
      const int side = warpedRow(c, 0, py);
      const int middle = warpedRow(c, width_ / 2, py);
      const int low = std::max(0, std::min(side, middle));
      const int high = std::min(height_ - 1, std::max(side, middle) + 1);
      for (int fy = low; fy <= high; ++fy) {
        const size_t slot = static_cast<size_t>(fy) % ringRows;
        float* line = ring.data() + 3 * w * slot;
        if (held[slot] != fy) {
          flatRow(fy, line, line + w, line + 2 * w);
          held[slot] = fy;
        }
        lines[static_cast<size_t>(fy - low)] = line;
      }
      // Where each pixel of the row samples the flat image: plain float
      // arithmetic over the row, which the compiler vectorises.
      for (size_t x = 0; x < w; ++x) {
        const float px = columnCoordinate_[x];
        const float r2 = px * px + py * py;
        const float q = (1.0f + c * r2) / (1.0f + c);
        warpX[x] = (px * q + 1.0f) * 0.5f * static_cast<float>(width_) - 0.5f;
        warpY[x] = (py * q + 1.0f) * 0.5f * static_cast<float>(height_) - 0.5f;
        shade[x] = 1.0f - vignette * r2;
      }
      for (int x = 0; x < width_; ++x) {
        const float fx = warpX[static_cast<size_t>(x)];
        const float fy = warpY[static_cast<size_t>(x)];
        const int x0 = floorToInt(fx);
        const int yy0 = floorToInt(fy);
        const float ax = fx - static_cast<float>(x0);
        const float ay = fy - static_cast<float>(yy0);
        float sum[3] = {0.0f, 0.0f, 0.0f};
        if (x0 >= 0 && x0 + 1 < width_ && yy0 >= low && yy0 + 1 <= high) {
          // Inside: all four taps, no edge to test.
          const float* top = lines[static_cast<size_t>(yy0 - low)] + x0;
          const float* bottom = lines[static_cast<size_t>(yy0 + 1 - low)] + x0;
          const float w00 = (1.0f - ax) * (1.0f - ay), w10 = ax * (1.0f - ay);
          const float w01 = (1.0f - ax) * ay, w11 = ax * ay;
          for (size_t ch = 0; ch < 3; ++ch) {
            const size_t o = ch * w;
            sum[ch] = w00 * top[o] + w10 * top[o + 1] + w01 * bottom[o] + w11 * bottom[o + 1];
          }
          const float v = shade[static_cast<size_t>(x)];
          pr[x] = sum[0] * v;
          pg[x] = sum[1] * v;
          pb[x] = sum[2] * v;
          continue;
        }
        for (int k = 0; k < 4; ++k) {
          const int sx = x0 + (k & 1);
          const int sy = yy0 + (k >> 1);
          if (sx < 0 || sx >= width_ || sy < low || sy > high) continue;
          const float weight = ((k & 1) ? ax : 1.0f - ax) * ((k >> 1) ? ay : 1.0f - ay);
          const float* line = lines[static_cast<size_t>(sy - low)] + sx;
          sum[0] += weight * line[0];
          sum[1] += weight * line[w];
          sum[2] += weight * line[2 * w];
        }
        const float v = shade[static_cast<size_t>(x)];
        pr[x] = sum[0] * v;
        pg[x] = sum[1] * v;
        pb[x] = sum[2] * v;
      }
    }
    finishRow(pr, pg, pb, out + static_cast<size_t>(y) * stride);
  }
}

// The grille and the encoding back to 8-bit sRGB.
void CrtFilter::finishRow(const float* r, const float* g, const float* b, uint32_t* line) const {
  const uint8_t* table = encodeTable().data();
  const float* __restrict mr = mask_[0].data();
  const float* __restrict mg = mask_[1].data();
  const float* __restrict mb = mask_[2].data();
  const size_t w = static_cast<size_t>(width_);
  for (size_t x = 0; x < w; ++x) {
    const auto step = [](float v) {
      return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * encodeSteps + 0.5f);
    };
    line[x] = static_cast<uint32_t>(table[step(r[x] * mr[x])]) |
              static_cast<uint32_t>(table[step(g[x] * mg[x])]) << 8 |
              static_cast<uint32_t>(table[step(b[x] * mb[x])]) << 16;
  }
}

void CrtFilter::render(const uint8_t* frame565, uint32_t* out, size_t stride, int threads) {
  prepareSource(frame565);
  inBands(srcH, threads, [this](int r0, int r1) { beamRows(r0, r1); });
  inBands(height_, threads, [this, out, stride](int y0, int y1) { drawRows(y0, y1, out, stride); });
}

}  // namespace orvane
