// Where the 320x200 picture lands in an output of any size (a window, a video
// frame, a screenshot), and how it is scaled there. Every scaler of the
// program takes its rectangle and factors from here; no SDL and no FFmpeg,
// so the arithmetic is testable anywhere.
//
// Two aspect modes: 4:3 as on a CRT (each pixel 5 wide to 6 high) and square
// pixels (8:5). The picture is the largest rectangle of that aspect centred in
// the output (letterboxed). With `integer` it is instead the largest whole
// multiple of the source per axis that fits: n x n for square pixels; for 4:3
// exactly 5m x 6m per pixel where 1600x1200 multiples fit, else the whole
// factors nearest to 5:6 (the bigger screen matters more than the last bit of
// aspect).
#pragma once

#include <optional>
#include <string>

#include "base/frame_size.h"

namespace orvane {

enum class ScaleFilter {
  sharp,    // nearest to the largest whole factor per axis, linear for the rest
  nearest,  // nearest-neighbour all the way: uniform pixels only at whole factors
  smooth,   // linear all the way
  crt,      // a VGA monitor's scanlines, mask and glow (crt_filter.h)
};

std::optional<ScaleFilter> parseScaleFilter(const std::string& name);
const char* scaleFilterName(ScaleFilter filter);
// The window's filter key: sharp, nearest, smooth, crt, sharp, ...
ScaleFilter nextScaleFilter(ScaleFilter filter);

struct PictureRect {
  int x, y, w, h;
};

struct ScaleFactors {
  int x, y;
};

constexpr int sourceWidth = static_cast<int>(frameWidth);
constexpr int sourceHeight = static_cast<int>(frameHeight);

// The whole factors the integer mode uses for an output of outW x outH.
ScaleFactors integerFactors(int outW, int outH, bool squarePixels);

PictureRect pictureRect(int outW, int outH, bool squarePixels, bool integer);

// The 4:3 picture in an outW x outH video frame: sizes and offsets even, as
// 4:2:0 chroma needs, each side the even number next to the exact 4:3 one.
PictureRect evenPictureRect(int outW, int outH);

// The nearest-neighbour stage of the sharp filter for a picture of w x h.
ScaleFactors sharpPrescale(int w, int h);

}  // namespace orvane
