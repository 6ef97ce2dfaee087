// Where the 320x200 picture lands in a window, and how it is scaled there.
//
// Two aspect modes: 4:3 as on a CRT (each pixel 5 wide to 6 high) and square
// pixels (8:5). The picture is the largest rectangle of that aspect centred in
// the output (letterboxed). With `integer` it is instead the largest whole
// multiple of the source per axis that fits: n x n for square pixels; for 4:3
// exactly 5m x 6m per pixel where 1600x1200 multiples fit, else the whole
// factors nearest to 5:6 (the bigger screen matters more than the last bit of
// aspect). No SDL here, so the arithmetic is testable anywhere.
#pragma once

#include <optional>
#include <string>

namespace orvane {

enum class ScaleFilter {
  sharp,    // nearest to the largest whole factor per axis, linear for the rest
  nearest,  // nearest-neighbour all the way: uniform pixels only at whole factors
  smooth,   // linear all the way
};

std::optional<ScaleFilter> parseScaleFilter(const std::string& name);

struct PictureRect {
  int x, y, w, h;
};

struct ScaleFactors {
  int x, y;
};

constexpr int sourceWidth = 320;
constexpr int sourceHeight = 200;

// The whole factors the integer mode uses for an output of outW x outH.
ScaleFactors integerFactors(int outW, int outH, bool squarePixels);

PictureRect pictureRect(int outW, int outH, bool squarePixels, bool integer);

// The nearest-neighbour stage of the sharp filter for a picture of w x h.
ScaleFactors sharpPrescale(int w, int h);

}  // namespace orvane
