// The buffer set: all large working memory, taken once at start-up in ten
// blocks of fixed size and order, kept until the program exits.
//
// Each pointer is the block's first byte. Only backBuffer ever changes: the
// frame ring moves it from slot to slot. Sizes include the slack the original
// allocated past each block's used part; nothing reads or writes the slack.
#pragma once

#include <array>
#include <cstdint>

#include "base/frame_size.h"
#include "base/pixel565.h"

namespace orvane {

class Platform;

struct BufferBlock {
  const char* name;
  uint32_t size;
};

// In allocation order.
inline constexpr std::array<BufferBlock, 10> bufferBlocks{{
    {"backBuffer", 1024640},
    {"tunnelMap", 197120},
    {"depthBuffer", 128000},
    {"tunnelPlanes", 262400},
    {"tunnelTable", 1152640},
    {"fontGlyphs", 163072},
    {"texturePagesA", 917760},
    {"texturePagesB", 1179904},
    {"intensityMap", 65792},
    {"bumpMap", 131584},
}};

inline constexpr char notEnoughMemoryText[] = "Allocate memory: Not enough memory! Sorry :(\r\n$";

constexpr uint32_t texturePagePixels = 65536;

struct Buffers {
  explicit Buffers(Platform& platform) : platform(platform) {}

  // Takes the ten blocks; on the first refusal prints notEnoughMemoryText
  // through message-and-exit (exit code 1).
  void allocateBuffers();

  Pixel565* backBuffer = nullptr;  // the frame ring, 8 x 128,000 bytes + 640
  uint8_t* tunnelMap = nullptr;    // per-frame merged tunnel planes
  int16_t* depthBuffer = nullptr;  // 320x200 depths, larger = nearer
  uint8_t* tunnelPlanes = nullptr;
  uint8_t* tunnelTable = nullptr;
  uint8_t* fontGlyphs = nullptr;
  Pixel565* texturePagesA = nullptr;  // pages A0..A5
  Pixel565* texturePagesB = nullptr;  // pages B0..B7
  uint8_t* intensityMap = nullptr;
  int8_t* bumpMap = nullptr;  // x plane, then y plane

  Pixel565* pageA(int k) const { return texturePagesA + k * texturePagePixels; }
  Pixel565* pageB(int k) const { return texturePagesB + k * texturePagePixels; }

  Platform& platform;
};

}  // namespace orvane
