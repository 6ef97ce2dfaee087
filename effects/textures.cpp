/*
 * Fills the texture pages from palette images and pseudo-random splats, then derives the shading
 * maps from two of those pages. buildTexturePages has to run first: buildIntensityMap reads B0 and
 * buildBumpMap reads A5. Within it B0 and B6 come before the pages reduced from them, and the
 * splat pages keep their order because they share splatState.
 */
#include "effects/textures.h"

#include <cstring>

#include "frame/buffers.h"

namespace orvane {

namespace {

constexpr uint32_t splatCount = 45000;
constexpr uint32_t splatSize = 7;
constexpr uint32_t bumpStepX = 5;
constexpr uint32_t bumpStepY = 5 * 256;

// Entries are 6-bit, so green fits as it is while red and blue lose their low bit: (63, 63, 63)
// becomes (31, 63, 31).
Pixel565 paletteColour(const IndexedImage& image, uint8_t index) {
  const uint8_t* rgb = image.palette + 3 * index;
  return makePixel565(rgb[0] >> 1, rgb[1], rgb[2] >> 1);
}

// block times image.size must be 256, as with 4 x 64 and 8 x 32, for the page to show the whole
// image once. With blocks of 4, u = 9 reads image column 2.
void magnify(const IndexedImage& image, Pixel565* page, uint32_t block) {
  for (uint32_t v = 0; v < 256; ++v) {
    for (uint32_t u = 0; u < 256; ++u) {
      page[v * 256 + u] = paletteColour(image, image.indices[(v / block) * image.size + u / block]);
    }
  }
}

struct ChannelShifts {
  int red, green, blue;  // 8 removes the channel
};

void reduceChannels(const Pixel565* source, Pixel565* target, ChannelShifts s) {
  for (uint32_t i = 0; i < texturePagePixels; ++i) {
    const Pixel565 p = source[i];
    target[i] = makePixel565(redOf(p) >> s.red, greenOf(p) >> s.green, blueOf(p) >> s.blue);
  }
}

int channelSum(Pixel565 p) { return redOf(p) + greenOf(p) + blueOf(p); }

}  // namespace

void Textures::magnify64(const IndexedImage& image, Pixel565* page) { magnify(image, page, 4); }

void Textures::magnify32(const IndexedImage& image, Pixel565* page) { magnify(image, page, 8); }

void Textures::tile64(const IndexedImage& image, Pixel565* page) {
  for (uint32_t v = 0; v < 256; ++v) {
    for (uint32_t u = 0; u < 256; ++u) {
      page[v * 256 + u] = paletteColour(image, image.indices[(v % 64) * 64 + u % 64]);
    }
  }
}

void Textures::splatPage(Pixel565* page, uint8_t splatTint) {
  for (uint32_t s = 0; s < splatCount; ++s) {
    // Each number is the sum of the last two modulo 65,536; its high byte gives the splat's row,
    // the previous number's high byte the column. From the initial state n is 0xA001, so the first
    // splat starts at row 160, column 160.
    const uint16_t n = static_cast<uint16_t>(splatState.a + splatState.b);
    const uint16_t origin = static_cast<uint16_t>((n & 0xFF00) | (splatState.a >> 8));
    splatState.b = splatState.a;
    splatState.a = n;
    // The 16-bit texel index wraps: past column 255 a splat goes on in the
    // next row, past row 255 at the top of the page.
    for (uint32_t r = 0; r < splatSize; ++r) {
      for (uint32_t c = 0; c < splatSize; ++c) {
        const uint16_t i = static_cast<uint16_t>(origin + 256 * r + c);
        page[i] = static_cast<Pixel565>((page[i] + 1) & 0xFF);
      }
    }
  }
  for (uint32_t i = 0; i < texturePagePixels; ++i) {
    const int c = page[i];
    page[i] = splatTint == 1 ? makePixel565(0, c >> 1, c >> 1) : makePixel565(c >> 2, c >> 1, 0);
  }
}

void Textures::buildTexturePages() {
  magnify64(emberImage(), buffers.pageA(0));
  magnify64(flareImage(), buffers.pageB(0));
  magnify32(glowImage(), buffers.pageB(6));
  magnify32(rockImage(), buffers.pageA(1));
  // One call clears A2 and A3 together, so the two pages must lie side by side.
  std::memset(buffers.pageA(2), 0, 2 * texturePagePixels * sizeof(Pixel565));
  splatPage(buffers.pageA(2), 1);
  splatPage(buffers.pageA(3), 0);
  tile64(emberImage(), buffers.pageA(4));
  magnify32(grainImage(), buffers.pageA(5));

  const Pixel565* b0 = buffers.pageB(0);
  reduceChannels(b0, buffers.pageB(1), {0, 0, 1});
  reduceChannels(b0, buffers.pageB(2), {1, 0, 0});
  reduceChannels(b0, buffers.pageB(3), {0, 1, 1});
  reduceChannels(b0, buffers.pageB(4), {1, 1, 0});
  reduceChannels(b0, buffers.pageB(5), {1, 0, 3});
  reduceChannels(buffers.pageB(6), buffers.pageB(7), {8, 1, 0});
}

void Textures::buildIntensityMap() {
  const Pixel565* b0 = buffers.pageB(0);
  for (uint32_t i = 0; i < texturePagePixels; ++i) {
    buffers.intensityMap[i] = static_cast<uint8_t>(channelSum(b0[i]) >> 2);
  }
}

void Textures::buildBumpMap() {
  const Pixel565* a5 = buffers.pageA(5);
  // Neighbours along the linear 16-bit index: the left and right ones of an
  // edge texel lie in the adjacent row, the upper and lower ones wrap
  // between the top and bottom of the page.
  auto s = [a5](uint32_t j) { return channelSum(a5[j & 0xFFFF]); };
  int8_t* xPlane = buffers.bumpMap;
  int8_t* yPlane = buffers.bumpMap + texturePagePixels;
  for (uint32_t i = 0; i < texturePagePixels; ++i) {
    const uint32_t j = i + texturePagePixels;  // keeps i - step non-negative
    // A channel sum is at most 31 + 63 + 31 = 125, so the difference stays within -125..125 and
    // fits a signed byte.
    xPlane[i] = static_cast<int8_t>(s(j + bumpStepX) - s(j - bumpStepX));
    yPlane[i] = static_cast<int8_t>(s(j + bumpStepY) - s(j - bumpStepY));
  }
}

}  // namespace orvane
