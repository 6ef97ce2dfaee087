// F12 in the window: the picture as seen, saved as the next free
// orvane-NNNN.png of a folder.
//
// By default the 320x200 frame is widened to 1600x1200, each pixel a 5x6
// block, which is the 4:3 picture exactly (no filtering to guess at); raw
// screenshots keep the 320x200 frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

constexpr int screenshotWidth = 1600;
constexpr int screenshotHeight = 1200;

// The 1600x1200 Pixel565 picture of a 320x200 Pixel565 frame (640 bytes a row).
std::vector<uint8_t> aspectCorrectPicture(const uint8_t* frame);

struct ScreenshotResult {
  std::filesystem::path path;  // the file written, or the one that could not be
  std::string error;           // empty when the file was written
};

// `crtCurvature` given: the 1600x1200 picture through the crt filter, as the
// window showed it (raw still means the bare frame).
ScreenshotResult saveScreenshot(const std::filesystem::path& dir, const uint8_t* frame, bool raw,
                                std::optional<float> crtCurvature = std::nullopt);

}  // namespace orvane
