// The 320x200 RGB565 frame drawn into a video frame of any size, as a CRT
// showed it (4:3), and sharp.
//
// Geometry: the picture is the largest 4:3 rectangle that fits the frame
// (even sizes, centred, black around it), except at native size, where the
// frame is the 320x200 pixels themselves and the 5:6 pixel aspect goes into
// the container's sample-aspect-ratio field.
//
// Scaling ("sharp bilinear"): each axis is first widened by nearest
// neighbour to the largest whole factor that fits (at least 1), so every
// source pixel becomes a block of equal size; only the remaining factor,
// below 2, is then filtered by libswscale (bilinear up, area down), which
// also converts to the encoder's pixel format. The blur is thus limited to a
// one-pixel seam between blocks, and no column is wider than another.
//
// With a crt curvature the picture is instead drawn by the crt filter
// (picture/crt_filter.h) at its final size; libswscale then only converts
// the pixel format. At native size in the frame's own RGB565 the pixels are
// copied as they are.
//
// A SharpScaler holds libswscale state and a buffer: one per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

struct SwsContext;

#include "base/picture/crt_filter.h"

namespace orvane {

struct VideoGeometry {
  int width = 320;  // the coded frame
  int height = 200;
  int pictureX = 0;  // where the 4:3 picture lies in it
  int pictureY = 0;
  int pictureWidth = 320;
  int pictureHeight = 200;
  AVRational sampleAspect{1, 1};
};

// The geometry of native size.
VideoGeometry nativeGeometry();
// The picture at 4:3, fitted into a width x height frame of square pixels.
VideoGeometry fittedGeometry(int width, int height);
// A 4:3 frame `height` lines high (1440x1080 for 1080).
VideoGeometry geometryForHeight(int height);

class SharpScaler {
 public:
  // YUV formats get BT.709 coefficients at limited range, as the encoders tag them.
  SharpScaler(const VideoGeometry& geometry, AVPixelFormat format,
              std::optional<float> crtCurvature = std::nullopt);
  ~SharpScaler();
  SharpScaler(const SharpScaler&) = delete;
  SharpScaler& operator=(const SharpScaler&) = delete;

  // Draws the 128,000-byte frame (640 bytes per row) into `out`, a frame of the
  // geometry's size and the scaler's format, borders included.
  void scale(const uint8_t* frame565, AVFrame* out);

 private:
  bool copiesAsIs() const;

  VideoGeometry geometry_;
  AVPixelFormat format_;
  int factorX_;
  int factorY_;
  std::vector<uint32_t> widened_;  // RGB0, (320 x factorX) x (200 x factorY), or the crt picture
  std::unique_ptr<CrtFilter> crt_;
  SwsContext* sws_ = nullptr;
};

}  // namespace orvane
