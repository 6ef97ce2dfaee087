/*
 * Draws a 320x200 frame as a monitor picture of 32-bit words, in three passes that must run in
 * order. The constructor works out the tables that depend on size and curvature. Each render then
 * decodes the frame and blurs its glow across, blurs that result down, and draws the output rows.
 * Drawing pulls its data backwards: an output row asks for flat rows, and a flat row asks for
 * source rows already stretched to output width, both held in caches that belong to one band. The
 * frame planes are members rewritten by each render, so two renders of one filter must not
 * overlap.
 */
#include "base/picture/crt_filter.h"

#include <algorithm>

#include "base/picture/band_workers.h"
#include "base/picture/crt_arithmetic.h"
#include "base/picture/crt_rows.h"
#include "base/picture/float4.h"

namespace orvane {

using namespace crt;

namespace {

// At most one band per 16 rows.
int bandsFor(int count, int threads) { return std::clamp(threads, 1, std::max(1, count / 16)); }

// Float offset of pixel i in a row of RGB0 pixels, widened before the multiplication so that it is
// done in size_t.
size_t at4(int i) { return 4 * static_cast<size_t>(i); }

// Source row `s` and its halation `h` drawn along the output columns.
void beamRow(const BeamTaps* columns, size_t width, const float* s, const float* h, float* colour,
             float* glow) {
  for (size_t x = 0; x < width; ++x) {
    // The taps and bloom columns were multiplied by four in the constructor, so they are float
    // offsets into the source row; only the output index x still needs scaling.
    const BeamTaps& c = columns[x];
    beamSum(c.weight, Float4::load(s + c.tap[0]), Float4::load(s + c.tap[1]), Float4::load(s + c.tap[2]),
            Float4::load(s + c.tap[3]))
        .store(colour + 4 * x);
    lerp(Float4::load(h + c.bloom0), Float4::load(h + c.bloom1), Float4(c.bloomWeight)).store(glow + 4 * x);
  }
}

// The grille's gains applied and the linear light encoded to 8-bit sRGB.
inline uint32_t encodePixel(Float4 light, Float4 mask, const uint8_t* table) {
  // The clamp keeps the table index within 0..encodeSteps, and adding a half before truncation
  // rounds to the nearest step. The fourth lane is ignored, which leaves the word's top byte 0.
  unsigned step[3];
  (clamp(light * mask, Float4(0.0f), Float4(1.0f)) * Float4(static_cast<float>(encodeSteps)) + Float4(0.5f))
      .truncateSmall(step);
  return static_cast<uint32_t>(table[step[0]]) | static_cast<uint32_t>(table[step[1]]) << 8 |
         static_cast<uint32_t>(table[step[2]]) << 16;
}

void encodeRow(const float* picture, const float* mask, const uint8_t* table, uint32_t* line, size_t width) {
  for (size_t x = 0; x < width; ++x)
    line[x] = encodePixel(Float4::load(picture + 4 * x), Float4::load(mask + 4 * x), table);
}

void glassRow(const GlassRow& row, const float* mask, const uint8_t* table, uint32_t* line) {
  // Locals, not the struct's members, in the loop: the vector stores may
  // alias anything and would make the compiler load them again each pixel.
  const int width = row.width;
  const int height = row.height;
  const int low = row.low;
  const float* const* lines = row.lines;
  const float* weights = row.weights;
  const int32_t* wx = row.warpX;
  const int32_t* wy = row.warpY;
  const float* shade = row.shade;
  for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
    // The limits in the test below are width - 1 and height - 1 because the pixel to the right and
    // the row underneath are read too. For a picture one pixel wide or high the limit is 0, so
    // every pixel takes the edge branch.
    const int ix = wx[x];
    const int iy = wy[x];
    const Float4 q = Float4::load(weights + 4 * x);
    Float4 sum;
    // Both tests of each coordinate in one: a negative one wraps to a large unsigned.
    if (static_cast<unsigned>(ix) < static_cast<unsigned>(width - 1) &&
        static_cast<unsigned>(iy) < static_cast<unsigned>(height - 1)) {
      // The array holds only the flat rows this output row needs, with row `low` at index 0, hence
      // the subtraction.
      const float* top = lines[iy - low] + at4(ix);
      const float* bottom = lines[iy + 1 - low] + at4(ix);
      sum = q.lane<0>() * Float4::load(top) + q.lane<1>() * Float4::load(top + 4) +
            q.lane<2>() * Float4::load(bottom) + q.lane<3>() * Float4::load(bottom + 4);
    } else {
      // At the glass's edge: only the flat pixels that exist give light.
      float weight[4];
      q.store(weight);
      sum = Float4(0.0f);
      for (int k = 0; k < 4; ++k) {
        // The low bit of k picks left or right and the high bit top or bottom, matching the order
        // of the weights: k = 2 is column ix, row iy + 1.
        const int sx = ix + (k & 1);
        const int sy = iy + (k >> 1);
        // This has to come before the load, since `lines` has no entry for a row outside the
        // picture. The weights left are not scaled up again, so the border fades to black.
        if (sx < 0 || sx >= width || sy < 0 || sy >= height) continue;
        sum = sum + Float4(weight[k]) * Float4::load(lines[sy - low] + at4(sx));
      }
    }
    // The mask is taken at output column x, not at the warped position, so the grille stays
    // straight while the image under it bends.
    line[x] = encodePixel(sum * Float4(shade[x]), Float4::load(mask + 4 * x), table);
  }
}

}  // namespace

bool crtHasRoom(int pictureW, int pictureH) {
  return pictureW >= crtMinimumWidth && pictureH >= crtMinimumHeight;
}

const char* crtTooSmallText() {
  return "the crt filter needs a picture of at least 1440x1080 to show its lines and mask; sharp until then";
}

// Defined here because the header only declares BandWorkers, and the unique_ptr needs the complete
// type to delete it.
CrtFilter::~CrtFilter() = default;

// A band's rows are drawn by one thread; the caller's thread takes the first.
// The threads are started at the first render that asks for them and kept.
template <typename Body>
void CrtFilter::inBands(int count, int threads, Body body) {
  const int bands = bandsFor(count, threads);
  if (bands == 1) {
    body(0, 0, count);
    return;
  }
  // One helper fewer than `threads`, as the caller draws too. A pool that is too small is replaced
  // by a larger one; a smaller request later keeps the larger pool.
  if (!workers_ || workers_->helpers() < threads - 1) workers_ = std::make_unique<BandWorkers>(threads - 1);
  // Each band ends where the next begins, so no row is missed or drawn twice: 200 rows in 3 bands
  // give 0..66, 66..133 and 133..200, ends excluded. The lambda refers to locals of this call, so
  // run must not return before every band is done.
  workers_->run(bands, [&](int band) { body(band, count * band / bands, count * (band + 1) / bands); });
}

void CrtFilter::RowCache::setUp(int slotCount, size_t rowFloats) {
  // At least one slot, because slot numbers are taken modulo this count.
  slots = std::max(slotCount, 1);
  floats = rowFloats;
  data.assign(floats * static_cast<size_t>(slots), 0.0f);
  // Row numbers start at 0, so -1 matches none and marks a slot as empty.
  held.assign(static_cast<size_t>(slots), -1);
}

CrtFilter::CrtFilter(int width, int height, float curvature, LoopForm loops)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      curvature_(std::clamp(curvature, 0.0f, 1.0f)),
      wide_(loops == LoopForm::avx2 && loopFormRuns(LoopForm::avx2)) {
  const Glass glass = glassFor(curvature_);
  barrel_ = glass.barrel;
  vignette_ = glass.vignette;
  // Rounds up to a multiple of 8: 1441 becomes 1448, while 1440 stays as it is.
  paddedWidth_ = (width_ + 7) & ~7;
  const size_t w = static_cast<size_t>(width_);
  const size_t pw = static_cast<size_t>(paddedWidth_);

  columns_.resize(w);
  mask_.resize(4 * w);
  columnCoordinate_.resize(pw);
  // The padding columns get real coordinates so that warpRow can work in whole groups; what it
  // yields for them is never drawn.
  for (int x = width_; x < paddedWidth_; ++x)
    columnCoordinate_[static_cast<size_t>(x)] = pictureCoordinate(x, width_);
  for (int x = 0; x < width_; ++x) {
    const BeamColumn b = beamColumn(x, width_);
    Column& c = columns_[static_cast<size_t>(x)];
    for (int k = 0; k < 4; ++k) {
      c.tap[k] = 4 * b.tap[k];
      c.weight[k] = b.weight[k];
    }
    c.bloom0 = 4 * b.bloom0;
    c.bloom1 = 4 * b.bloom1;
    c.bloomWeight = b.bloomWeight;
    for (int ch = 0; ch < 3; ++ch) mask_[at4(x) + static_cast<size_t>(ch)] = maskGain(x, ch);
    columnCoordinate_[static_cast<size_t>(x)] = pictureCoordinate(x, width_);
  }

  rows_.resize(static_cast<size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    const BeamRow b = beamRow(y, height_);
    Row& r = rows_[static_cast<size_t>(y)];
    for (int k = 0; k < 2; ++k) {
      r.line[k] = b.line[k];
      // The constant gain is folded in here, in the same order of multiplication as
      // crt_reference.cpp uses, so that rounding agrees.
      r.gain[k] = b.lineOn[k] * CrtLook::lineGain;
      r.distance[k] = b.distance[k];
    }
    r.bloom0 = b.bloom0;
    r.bloom1 = b.bloom1;
    r.bloomWeight = b.bloomWeight;
    // flatRow holds pointers to all four of these rows at once. Consecutive rows land in different
    // slots when there are as many slots as the span is long: rows 9, 10 and 11 in 3 slots take 0,
    // 1 and 2. The cache is therefore sized for the widest span of any output row.
    const int low = std::min({b.line[0], b.line[1], b.bloom0, b.bloom1});
    const int high = std::max({b.line[0], b.line[1], b.bloom0, b.bloom1});
    beamSlots_ = std::max(beamSlots_, high - low + 1);
  }

  if (barrel_ != 0.0f) {
    // The flat rows each output row's warped samples fall between.
    flatLow_.resize(static_cast<size_t>(height_));
    flatHigh_.resize(static_cast<size_t>(height_));
    std::vector<int32_t> x0(pw), y0(pw);
    std::vector<float> weights(4 * pw), shade(pw);
    for (int y = 0; y < height_; ++y) {
      // Only y0 is kept from this run; the other arrays are scratch. warpRow reads wide_, the
      // glass values and columnCoordinate_, so these must be set before this loop.
      warpRow(y, x0.data(), y0.data(), weights.data(), shade.data());
      // Stops at width_, so that the padding columns cannot widen the range.
      const auto [lowest, highest] = std::minmax_element(y0.begin(), y0.begin() + width_);
      const int low = std::max(0, *lowest);
      // One more than the highest sample row, because the bilinear mix also reads the row beneath.
      // If a whole output row falls outside the picture, high ends up less than low: samples all
      // at -5 give low 0 and high -4, and drawRows then draws no flat row for it.
      const int high = std::min(height_ - 1, *highest + 1);
      flatLow_[static_cast<size_t>(y)] = low;
      flatHigh_[static_cast<size_t>(y)] = high;
      flatSlots_ = std::max(flatSlots_, high - low + 1);
    }
  }

  kernelAcross_ = halationKernelAcross();
  kernelDown_ = halationKernelDown();
  const size_t plane = at4(srcW * srcH);
  source_.resize(plane);
  across_.resize(plane);
  halation_.resize(plane);
}

// Decoding, the share of each pixel that glows, and the halation's blur
// across, for source rows y0..y1.
void CrtFilter::prepareRows(const uint8_t* frame565, int y0, int y1) {
  const int radius = static_cast<int>(kernelAcross_.size() / 2);
  // Local to the call, so each band has its own scratch row, with room for `radius` extra pixels
  // at both ends.
  std::vector<float> padded(at4(srcW + 2 * radius));
  for (int y = y0; y < y1; ++y) {
    float* src = source_.data() + at4(y * srcW);
    float* bright = padded.data() + at4(radius);
    for (int x = 0; x < srcW; ++x) {
      const size_t i = static_cast<size_t>(y * srcW + x);
      float rgb[3];
      // Two bytes a pixel, low byte first.
      decode565(frame565[2 * i] | static_cast<unsigned>(frame565[2 * i + 1]) << 8, rgb);
      // One share from the luminance scales all three channels, so the glow keeps the pixel's hue.
      const float share = brightShare(luminance(rgb[0], rgb[1], rgb[2]));
      Float4::of(rgb[0], rgb[1], rgb[2], 0.0f).store(src + at4(x));
      Float4::of(rgb[0] * share, rgb[1] * share, rgb[2] * share, 0.0f).store(bright + at4(x));
    }
    // Edges repeated, so that the taps need no test.
    for (int i = 1; i <= radius; ++i) {
      Float4::load(bright).store(bright - at4(i));
      Float4::load(bright + at4(srcW - 1)).store(bright + at4(srcW - 1 + i));
    }
    float* out = across_.data() + at4(y * srcW);
    for (int x = 0; x < srcW; ++x) {
      Float4 sum = Float4(0.0f);
      // Padded pixel x is source pixel x - radius, which puts the middle of the kernel on source
      // pixel x.
      const float* tap = padded.data() + at4(x);
      for (size_t i = 0; i < kernelAcross_.size(); ++i)
        sum = sum + Float4(kernelAcross_[i]) * Float4::load(tap + at4(static_cast<int>(i)));
      sum.store(out + at4(x));
    }
  }
}

// The halation's blur down, for source rows y0..y1.
void CrtFilter::blurDown(int y0, int y1) {
  const int radius = static_cast<int>(kernelDown_.size() / 2);
  std::vector<const float*> rows(kernelDown_.size());
  for (int y = y0; y < y1; ++y) {
    // These rows can belong to a neighbouring band, so the blur across must be finished for the
    // whole frame before this pass starts. Past the edges the outermost row repeats: with radius
    // 2, y = 0 reads rows 0, 0, 0, 1 and 2.
    for (int i = -radius; i <= radius; ++i)
      rows[static_cast<size_t>(i + radius)] = across_.data() + at4(clampIndex(y + i, srcH) * srcW);
    float* out = halation_.data() + at4(y * srcW);
    for (int x = 0; x < srcW; ++x) {
      Float4 sum = Float4(0.0f);
      for (size_t i = 0; i < kernelDown_.size(); ++i)
        sum = sum + Float4(kernelDown_[i]) * Float4::load(rows[i] + at4(x));
      sum.store(out + at4(x));
    }
  }
}

// Source row j drawn along an output row: the beam's colour and the
// halation at each output column (RGB0 each), then the line's radius.
const float* CrtFilter::beamLine(Band& band, int j) const {
  float* row = band.beam.slot(j);
  if (band.beam.has(j)) return row;
  // Marked before it is drawn, which is fine because a band's cache is used by a single thread.
  band.beam.mark(j);
  const size_t w = static_cast<size_t>(width_);
  const size_t pw = static_cast<size_t>(paddedWidth_);
  float* colour = row;
  float* glow = row + 4 * pw;
  float* radius = row + 8 * pw;
  const float* s = source_.data() + at4(j * srcW);
  const float* h = halation_.data() + at4(j * srcW);
#if defined(ORVANE_HAS_AVX2_LOOPS)
  if (wide_)
    crt::avx2::beamRow(columns_.data(), w, s, h, colour, glow);
  else
#endif
    beamRow(columns_.data(), w, s, h, colour, glow);
  // Four columns at a time (the padding's colour stays black).
  for (size_t x = 0; x < pw; x += 4) {
    // Turns four RGB0 pixels into one vector each of red, green and blue, so that luminance and
    // radius come out for four columns together.
    Float4 r = Float4::load(colour + 4 * x), g = Float4::load(colour + 4 * x + 4);
    Float4 b = Float4::load(colour + 4 * x + 8), zero = Float4::load(colour + 4 * x + 12);
    transpose(r, g, b, zero);
    lineRadius(luminance(r, g, b)).store(radius + x);
  }
  return row;
}

// The image before the glass and the grille, one output row of it, RGB0.
void CrtFilter::flatRow(Band& band, int y, float* out) const {
  const Row& r = rows_[static_cast<size_t>(y)];
  const size_t pw = static_cast<size_t>(paddedWidth_);
  // All the pointers taken here stay valid until the row is done, since beamSlots_ covers the span
  // of the four source rows. Where two of them are the same row, the second call finds it in the
  // cache.
  const float* lineA = beamLine(band, r.line[0]);
  const float* lineB = beamLine(band, r.line[1]);
  const float* glowA = beamLine(band, r.bloom0) + 4 * pw;
  const float* glowB = beamLine(band, r.bloom1) + 4 * pw;
  const float* radiusA = lineA + 8 * pw;
  const float* radiusB = lineB + 8 * pw;
#if defined(ORVANE_HAS_AVX2_LOOPS)
  if (wide_) {
    const FlatLines f{lineA,     lineB,     glowA,         glowB,         radiusA,      radiusB,
                      r.gain[0], r.gain[1], r.distance[0], r.distance[1], r.bloomWeight};
    crt::avx2::flatRow(f, pw, out);
    return;
  }
#endif
  const Float4 gainA(r.gain[0]), gainB(r.gain[1]);
  const Float4 distanceA(r.distance[0]), distanceB(r.distance[1]);
  const Float4 down(r.bloomWeight);
  // Four pixels' profiles at once, then each pixel's mix from its lane (the
  // padding's beam is black, so its pixels come out black).
  for (size_t x = 0; x < pw; x += 4) {
    // The distance to the scanline is the same along the whole row; only the radius changes from
    // column to column, with the brightness of the beam.
    const Float4 pa = gainA * lineProfile(distanceA, Float4::load(radiusA + x));
    const Float4 pb = gainB * lineProfile(distanceB, Float4::load(radiusB + x));
    const auto mix = [&](size_t at, Float4 profileA, Float4 profileB) {
      const size_t i = 4 * at;
      flatMix(profileA, Float4::load(lineA + i), profileB, Float4::load(lineB + i), Float4::load(glowA + i),
              Float4::load(glowB + i), down)
          .store(out + i);
    };
    mix(x, pa.lane<0>(), pb.lane<0>());
    mix(x + 1, pa.lane<1>(), pb.lane<1>());
    mix(x + 2, pa.lane<2>(), pb.lane<2>());
    mix(x + 3, pa.lane<3>(), pb.lane<3>());
  }
}

// Where each pixel of output row y samples the flat image (the left and top
// of its four flat pixels and their weights) and the glass's shade there,
// four pixels at a time.
void CrtFilter::warpRow(int y, int32_t* x0, int32_t* y0, float* weights, float* shade) const {
#if defined(ORVANE_HAS_AVX2_LOOPS)
  if (wide_) {
    const WarpLine warp{barrel_, vignette_, columnCoordinate_.data(), pictureCoordinate(y, height_),
                        width_,  height_};
    crt::avx2::warpRow(warp, static_cast<size_t>(paddedWidth_), x0, y0, weights, shade);
    return;
  }
#endif
  const Glass glass{barrel_, vignette_};
  const Float4 py(pictureCoordinate(y, height_));
  for (size_t x = 0; x < static_cast<size_t>(paddedWidth_); x += 4) {
    const Warp<Float4> p = warpAt(glass, Float4::load(columnCoordinate_.data() + x), py, width_, height_);
    // The whole part goes into the index array and the fraction into the weights: a sample at
    // 12.75 gives column 12 and ax 0.75, so the right-hand pixel counts three times as much as the
    // left.
    const Float4 ax = p.x - floorInto(p.x, x0 + x);
    const Float4 ay = p.y - floorInto(p.y, y0 + x);
    Float4 w[4];
    bilinearWeights(ax, ay, w);
    transpose(w[0], w[1], w[2], w[3]);  // four weights of each pixel together
    for (int k = 0; k < 4; ++k) w[k].store(weights + 4 * (x + static_cast<size_t>(k)));
    p.shade.store(shade + x);
  }
}

// Changes nothing but its own band and its own rows of `out`, which is what lets the bands run
// side by side.
void CrtFilter::drawRows(Band& band, int y0, int y1, uint32_t* out, size_t stride) const {
  const size_t w = static_cast<size_t>(width_);
  const uint8_t* table = encodeTable().data();
  const float* mask = mask_.data();
  // Without a warp an output row is its flat row, so one buffer is enough. The flat cache is not
  // set up in this case and must not be touched.
  if (barrel_ == 0.0f) {
    float* picture = band.picture.data();
    for (int y = y0; y < y1; ++y) {
      flatRow(band, y, picture);
      uint32_t* line = out + static_cast<size_t>(y) * stride;
#if defined(ORVANE_HAS_AVX2_LOOPS)
      if (wide_) {
        crt::avx2::encodeRow(picture, mask, table, line, w);
        continue;
      }
#endif
      encodeRow(picture, mask, table, line, w);
    }
    return;
  }
  std::vector<const float*> lines(static_cast<size_t>(flatSlots_));
  for (int y = y0; y < y1; ++y) {
    const int low = flatLow_[static_cast<size_t>(y)];
    const int high = flatHigh_[static_cast<size_t>(y)];
    for (int fy = low; fy <= high; ++fy) {
      float* flat = band.flat.slot(fy);
      // Neighbouring output rows share most flat rows when their ranges overlap. With 11 slots,
      // going from rows 99..109 to 100..110 draws only row 110, which takes the slot of row 99.
      if (!band.flat.has(fy)) {
        flatRow(band, fy, flat);
        band.flat.mark(fy);
      }
      lines[static_cast<size_t>(fy - low)] = flat;
    }
    warpRow(y, band.warpX.data(), band.warpY.data(), band.warpWeights.data(), band.shade.data());
    const GlassRow glass{band.warpX.data(),
                         band.warpY.data(),
                         band.warpWeights.data(),
                         band.shade.data(),
                         lines.data(),
                         low,
                         width_,
                         height_};
    uint32_t* line = out + static_cast<size_t>(y) * stride;
#if defined(ORVANE_HAS_AVX2_LOOPS)
    if (wide_) {
      crt::avx2::glassRow(glass, mask, table, line);
      continue;
    }
#endif
    glassRow(glass, mask, table, line);
  }
}

void CrtFilter::render(const uint8_t* frame565, uint32_t* out, size_t stride, int threads) {
  inBands(srcH, threads, [this, frame565](int, int y0, int y1) { prepareRows(frame565, y0, y1); });
  inBands(srcH, threads, [this](int, int y0, int y1) { blurDown(y0, y1); });
  const size_t pw = static_cast<size_t>(paddedWidth_);
  // The same count that inBands reaches for the drawing pass, so every band number it hands out
  // has an entry in bands_. The vector grows here, before any thread holds a reference into it.
  const int bands = bandsFor(height_, threads);
  if (bands_.size() < static_cast<size_t>(bands)) bands_.resize(static_cast<size_t>(bands));
  for (Band& band : bands_) {
    // Zero slots means the band is new. The sizes are fixed by the constructor, so the buffers are
    // set up once and reused for later frames.
    if (band.beam.slots == 0) {
      // Nine floats a column: four of colour, four of glow and one radius, in the layout beamLine
      // writes.
      band.beam.setUp(beamSlots_, 9 * pw);
      if (barrel_ != 0.0f) band.flat.setUp(flatSlots_, 4 * pw);
      band.picture.resize(4 * pw);
      band.warpX.resize(pw);
      band.warpY.resize(pw);
      band.warpWeights.resize(4 * pw);
      band.shade.resize(pw);
    }
    // Rows of the last frame are no use in this one.
    std::fill(band.beam.held.begin(), band.beam.held.end(), -1);
    // Without curvature this list is empty and nothing is filled.
    std::fill(band.flat.held.begin(), band.flat.held.end(), -1);
  }
  inBands(height_, threads, [this, out, stride](int band, int y0, int y1) {
    drawRows(bands_[static_cast<size_t>(band)], y0, y1, out, stride);
  });
}

}  // namespace orvane
