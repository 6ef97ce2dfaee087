/*
 * Saves one 16-bit frame as a numbered PNG in one of three forms: as it is, enlarged by
 * whole-pixel repetition, or rendered through the CRT filter. saveScreenshot picks the first
 * unused number and makes a single attempt at writing it. The outcome is returned as a path and an
 * error text.
 */
#include "app/player/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "app/formats/png_image.h"
#include "base/frame_size.h"
#include "base/picture/crt_filter.h"

namespace orvane {

namespace {
constexpr int width = static_cast<int>(frameWidth);
constexpr int height = static_cast<int>(frameHeight);
constexpr int widen = screenshotWidth / width;
constexpr int heighten = screenshotHeight / height;
// The enlargement divides by these factors, so they must be exact: 1600 / 320 = 5 and 1200 / 200 =
// 6.
static_assert(widen * width == screenshotWidth && heighten * height == screenshotHeight);
}  // namespace

// Each output pixel looks up its source by integer division: x 1599 reads column 319 and y 1199
// reads row 199, the last of each.
std::vector<uint8_t> aspectCorrectPicture(const uint8_t* frame) {
  std::vector<uint8_t> picture(2u * screenshotWidth * screenshotHeight);
  for (int y = 0; y < screenshotHeight; ++y) {
    const uint8_t* source = frame + 2 * width * (y / heighten);
    uint8_t* row = picture.data() + 2 * screenshotWidth * y;
    for (int x = 0; x < screenshotWidth; ++x) {
      row[2 * x] = source[2 * (x / widen)];
      row[2 * x + 1] = source[2 * (x / widen) + 1];
    }
  }
  return picture;
}

ScreenshotResult saveScreenshot(const std::filesystem::path& dir, const uint8_t* frame, bool raw,
                                std::optional<float> crtCurvature) {
  ScreenshotResult result;
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "orvane-%04d.png", n);
    result.path = dir / name;
    std::error_code ec;
    // With an error code exists does not throw; if the check itself fails it returns false, and
    // the write below then reports the trouble.
    if (std::filesystem::exists(result.path, ec)) continue;
    // Cleared so that a failure without a system error gets the general text instead of a stale
    // reason.
    errno = 0;
    bool written = false;
    if (raw) {
      written = writePng565(result.path.string(), frame, width, height, 2 * width);
    } else if (crtCurvature) {
      CrtFilter crt(screenshotWidth, screenshotHeight, *crtCurvature);
      std::vector<uint32_t> picture(static_cast<size_t>(screenshotWidth) * screenshotHeight);
      crt.render(frame, picture.data(), screenshotWidth);
      written = writePngRgb0(result.path.string(), picture.data(), screenshotWidth, screenshotHeight);
    } else {
      const std::vector<uint8_t> picture = aspectCorrectPicture(frame);
      written = writePng565(result.path.string(), picture.data(), screenshotWidth, screenshotHeight,
                            2 * screenshotWidth);
    }
    if (!written) result.error = errno != 0 ? std::strerror(errno) : "the PNG could not be written";
    return result;
  }
  result.path = dir / "orvane-9999.png";
  result.error = "orvane-0001.png to orvane-9999.png all exist";
  return result;
}

}  // namespace orvane
