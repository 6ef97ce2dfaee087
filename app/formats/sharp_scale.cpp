/*
 * Turns one RGB565 frame into a video frame of a chosen size and pixel format. The geometry
 * functions say where the picture lies in the coded frame, and the SharpScaler constructor turns
 * that into a plan: whole factors, an intermediate RGB0 buffer and a libswscale context. Each
 * scale() call then fills the buffer, by repeating pixels or through the crt filter, and lets
 * libswscale resize and convert it into the picture rectangle. When size and format already match,
 * both steps are skipped and rows are copied.
 */
#include "app/formats/sharp_scale.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "app/formats/pixel_widening.h"
#include "base/picture/picture_geometry.h"

namespace orvane {

VideoGeometry nativeGeometry() {
  VideoGeometry g;
  // 320x200 filling a 4:3 screen: each pixel is (4/320) / (3/200) = 5/6 as wide as high.
  g.sampleAspect = AVRational{5, 6};
  return g;
}

VideoGeometry fittedGeometry(int width, int height) {
  VideoGeometry g;
  g.width = width;
  g.height = height;
  const PictureRect picture = evenPictureRect(width, height);
  g.pictureX = picture.x;
  g.pictureY = picture.y;
  g.pictureWidth = picture.w;
  g.pictureHeight = picture.h;
  return g;
}

// Integer division can give an odd width, so adding 1 and clearing the lowest bit rounds it up to
// even: 205 lines give 273, then 274, while 1080 give exactly 1440.
VideoGeometry geometryForHeight(int height) { return fittedGeometry((height * 4 / 3 + 1) & ~1, height); }

SharpScaler::SharpScaler(const VideoGeometry& geometry, AVPixelFormat format,
                         std::optional<float> crtCurvature)
    : geometry_(geometry),
      format_(format),
      factorX_(sharpPrescale(geometry.pictureWidth, geometry.pictureHeight).x),
      factorY_(sharpPrescale(geometry.pictureWidth, geometry.pictureHeight).y) {
  if (crtCurvature) {
    // The filter's rows in the loop form the show runs (the program has
    // already refused a form this processor lacks).
    crt_ = std::make_unique<CrtFilter>(geometry.pictureWidth, geometry.pictureHeight, *crtCurvature,
                                       loopFormFromSetting(std::getenv("ORVANE_LOOPS")));
  } else if (copiesAsIs()) {
    // Leaves widened_ empty and sws_ null. That holds because scale() asks the same copiesAsIs(),
    // whose inputs don't change after construction.
    return;
  }
  const int w = crt_ ? geometry.pictureWidth : sourceWidth * factorX_;
  const int h = crt_ ? geometry.pictureHeight : sourceHeight * factorY_;
  widened_.resize(static_cast<size_t>(w) * h);
  const bool exact = w == geometry.pictureWidth && h == geometry.pictureHeight;
  const bool shrinks = w > geometry.pictureWidth || h > geometry.pictureHeight;
  // A 1440x1080 picture has factors 4 and 5, so 1280x1000 is enlarged bilinearly. Under 320 wide
  // the factor stays 1 and the buffer is larger than the picture, so area averaging is used, even
  // if only one axis shrinks. The crt picture is already at its final size and takes the point
  // filter.
  const int filter = exact ? SWS_POINT : shrinks ? SWS_AREA : SWS_BILINEAR;
  sws_ = sws_alloc_context();
  if (!sws_) throw std::runtime_error("out of memory");
  av_opt_set_int(sws_, "srcw", w, 0);
  av_opt_set_int(sws_, "srch", h, 0);
  av_opt_set_int(sws_, "src_format", AV_PIX_FMT_RGB0, 0);
  av_opt_set_int(sws_, "dstw", geometry.pictureWidth, 0);
  av_opt_set_int(sws_, "dsth", geometry.pictureHeight, 0);
  av_opt_set_int(sws_, "dst_format", format, 0);
  av_opt_set_int(sws_, "sws_flags", filter | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, 0);
  // Subsampled chroma sits at the centre of each 2x2 block (in 1/256 of a
  // pixel), which is what the encoders tag the files with.
  av_opt_set_int(sws_, "dst_h_chr_pos", 128, 0);
  av_opt_set_int(sws_, "dst_v_chr_pos", 128, 0);
  if (sws_init_context(sws_, nullptr, nullptr) < 0) {
    // The destructor doesn't run when a constructor throws, so the context is freed here.
    sws_freeContext(sws_);
    sws_ = nullptr;
    throw std::runtime_error("no scaler for this size and pixel format");
  }
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  if (!(desc->flags & AV_PIX_FMT_FLAG_RGB)) {
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Full-range source (1) to limited-range output (0), with brightness 0 and contrast and
    // saturation at 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(sws_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }
}

bool SharpScaler::copiesAsIs() const {
  return !crt_ && format_ == AV_PIX_FMT_RGB565LE && geometry_.width == sourceWidth &&
         geometry_.height == sourceHeight;
}

SharpScaler::~SharpScaler() { sws_freeContext(sws_); }

void SharpScaler::scale(const uint8_t* frame565, AVFrame* out) {
  if (copiesAsIs()) {
    // Row by row, because the output's line size may include padding.
    for (int y = 0; y < sourceHeight; ++y)
      std::memcpy(out->data[0] + static_cast<ptrdiff_t>(y) * out->linesize[0],
                  frame565 + static_cast<size_t>(y) * framePitch, framePitch);
    return;
  }
  const int w = crt_ ? geometry_.pictureWidth : sourceWidth * factorX_;
  const int h = crt_ ? geometry_.pictureHeight : sourceHeight * factorY_;
  if (crt_) {
    crt_->render(frame565, widened_.data(), static_cast<size_t>(w));
  } else {
    for (int y = 0; y < sourceHeight; ++y) {
      // Each source row owns factorY_ buffer rows: with w 1280 and factor 5, row 1 starts at word
      // 6400. Only the first is widened; the others are copies of it.
      uint32_t* first = widened_.data() + static_cast<size_t>(y) * factorY_ * w;
      widenRowRgb0(frame565 + static_cast<size_t>(y) * framePitch, sourceWidth, factorX_, first);
      for (int r = 1; r < factorY_; ++r)
        std::memcpy(first + static_cast<size_t>(r) * w, first, w * sizeof(uint32_t));
    }
  }

  const bool letterboxed =
      geometry_.pictureWidth != geometry_.width || geometry_.pictureHeight != geometry_.height;
  // sws_scale writes the picture rectangle alone, so the borders need painting on every call: a
  // buffer reused from a pool still holds old bytes.
  if (letterboxed) {
    const ptrdiff_t linesizes[4] = {out->linesize[0], out->linesize[1], out->linesize[2], out->linesize[3]};
    av_image_fill_black(out->data, linesizes, format_, AVCOL_RANGE_MPEG, out->width, out->height);
  }
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format_);
  uint8_t* dst[4] = {};
  for (int plane = 0; plane < 4 && out->data[plane]; ++plane) {
    const bool chroma = (plane == 1 || plane == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
    // Subsampled planes need the offset in their own samples: 240 becomes 120 in YUV420P chroma.
    // The shift is exact only for even offsets.
    const int x = chroma ? geometry_.pictureX >> desc->log2_chroma_w : geometry_.pictureX;
    const int y = chroma ? geometry_.pictureY >> desc->log2_chroma_h : geometry_.pictureY;
    int step = 1;
    for (int c = 0; c < desc->nb_components; ++c)
      if (desc->comp[c].plane == plane) step = desc->comp[c].step;
    // The step is the bytes from one pixel to the next within the plane, so x 240 is 960 bytes
    // into a BGR0 row.
    dst[plane] = out->data[plane] + static_cast<ptrdiff_t>(y) * out->linesize[plane] + x * step;
  }
  const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(widened_.data()), nullptr, nullptr, nullptr};
  const int srcStride[4] = {w * 4, 0, 0, 0};
  sws_scale(sws_, src, srcStride, 0, h, dst, out->linesize);
}

}  // namespace orvane
