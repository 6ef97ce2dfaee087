#include "app/formats/sharp_scale.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "app/formats/pixel_widening.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace orvane {
namespace {

struct GeometryCase {
  const char* name;
  VideoGeometry geometry;
  int width, height, x, y, pictureWidth, pictureHeight;
};

TEST(SharpScale, PictureIsFourByThreeAndCentred) {
  const GeometryCase cases[] = {
      {"480", geometryForHeight(480), 640, 480, 0, 0, 640, 480},
      {"720", geometryForHeight(720), 960, 720, 0, 0, 960, 720},
      {"1080", geometryForHeight(1080), 1440, 1080, 0, 0, 1440, 1080},
      {"1440", geometryForHeight(1440), 1920, 1440, 0, 0, 1920, 1440},
      {"2160", geometryForHeight(2160), 2880, 2160, 0, 0, 2880, 2160},
      {"wide frame: bars left and right", fittedGeometry(1920, 1080), 1920, 1080, 240, 0, 1440, 1080},
      {"tall frame: bars above and below", fittedGeometry(640, 640), 640, 640, 0, 80, 640, 480},
      // 400 x 4 / 3 = 533.3: the nearest even width.
      {"no exact 4:3", fittedGeometry(640, 400), 640, 400, 52, 0, 534, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.geometry.width, c.width);
    EXPECT_EQ(c.geometry.height, c.height);
    EXPECT_EQ(c.geometry.pictureX, c.x);
    EXPECT_EQ(c.geometry.pictureY, c.y);
    EXPECT_EQ(c.geometry.pictureWidth, c.pictureWidth);
    EXPECT_EQ(c.geometry.pictureHeight, c.pictureHeight);
    EXPECT_EQ(c.geometry.sampleAspect.num, c.geometry.sampleAspect.den);
  }
  const VideoGeometry native = nativeGeometry();
  EXPECT_EQ(native.width, 320);
  EXPECT_EQ(native.height, 200);
  EXPECT_EQ(native.sampleAspect.num * 6, native.sampleAspect.den * 5);
}

struct Picture {
  explicit Picture(const VideoGeometry& g) : frame(av_frame_alloc()) {
    frame->format = AV_PIX_FMT_BGR0;
    frame->width = g.width;
    frame->height = g.height;
    av_frame_get_buffer(frame, 0);
  }
  ~Picture() { av_frame_free(&frame); }
  // R, G, B of pixel (x, y).
  std::array<uint8_t, 3> at(int x, int y) const {
    const uint8_t* p = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0] + 4 * x;
    return {p[2], p[1], p[0]};
  }
  AVFrame* frame;
};

// Black and white single-pixel columns: the hardest picture to keep sharp.
std::vector<uint8_t> columns() {
  std::vector<uint8_t> frame(128000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint16_t p = x % 2 ? 0xFFFF : 0x0000;
      frame[640 * y + 2 * x] = static_cast<uint8_t>(p);
      frame[640 * y + 2 * x + 1] = static_cast<uint8_t>(p >> 8);
    }
  return frame;
}

// At 1440 wide each source column covers 4.5 output columns. Widening by the
// whole factor 4 first leaves the filter only the last 1.125: every column
// keeps a pure run of at least 3 output columns, and each seam blends at most
// 2. Bilinear from 320 straight to 1440 would blend 4 columns at each seam;
// nearest alone would make pure columns 4 and 5 wide by turns.
TEST(SharpScale, ColumnsStayPureBlocksWithNarrowSeams) {
  const VideoGeometry g = geometryForHeight(1080);
  SharpScaler scaler(g, AV_PIX_FMT_BGR0);
  Picture out(g);
  const auto frame = columns();
  scaler.scale(frame.data(), out.frame);
  for (const int y : {0, 537, 1079}) {
    SCOPED_TRACE(y);
    std::vector<std::pair<bool, int>> runs;  // (pure, length)
    int last = -1;
    for (int x = 0; x < 1440; ++x) {
      const uint8_t v = out.at(x, y)[0];
      const int kind = v == 0 ? 0 : v == 255 ? 1 : 2;
      if (kind == last) {
        ++runs.back().second;
      } else {
        runs.emplace_back(kind != 2, 1);
      }
      last = kind;
    }
    int pure = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
      if (runs[i].first) {
        ++pure;
        // The outermost blocks may be cut by the frame's edges.
        if (i > 0 && i + 1 < runs.size()) {
          EXPECT_GE(runs[i].second, 3) << "run " << i;
        }
      } else {
        EXPECT_LE(runs[i].second, 2) << "run " << i;
      }
    }
    EXPECT_EQ(pure, 320);
  }
}

// Native size is the widened frame itself, pixel for pixel.
TEST(SharpScale, NativeIsTheWidenedFrame) {
  const VideoGeometry g = nativeGeometry();
  SharpScaler scaler(g, AV_PIX_FMT_BGR0);
  Picture out(g);
  std::vector<uint8_t> frame(128000);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 640);
  scaler.scale(frame.data(), out.frame);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const auto p = static_cast<uint16_t>(frame[640 * y + 2 * x] | frame[640 * y + 2 * x + 1] << 8);
      const uint32_t w = widenedRgb0(p);
      const auto c = out.at(x, y);
      ASSERT_EQ(c[0], w & 0xFF) << x << "," << y;
      ASSERT_EQ(c[1], (w >> 8) & 0xFF);
      ASSERT_EQ(c[2], (w >> 16) & 0xFF);
    }
}

// The bars around a fitted picture are black, the picture is not cut.
TEST(SharpScale, BarsAreBlackAndThePictureFillsItsRectangle) {
  const VideoGeometry g = fittedGeometry(1920, 1080);
  SharpScaler scaler(g, AV_PIX_FMT_BGR0);
  Picture out(g);
  std::vector<uint8_t> white(128000, 0xFF);
  scaler.scale(white.data(), out.frame);
  for (const int y : {0, 540, 1079}) {
    EXPECT_EQ(out.at(239, y)[0], 0);
    EXPECT_EQ(out.at(240, y)[0], 255);
    EXPECT_EQ(out.at(1679, y)[0], 255);
    EXPECT_EQ(out.at(1680, y)[0], 0);
  }
}

}  // namespace
}  // namespace orvane
