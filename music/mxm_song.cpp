/*
 * Unpacks a masked song container in memory and writes it out again as an XM image. initialise has
 * to come first: it fills the work area and the two block tables that rebuildXm reads. Those
 * tables point into the song vector, so it must not be resized or replaced between the two calls.
 * Sample data passes through as plain PCM: initialise sums the stored differences, and
 * XmImageWriter forms new ones per sample.
 */
#include "music/mxm_song.h"

#include <cstring>

#include "music/packed_rows.h"
#include "music/xm_image.h"

namespace orvane {

int MxmSong::initialise() {
  workArea.fill(0);
  if (song.size() < headerBytes || std::memcmp(song.data(), "MXM\0", 4) != 0) return 0;
  std::memcpy(workArea.data(), song.data(), headerBytes);
  for (size_t i = 0; i < 384; ++i) {
    const uint32_t offset = readLe32(workArea.data() + instrumentTable + 4 * i);
    uint8_t* address = offset != 0 && offset < song.size() ? song.data() + offset : nullptr;
    if (i < 128)
      instrumentBlocks[i] = address;
    else
      patternBlocks[i - 128] = address;
  }
  // The sums replace the bytes in song, but the flag is cleared just in the work area, so
  // initialise must run once per song: a second run would copy the flag back and sum again.
  if (workArea[26] & flagDeltas) {
    workArea[26] &= static_cast<uint8_t>(~flagDeltas);
    const uint32_t offset = readLe32(workArea.data() + 28);
    const uint32_t bytes8 = readLe32(workArea.data() + 32), samples16 = readLe32(workArea.data() + 36);
    if (offset <= song.size() && (song.size() - offset) / 1 >= bytes8 &&
        (song.size() - offset - bytes8) / 2 >= samples16) {
      uint8_t* p = song.data() + offset;
      uint8_t previous8 = 0;
      // Stored 10, 5, 251 becomes 10, 15, 10, because 15 + 251 = 266 wraps to 10.
      for (uint32_t k = 0; k < bytes8; ++k) previous8 = p[k] = static_cast<uint8_t>(p[k] + previous8);
      p += bytes8;
      uint16_t previous16 = 0;
      for (uint32_t k = 0; k < samples16; ++k) {
        previous16 = static_cast<uint16_t>(readLe16(p + 2 * k) + previous16);
        writeLe16(p + 2 * k, previous16);
      }
    }
  }
  return 1;
}

std::vector<uint8_t> MxmSong::rebuildXm() const {
  const uint8_t* h = workArea.data();
  const uint8_t* names = song.data() + headerBytes;
  const bool hasNames = song.size() >= headerBytes + 40;
  auto trimmed = [&](size_t at) {
    size_t n = 20;
    while (n > 0 && (names[at + n - 1] == ' ' || names[at + n - 1] == 0)) --n;
    return std::span<const uint8_t>(names + at, n);
  };
  const uint32_t patterns = readLe32(h + 16), instruments = readLe32(h + 20);
  XmImageWriter w;
  w.header({hasNames ? trimmed(0) : std::span<const uint8_t>(),
            hasNames ? trimmed(20) : std::span<const uint8_t>(), static_cast<uint16_t>(readLe32(h + 4)),
            static_cast<uint16_t>(readLe32(h + 8)), static_cast<uint16_t>(readLe32(h + 12)),
            static_cast<uint16_t>(patterns), static_cast<uint16_t>(instruments),
            static_cast<uint16_t>(h[26] & 1), h[24], h[25], std::span<const uint8_t, 256>(h + 80, 256)});
  const uint8_t* end = song.data() + song.size();
  for (size_t p = 0; p < patterns && p < 256; ++p) {
    const uint8_t* block = patternBlocks[p];
    // The size field at byte 7 leaves out the 9-byte header, so a size of 100 needs 109 bytes. A
    // block that fails becomes an empty 64-row pattern, which keeps later patterns at the numbers
    // the order table uses.
    if (!block || end - block < 9 || static_cast<size_t>(end - block) < 9u + readLe16(block + 7)) {
      w.u32(9), w.u8(0), w.u16(64), w.u16(0);
      continue;
    }
    const uint32_t rows = readLe16(block + 5);
    const std::vector<uint8_t> packed = unmaskRows({block + 9, readLe16(block + 7)}, rows, readLe32(h + 12));
    w.u32(9), w.u8(0), w.u16(rows), w.u16(static_cast<uint32_t>(packed.size()));
    w.bytes(packed);
  }
  // The sample headers give lengths but no offsets, so two cursors walk the 8-bit and the 16-bit
  // area in instrument order.
  const uint32_t dataOffset = readLe32(h + 28), bytes8 = readLe32(h + 32);
  const uint8_t* data8 = dataOffset <= song.size() ? song.data() + dataOffset : end;
  const uint8_t* data16 = static_cast<size_t>(end - data8) >= bytes8 ? data8 + bytes8 : end;
  for (size_t i = 0; i < instruments && i < 128; ++i) {
    const uint8_t* block = instrumentBlocks[i];
    if (!block || end - block < 29) {
      w.u32(29);
      for (int k = 0; k < 25; ++k) w.u8(0);
      continue;
    }
    const uint32_t size = readLe32(block), count = readLe16(block + 27);
    if (static_cast<size_t>(end - block) < size + 40 * count) {
      w.u32(29);
      for (int k = 0; k < 25; ++k) w.u8(0);
      continue;
    }
    w.bytes({block, size + 40 * count});
    for (uint32_t s = 0; s < count; ++s) {
      const uint8_t* header = block + size + 40 * s;
      const uint32_t length = readLe32(header);
      const bool sixteen = header[14] & 0x10;
      // A reference, so that the advance below moves the cursor of the area the data came from.
      const uint8_t*& cursor = sixteen ? data16 : data8;
      const size_t available = static_cast<size_t>(end - cursor);
      const size_t take = length < available ? length : available;
      std::vector<uint8_t> pcm(cursor, cursor + take);
      // The header already written promises length bytes, so data that ends early is filled up
      // with zeros.
      pcm.resize(length, 0);
      w.sampleData(pcm, sixteen);
      cursor += take;
    }
  }
  return w.take();
}

}  // namespace orvane
