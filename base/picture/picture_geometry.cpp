/*
 * Turns an output size into the rectangle and scale factors of the picture, in integer arithmetic
 * but for one rounding, and maps filter names to values and back. The integer mode of pictureRect
 * takes its size from integerFactors; no function keeps state.
 */
#include "base/picture/picture_geometry.h"

#include <algorithm>
#include <cmath>

namespace orvane {

// Matches exactly, case included; the spellings must stay those scaleFilterName returns, or a name
// would not parse back.
std::optional<ScaleFilter> parseScaleFilter(const std::string& name) {
  if (name == "sharp") return ScaleFilter::sharp;
  if (name == "nearest") return ScaleFilter::nearest;
  if (name == "smooth") return ScaleFilter::smooth;
  if (name == "crt") return ScaleFilter::crt;
  return std::nullopt;
}

const char* scaleFilterName(ScaleFilter filter) {
  switch (filter) {
    case ScaleFilter::sharp:
      return "sharp";
    case ScaleFilter::nearest:
      return "nearest";
    case ScaleFilter::smooth:
      return "smooth";
    case ScaleFilter::crt:
      return "crt";
  }
  return "sharp";
}

ScaleFilter nextScaleFilter(ScaleFilter filter) {
  switch (filter) {
    case ScaleFilter::sharp:
      return ScaleFilter::nearest;
    case ScaleFilter::nearest:
      return ScaleFilter::smooth;
    case ScaleFilter::smooth:
      return ScaleFilter::crt;
    case ScaleFilter::crt:
      return ScaleFilter::sharp;
  }
  return ScaleFilter::sharp;
}

ScaleFactors integerFactors(int outW, int outH, bool squarePixels) {
  if (squarePixels) {
    const int n = std::max(1, std::min(outW / sourceWidth, outH / sourceHeight));
    return {n, n};
  }
  // The tallest factor whose width also fits wins: 1920x1080 starts at y = 5, x = round(4.17) = 4,
  // and 1280 fits, giving 4x5.
  for (int y = outH / sourceHeight; y >= 1; --y) {
    const int x = std::max(1, static_cast<int>(std::lround(y * 5.0 / 6.0)));
    if (x * sourceWidth <= outW) return {x, y};
  }
  // Below 320x200 the factors stay 1, so pictureRect's offsets turn negative.
  return {1, 1};
}

PictureRect pictureRect(int outW, int outH, bool squarePixels, bool integer) {
  int w = 0;
  int h = 0;
  if (integer) {
    const ScaleFactors f = integerFactors(outW, outH, squarePixels);
    w = f.x * sourceWidth;
    h = f.y * sourceHeight;
  } else {
    // Aspect aw:ah; the side that runs out first decides.
    const long aw = squarePixels ? 8 : 4;
    const long ah = squarePixels ? 5 : 3;
    if (static_cast<long>(outW) * ah >= static_cast<long>(outH) * aw) {
      h = outH;
      // Adding half the divisor rounds to nearest: height 1080 gives (4320 + 1) / 3 = 1440.
      w = static_cast<int>((outH * aw + ah / 2) / ah);
    } else {
      w = outW;
      h = static_cast<int>((outW * ah + aw / 2) / aw);
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
  }
  return {(outW - w) / 2, (outH - h) / 2, w, h};
}

namespace {
int evenDown(int v) { return v & ~1; }
}  // namespace

PictureRect evenPictureRect(int outW, int outH) {
  // Adding 1 before the low bit is dropped takes an odd width up: height 200 gives 267, then 268.
  int w = evenDown((outH * 4 + 1) / 3 + 1);
  int h = outH;
  if (w > outW) {
    w = outW;
    h = std::min(outH, evenDown((outW * 3 + 1) / 4 + 1));
  }
  return {evenDown((outW - w) / 2), evenDown((outH - h) / 2), w, h};
}

ScaleFactors sharpPrescale(int w, int h) {
  return {std::max(1, w / sourceWidth), std::max(1, h / sourceHeight)};
}

}  // namespace orvane
