/*
 * Computes the filter's picture the plain way, one output pixel at a time on one thread, from the
 * same arithmetic functions. The frame is decoded into planes, its bright part is blurred across
 * and then down, and each output pixel evaluates the flat image once, or up to four times when the
 * glass bends it. Apart from the beam tables for columns and rows, nothing is kept from one pixel
 * to the next. The order of the float operations matters, because a different order can round
 * differently from the fast filter.
 */
#include "base/picture/crt_reference.h"

#include <algorithm>
#include <vector>

#include "base/picture/crt_arithmetic.h"

namespace orvane {

using namespace crt;

namespace {

// The linear source and its halation, each as three planes of 320x200.
struct Planes {
  std::vector<float> channel[3];
  Planes() {
    for (auto& c : channel) c.resize(static_cast<size_t>(srcW) * srcH);
  }
  // Neither accessor checks its range, so callers clamp or test the coordinates first.
  float at(int ch, int x, int y) const {
    return channel[ch][static_cast<size_t>(y) * srcW + static_cast<size_t>(x)];
  }
  float& at(int ch, int x, int y) {
    return channel[ch][static_cast<size_t>(y) * srcW + static_cast<size_t>(x)];
  }
};

// One pass of a Gaussian, edges repeated.
Planes blurred(const Planes& in, const std::vector<float>& kernel, bool across) {
  // The result goes to new planes because each sum reads neighbours that must still be unblurred.
  Planes out;
  const int radius = static_cast<int>(kernel.size() / 2);
  for (int ch = 0; ch < 3; ++ch) {
    for (int y = 0; y < srcH; ++y) {
      for (int x = 0; x < srcW; ++x) {
        float sum = 0.0f;
        for (int i = -radius; i <= radius; ++i) {
          // Only the coordinate along the pass moves. At x = 0 with radius 2 the columns read are
          // 0, 0, 0, 1 and 2.
          const int sx = across ? clampIndex(x + i, srcW) : x;
          const int sy = across ? y : clampIndex(y + i, srcH);
          sum += kernel[static_cast<size_t>(i + radius)] * in.at(ch, sx, sy);
        }
        out.at(ch, x, y) = sum;
      }
    }
  }
  return out;
}

// Filled by position in renderCrtReference, so the order of the members matters.
struct Look {
  Planes source;
  Planes halation;
  int width;
  int height;
  // beamColumn and beamRow of every column and row, looked up rather than
  // computed again for each of the four flat pixels a pixel takes.
  std::vector<BeamColumn> columns;
  std::vector<BeamRow> rows;

  // The image before the glass and the grille at output pixel (x, y).
  void flat(int x, int y, float rgb[3]) const {
    const BeamColumn& column = columns[static_cast<size_t>(x)];
    const BeamRow& row = rows[static_cast<size_t>(y)];
    float beam[2][3];
    float profile[2];
    for (int k = 0; k < 2; ++k) {
      const int line = row.line[k];
      for (int ch = 0; ch < 3; ++ch) {
        beam[k][ch] =
            beamSum(column.weight, source.at(ch, column.tap[0], line), source.at(ch, column.tap[1], line),
                    source.at(ch, column.tap[2], line), source.at(ch, column.tap[3], line));
      }
      const float lum = luminance(beam[k][0], beam[k][1], beam[k][2]);
      // The radius comes from the luminance of the blurred beam at this column, not from the
      // source pixel, so it varies smoothly along the line.
      profile[k] = row.lineOn[k] * CrtLook::lineGain * lineProfile(row.distance[k], lineRadius(lum));
    }
    for (int ch = 0; ch < 3; ++ch) {
      float halo[2];
      for (int k = 0; k < 2; ++k) {
        const int sy = k == 0 ? row.bloom0 : row.bloom1;
        // Blended across here for each of the two source rows; flatMix gets both results along
        // with the weight between the rows.
        halo[k] =
            lerp(halation.at(ch, column.bloom0, sy), halation.at(ch, column.bloom1, sy), column.bloomWeight);
      }
      rgb[ch] = flatMix(profile[0], beam[0][ch], profile[1], beam[1][ch], halo[0], halo[1], row.bloomWeight);
    }
  }
};

}  // namespace

void renderCrtReference(const uint8_t* frame565, uint32_t* out, size_t stride, int width, int height,
                        float curvature) {
  // The same limits as in the CrtFilter constructor, so odd sizes and curvatures give the same
  // picture in both.
  width = std::max(width, 1);
  height = std::max(height, 1);
  const Glass glass = glassFor(std::clamp(curvature, 0.0f, 1.0f));
  Look look{Planes(), Planes(), width, height, {}, {}};
  for (int x = 0; x < width; ++x) look.columns.push_back(beamColumn(x, width));
  for (int y = 0; y < height; ++y) look.rows.push_back(beamRow(y, height));
  Planes bright;
  for (int y = 0; y < srcH; ++y) {
    for (int x = 0; x < srcW; ++x) {
      const size_t i = static_cast<size_t>(y) * srcW + static_cast<size_t>(x);
      float rgb[3];
      decode565(frame565[2 * i] | static_cast<unsigned>(frame565[2 * i + 1]) << 8, rgb);
      const float share = brightShare(luminance(rgb[0], rgb[1], rgb[2]));
      for (int ch = 0; ch < 3; ++ch) {
        look.source.at(ch, x, y) = rgb[ch];
        bright.at(ch, x, y) = rgb[ch] * share;
      }
    }
  }
  // Across first and then down, as in the filter; swapping the passes could change the last bits.
  look.halation = blurred(blurred(bright, halationKernelAcross(), true), halationKernelDown(), false);

  const uint8_t* encode = encodeTable().data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float rgb[3];
      if (glass.barrel == 0.0f) {
        look.flat(x, y, rgb);
      } else {
        // Bilinear between the four flat pixels around the warped point;
        // outside the flat image there is no light.
        const Warp<float> at =
            warpAt(glass, pictureCoordinate(x, width), pictureCoordinate(y, height), width, height);
        int32_t x0 = 0, y0 = 0;
        // floorInto also stores the whole part, so x0 and y0 are set by these two lines before
        // they are used below.
        const float ax = at.x - floorInto(at.x, &x0);
        const float ay = at.y - floorInto(at.y, &y0);
        float weight[4];
        bilinearWeights(ax, ay, weight);
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 4; ++k) {
          const int sx = x0 + (k & 1);
          const int sy = y0 + (k >> 1);
          // Must precede the call to flat, which indexes the column and row tables with these
          // values unchecked.
          if (sx < 0 || sx >= width || sy < 0 || sy >= height) continue;
          float tap[3];
          look.flat(sx, sy, tap);
          for (int ch = 0; ch < 3; ++ch) sum[ch] += weight[k] * tap[ch];
        }
        for (int ch = 0; ch < 3; ++ch) rgb[ch] = sum[ch] * at.shade;
      }
      // Red goes into the lowest byte, then green and blue, and the top byte stays 0. The grille's
      // gain is looked up by output column x, even where the light came from a warped position.
      uint32_t word = 0;
      for (int ch = 0; ch < 3; ++ch)
        word |= static_cast<uint32_t>(encode[encodeStep(rgb[ch] * maskGain(x, ch))]) << (8 * ch);
      out[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] = word;
    }
  }
}

}  // namespace orvane
