#include "frame/buffers.h"

#include "platform/platform.h"

namespace orvane {

void Buffers::allocateBuffers() {
  std::array<uint8_t*, bufferBlocks.size()> blocks{};
  for (size_t i = 0; i < bufferBlocks.size(); ++i) {
    blocks[i] = platform.allocate(bufferBlocks[i].size);
    if (!blocks[i]) platform.messageAndExit(notEnoughMemoryText);
  }
  // The blocks come from the platform's allocator with no declared type;
  // each is used as the element type of its role from here on.
  backBuffer = reinterpret_cast<Pixel565*>(blocks[0]);
  tunnelMap = blocks[1];
  depthBuffer = reinterpret_cast<int16_t*>(blocks[2]);
  tunnelPlanes = blocks[3];
  tunnelTable = blocks[4];
  fontGlyphs = blocks[5];
  texturePagesA = reinterpret_cast<Pixel565*>(blocks[6]);
  texturePagesB = reinterpret_cast<Pixel565*>(blocks[7]);
  intensityMap = blocks[8];
  bumpMap = reinterpret_cast<int8_t*>(blocks[9]);
}

}  // namespace orvane
