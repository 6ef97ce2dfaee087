// Where the five palette images lie in data/images.bin, shared by their
// generator (tools/make_images.cpp) and the show.
//
// An IndexedImage is n x n colour indices (row-major, top row first), then a
// palette of 255 entries of red, green, blue, each 0..63. Index 255 has no
// palette entry, so no image uses it.
#pragma once

#include <array>
#include <cstdint>

namespace orvane {

constexpr uint32_t paletteEntries = 255;
constexpr uint32_t paletteBytes = paletteEntries * 3;

struct ImageSlot {
  const char* name;
  uint32_t size;  // n of n x n
  uint32_t offset;
  constexpr uint32_t bytes() const { return size * size + paletteBytes; }
};

enum class ImageId { ember, rock, flare, glow, grain };

inline constexpr std::array<ImageSlot, 5> imageSlots{{
    {"ember", 64, 0},
    {"rock", 32, 4861},
    {"flare", 64, 6650},
    {"glow", 32, 11511},
    {"grain", 32, 13300},
}};

constexpr uint32_t imagesFileBytes = 15089;

static_assert(imageSlots[4].offset + imageSlots[4].bytes() == imagesFileBytes);
static_assert(imageSlots[1].offset == imageSlots[0].offset + imageSlots[0].bytes());
static_assert(imageSlots[2].offset == imageSlots[1].offset + imageSlots[1].bytes());
static_assert(imageSlots[3].offset == imageSlots[2].offset + imageSlots[2].bytes());
static_assert(imageSlots[4].offset == imageSlots[3].offset + imageSlots[3].bytes());

}  // namespace orvane
