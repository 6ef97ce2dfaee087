// The GUS player's song container ("MXM\0"), prepared as the player did at
// initialisation and turned back into the XM image that libopenmpt plays.
//
// Layout: a 1,872-byte header (counts, speed, tempo, flags, the sample data
// offset and sizes, slide limits, panning, order table, 128 instrument and
// 256 pattern offsets), a 40-byte name block (XM song and tracker name),
// each instrument as its XM header with its 40-byte sample headers, each
// pattern as its XM header with its rows masked (music/packed_rows.h; the
// header's size field counts the block's bytes after it, which may end in
// filling), then the 8-bit sample data and the 16-bit sample data. With flag
// bit 2 each area is one chain of differences, modulo its width.
//
// initialise() copies the header into the work area and resolves the 384
// offsets; on a 64-bit host the addresses go into `instrumentBlocks` and
// `patternBlocks` beside the 32-bit fields, and an offset that would point
// outside the song resolves to nullptr.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

struct MxmSong {
  static constexpr size_t headerBytes = 1872, workAreaBytes = 16384;
  static constexpr size_t instrumentTable = 336, patternTable = 848;
  static constexpr uint8_t flagDeltas = 0x04;

  explicit MxmSong(std::span<const uint8_t> image) : song(image.begin(), image.end()) {}

  // Result 1 when the song was taken over, 0 without the signature.
  int initialise();
  // The XM image of an initialised song.
  std::vector<uint8_t> rebuildXm() const;

  std::vector<uint8_t> song;
  std::array<uint8_t, workAreaBytes> workArea{};
  std::array<uint8_t*, 128> instrumentBlocks{};
  std::array<uint8_t*, 256> patternBlocks{};
};

}  // namespace orvane
