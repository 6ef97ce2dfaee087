// The sound kit's song container ("USLM"), prepared in place and turned back
// into the XM image that libopenmpt plays.
//
// Layout: a 2,940-byte header (signature, title, MFlags, counts, speed and
// tempo, order table, 32 panning bytes, then the pattern, sample and
// instrument offset tables of 256, 256 and 128 32-bit entries, offsets from
// the first byte, 0 = no block), then "USLP" pattern blocks (number, rows,
// XM packed rows, then any filling up to the block's size), "SMPL" blocks (62-byte header, then the data) and "INST"
// blocks (276 bytes: name, sample count, the rest of the XM instrument).
//
// prepareSong runs once: every non-zero table entry is resolved to the
// address of its block, and sample data stored as byte differences is turned
// back into samples. On a 64-bit host the addresses cannot live in the
// 32-bit fields, so they go into the parallel tables `patternBlocks`,
// `sampleBlocks`, `instrumentBlocks`; the fields keep their offsets. An entry
// whose block would not fit inside the module resolves to nullptr instead of
// an address outside it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

struct UslmSong {
  static constexpr size_t headerBytes = 2940;
  static constexpr size_t patternTable = 380, sampleTable = 1404, instrumentTable = 2428;
  static constexpr size_t sampleHeaderBytes = 62, instrumentBlockBytes = 276;
  static constexpr uint8_t flag16Bit = 0x04, flagLooped = 0x08, flagBidi = 0x10, flagDeltas = 0x20,
                           flagUnprepared = 0x80;

  // The module, copied into writable memory as the program's data was.
  explicit UslmSong(std::span<const uint8_t> image) : module(image.begin(), image.end()) {}

  void prepareSong();
  bool hasSignature() const;
  // The XM image of a prepared song.
  std::vector<uint8_t> rebuildXm() const;

  std::vector<uint8_t> module;
  std::array<uint8_t*, 256> patternBlocks{};
  std::array<uint8_t*, 256> sampleBlocks{};
  std::array<uint8_t*, 128> instrumentBlocks{};
  int preparations = 0;
};

}  // namespace orvane
