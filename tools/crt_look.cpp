// The crt filter (or the sharp one, beside it) applied to one 320x200 frame
// outside the show: for looking at the look, for the README's crops and as
// the reference the page's shader is tested against.
//
//   orvane-crt-look IN OUT WxH [--curvature C] [--sharp] [--crop X,Y,W,H]
//
// IN is a 320x200 PNG (a --capture frame) or 128,000 raw bytes of Pixel565;
// OUT a PNG, or with the ending .raw the picture's words as bytes R, G, B, 0.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "app/formats/png_image.h"
#include "app/formats/sharp_scale.h"
#include "base/frame_size.h"
#include "base/picture/crt_filter.h"

namespace {

using namespace orvane;

bool endsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool readFrame(const std::string& path, std::vector<uint8_t>& frame) {
  if (endsWith(path, ".png")) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    if (png.width != frameWidth || png.height != frameHeight) return false;
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return false;
    // The capture widened each channel by bit replication: its top bits are the frame's.
    frame.resize(frameBytes);
    for (size_t i = 0; i < framePixels; ++i) {
      const unsigned p = (rgb[3 * i] >> 3) << 11 | (rgb[3 * i + 1] >> 2) << 5 | rgb[3 * i + 2] >> 3;
      frame[2 * i] = static_cast<uint8_t>(p);
      frame[2 * i + 1] = static_cast<uint8_t>(p >> 8);
    }
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  frame.assign(std::istreambuf_iterator<char>(in), {});
  return frame.size() == frameBytes;
}

std::vector<uint32_t> sharpPicture(const uint8_t* frame, int w, int h) {
  const VideoGeometry geometry = fittedGeometry(w, h);
  SharpScaler scaler(geometry, AV_PIX_FMT_RGB0);
  AVFrame* out = av_frame_alloc();
  out->format = AV_PIX_FMT_RGB0;
  out->width = w;
  out->height = h;
  std::vector<uint32_t> picture;
  if (av_frame_get_buffer(out, 0) == 0) {
    scaler.scale(frame, out);
    picture.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      const auto* row =
          reinterpret_cast<const uint32_t*>(out->data[0] + static_cast<ptrdiff_t>(y) * out->linesize[0]);
      std::copy(row, row + w, picture.begin() + static_cast<ptrdiff_t>(y) * w);
    }
  }
  av_frame_free(&out);
  return picture;
}

int usage() {
  std::fprintf(stderr, "usage: orvane-crt-look IN OUT WxH [--curvature C] [--sharp] [--crop X,Y,W,H]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string inPath = argv[1];
  const std::string outPath = argv[2];
  int w = 0, h = 0;
  if (std::sscanf(argv[3], "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || w > 8192 || h > 8192) return usage();
  float curvature = defaultCrtCurvature;
  bool sharp = false;
  int cx = 0, cy = 0, cw = w, ch = h;
  for (int i = 4; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sharp") {
      sharp = true;
    } else if (arg == "--curvature" && i + 1 < argc) {
      curvature = std::stof(argv[++i]);
    } else if (arg == "--crop" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%d,%d,%d,%d", &cx, &cy, &cw, &ch) != 4) return usage();
      if (cx < 0 || cy < 0 || cw < 1 || ch < 1 || cx + cw > w || cy + ch > h) return usage();
    } else {
      return usage();
    }
  }
  std::vector<uint8_t> frame;
  if (!readFrame(inPath, frame)) {
    std::fprintf(stderr, "orvane-crt-look: %s is not a 320x200 PNG or a raw frame\n", inPath.c_str());
    return 1;
  }
  std::vector<uint32_t> picture;
  if (sharp) {
    picture = sharpPicture(frame.data(), w, h);
  } else {
    picture.resize(static_cast<size_t>(w) * h);
    CrtFilter(w, h, curvature).render(frame.data(), picture.data(), static_cast<size_t>(w));
  }
  std::vector<uint32_t> crop(static_cast<size_t>(cw) * ch);
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x)
      crop[static_cast<size_t>(y) * cw + x] = picture[static_cast<size_t>(cy + y) * w + cx + x];
  }
  if (endsWith(outPath, ".raw")) {
    std::ofstream out(outPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(crop.data()), static_cast<std::streamsize>(crop.size() * 4));
    return out ? 0 : 1;
  }
  std::string error;
  if (!writePngRgb0(outPath, crop.data(), cw, ch, &error)) {
    std::fprintf(stderr, "orvane-crt-look: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
