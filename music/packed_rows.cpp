/*
 * Measures XM pattern cells and converts patterns between XM packing and the masked form.
 * packedCellBytes alone knows how long a cell is; the other functions step from cell to cell with
 * it and take its 0 as the end of the data. maskRows and unmaskRows must agree on the mask's size
 * and bit order, or the cells would land in other channels.
 */
#include "music/packed_rows.h"

namespace orvane {

size_t packedCellBytes(std::span<const uint8_t> at) {
  if (at.empty()) return 0;
  size_t n = 5;
  // 0x83 has bits 0 and 1 set below the flag, so the cell takes 1 + 2 = 3 bytes.
  if (at[0] & 0x80) {
    n = 1;
    for (int bit = 0; bit < 5; ++bit) n += (at[0] >> bit) & 1;
  }
  return n <= at.size() ? n : 0;
}

size_t packedCellsLength(std::span<const uint8_t> packed, size_t cells) {
  size_t at = 0;
  for (size_t c = 0; c < cells; ++c) {
    const size_t n = packedCellBytes(packed.subspan(at));
    if (n == 0) break;
    at += n;
  }
  return at;
}

std::vector<uint8_t> maskRows(std::span<const uint8_t> packed, size_t rows, size_t channels) {
  std::vector<uint8_t> out;
  // XM's own empty pattern, with no packed bytes at all, stays empty.
  if (packed.empty()) return out;
  const size_t maskBytes = (channels + 7) / 8;
  size_t at = 0;
  for (size_t r = 0; r < rows; ++r) {
    // Kept as an index because the inserts below can reallocate out.
    const size_t mask = out.size();
    out.resize(mask + maskBytes, 0);
    for (size_t ch = 0; ch < channels; ++ch) {
      const size_t n = packedCellBytes(packed.subspan(at));
      if (n == 0) return out;
      if (!(n == 1 && packed[at] == 0x80)) {
        out[mask + ch / 8] |= static_cast<uint8_t>(1u << (ch % 8));
        out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                   packed.begin() + static_cast<std::ptrdiff_t>(at + n));
      }
      at += n;
    }
  }
  return out;
}

std::vector<uint8_t> unmaskRows(std::span<const uint8_t> masked, size_t rows, size_t channels) {
  std::vector<uint8_t> out;
  if (masked.empty()) return out;
  const size_t maskBytes = (channels + 7) / 8;
  size_t at = 0;
  for (size_t r = 0; r < rows; ++r) {
    // Once no whole mask is left, the position stays put and the remaining cells come out as 0x80,
    // so the pattern keeps its rows x channels cells.
    const bool hasMask = masked.size() - at >= maskBytes;
    const size_t mask = at;
    if (hasMask) at += maskBytes;
    for (size_t ch = 0; ch < channels; ++ch) {
      const bool cell = hasMask && (masked[mask + ch / 8] >> (ch % 8)) & 1;
      const size_t n = cell ? packedCellBytes(masked.subspan(at)) : 0;
      if (n == 0) {
        out.push_back(0x80);
        continue;
      }
      out.insert(out.end(), masked.begin() + static_cast<std::ptrdiff_t>(at),
                 masked.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
    }
  }
  return out;
}

}  // namespace orvane
