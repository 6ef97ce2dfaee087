/*
 * Undoes the sound kit's module format in memory and writes the song as an XM image. prepareSong
 * turns table offsets into pointers and decodes the samples inside the module; rebuildXm follows
 * those pointers, so it must come second. They refer to the module vector's own storage, which
 * must not be resized or replaced afterwards. rebuildXm reads the header at fixed offsets and so
 * needs a module of at least headerBytes.
 */
#include "music/uslm_song.h"

#include <cstring>

#include "music/packed_rows.h"
#include "music/xm_image.h"
#include "music/xm_names.h"

namespace orvane {

namespace {
uint8_t* resolve(std::vector<uint8_t>& module, size_t field, size_t minimumBlock) {
  const uint32_t offset = readLe32(module.data() + field);
  if (offset == 0) return nullptr;
  // The first test keeps the unsigned subtraction in the second from wrapping.
  if (offset > module.size() || module.size() - offset < minimumBlock) return nullptr;
  return module.data() + offset;
}
}  // namespace

void UslmSong::prepareSong() {
  ++preparations;
  if (module.size() < headerBytes) return;
  for (size_t i = 0; i < 256; ++i) patternBlocks[i] = resolve(module, patternTable + 4 * i, 12);
  for (size_t i = 0; i < 256; ++i) sampleBlocks[i] = resolve(module, sampleTable + 4 * i, sampleHeaderBytes);
  for (size_t i = 0; i < 128; ++i)
    instrumentBlocks[i] = resolve(module, instrumentTable + 4 * i, instrumentBlockBytes);

  const uint32_t samples = readLe16(module.data() + 54);
  for (uint32_t i = 0; i < samples && i < 256; ++i) {
    uint8_t* block = sampleBlocks[i];
    if (!block || !(block[52] & flagUnprepared)) continue;
    // Clearing the mark keeps a second call, or a second table entry for the same block, from
    // summing the data twice.
    block[52] &= static_cast<uint8_t>(~flagUnprepared);
    const uint32_t offset = readLe32(block + 58), length = readLe32(block + 40);
    if (offset <= module.size() && module.size() - offset >= length) {
      uint8_t* data = module.data() + offset;
      uint8_t previous = 0;
      // The sums run byte by byte for 16-bit samples too. Stored 7, 1, 255 becomes 7, 8, 7.
      for (uint32_t k = 0; k < length; ++k) previous = data[k] = static_cast<uint8_t>(data[k] + previous);
    }
    block[52] &= static_cast<uint8_t>(~flagDeltas);
  }
}

bool UslmSong::hasSignature() const {
  return module.size() >= 4 && std::memcmp(module.data(), "USLM", 4) == 0;
}

std::vector<uint8_t> UslmSong::rebuildXm() const {
  const uint8_t* h = module.data();
  const uint16_t patterns = static_cast<uint16_t>(readLe16(h + 50));
  const uint16_t instruments = static_cast<uint16_t>(readLe16(h + 56));
  size_t titleLength = 0;
  while (titleLength < 20 && h[8 + titleLength] != 0) ++titleLength;

  XmImageWriter w;
  w.header({{h + 8, titleLength},
            {reinterpret_cast<const uint8_t*>(xmTrackerName), sizeof xmTrackerName - 1},
            static_cast<uint16_t>(readLe16(h + 48)),
            static_cast<uint16_t>(readLe16(h + 52)),
            static_cast<uint16_t>(readLe16(h + 46)),
            patterns,
            instruments,
            static_cast<uint16_t>(readLe16(h + 40) & 1),
            h[58],
            h[59],
            std::span<const uint8_t, 256>(h + 60, 256)});
  for (size_t p = 0; p < patterns && p < 256; ++p) {
    const uint8_t* block = patternBlocks[p];
    const uint32_t size = block ? readLe32(block + 4) : 12;
    // The block's size includes its own 12-byte header; a smaller value would make size - 12 wrap
    // below.
    const bool fits = block && size >= 12 && static_cast<size_t>(block - h) + size <= module.size();
    // The rows end after rows x channels cells; the rest of the block is
    // filling.
    const uint32_t packed =
        fits ? static_cast<uint32_t>(packedCellsLength({block + 12, size - 12},
                                                       size_t{readLe16(block + 10)} * readLe16(h + 46)))
             : 0;
    w.u32(9);
    w.u8(0);
    w.u16(block ? readLe16(block + 10) : 64);
    w.u16(packed);
    if (packed) w.bytes({block + 12, packed});
  }
  // Instruments hold a sample count but no sample numbers, so they take the sample table's entries
  // in order: if the first has 2 samples, the second starts at entry 2.
  size_t nextSample = 0;
  for (size_t i = 0; i < instruments && i < 128; ++i) {
    const uint8_t* block = instrumentBlocks[i];
    if (!block) {
      w.u32(29);
      for (int k = 0; k < 25; ++k) w.u8(0);
      continue;
    }
    const uint32_t count = readLe16(block + 40);
    // 4 + 22 + 1 + 2 + 234 = 263 bytes, this size field included and the sample headers left out.
    w.u32(263);
    w.bytes({block + 8, 22});
    w.u8(0);
    w.u16(count);
    w.bytes({block + 42, 234});
    std::vector<std::span<const uint8_t>> data;
    for (uint32_t s = 0; s < count; ++s) {
      const uint8_t* smp = nextSample < 256 ? sampleBlocks[nextSample++] : nullptr;
      // Forty zero bytes make a sample header of length 0, and the empty span keeps data in step
      // with the headers.
      if (!smp) {
        for (int k = 0; k < 40; ++k) w.u8(0);
        data.emplace_back();
        continue;
      }
      const uint8_t flags = smp[52];
      const uint32_t length = readLe32(smp + 40), loopStart = readLe32(smp + 44),
                     loopEnd = readLe32(smp + 48);
      const uint32_t offset = readLe32(smp + 58);
      const bool fits = offset <= module.size() && module.size() - offset >= length;
      w.u32(fits ? length : 0);
      w.u32(loopStart);
      // XM stores a loop's length, not its end: a loop from 100 to 500 is written as 400.
      w.u32(loopEnd - loopStart);
      w.u8(smp[53]);
      w.u8(smp[56]);  // fine tune: the low byte of the 16-bit field
      // The bidirectional flag counts just on a looped sample: 1 is a forward loop, 2 a ping-pong
      // loop, and 0x10 marks 16-bit data.
      w.u8(((flags & flagLooped) ? ((flags & flagBidi) ? 2 : 1) : 0) | ((flags & flag16Bit) ? 0x10 : 0));
      w.u8(smp[54]);
      w.u8(smp[55]);
      w.u8(0);
      w.bytes({smp + 8, 22});
      data.push_back(fits ? std::span<const uint8_t>(module.data() + offset, length)
                          : std::span<const uint8_t>());
    }
    // XM puts an instrument's sample data after its whole run of sample headers, hence a second
    // loop.
    for (uint32_t s = 0; s < count; ++s) {
      const uint8_t* smp = sampleBlocks[nextSample - count + s];
      w.sampleData(data[s], smp && (smp[52] & flag16Bit));
    }
  }
  return w.take();
}

}  // namespace orvane
