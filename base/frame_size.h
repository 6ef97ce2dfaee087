// The size of the show's frame, the one place it is written down: every
// module that draws, scales, stores or shows the picture takes it from here.
// 320x200 at 16 bits a pixel, rows packed (640 bytes apart).
#pragma once

#include <cstdint>

namespace orvane {

constexpr uint32_t frameWidth = 320;
constexpr uint32_t frameHeight = 200;
constexpr uint32_t framePixels = frameWidth * frameHeight;
constexpr uint32_t frameBytes = framePixels * 2;
constexpr uint32_t framePitch = frameWidth * 2;

}  // namespace orvane
