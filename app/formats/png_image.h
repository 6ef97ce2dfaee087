// PNG files of 16-bit pictures: frames (320x200) and texture pages (256x256).
//
// Input is Pixel565 little-endian, rows `pitchBytes` apart. Output is 8-bit
// RGB with each channel widened by bit replication (5 bits r -> r<<3 | r>>2,
// 6 bits g -> g<<2 | g>>4), so 0 stays 0 and full stays 255.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

std::array<uint8_t, 3> widenPixel565(uint16_t pixel);

// The picture as PNG file bytes.
std::vector<uint8_t> encodePng565(const uint8_t* pixels, int width, int height, int pitchBytes);

// Written whole under a temporary name, then renamed (OutputFile): a failure
// leaves no file under `path`. False when it fails, with the error line
// (file and reason) in *error if given and the reason in errno.
bool writePng565(const std::string& path, const uint8_t* pixels, int width, int height, int pitchBytes,
                 std::string* error = nullptr);

// Pictures of full 8-bit colour: words whose bytes in memory are R, G, B,
// unused (the CRT look's output), rows packed.
std::vector<uint8_t> encodePngRgb0(const uint32_t* pixels, int width, int height);
bool writePngRgb0(const std::string& path, const uint32_t* pixels, int width, int height,
                  std::string* error = nullptr);

}  // namespace orvane
