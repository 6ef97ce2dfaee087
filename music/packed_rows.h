// Pattern rows as the song containers carry them. XM packs a pattern as
// rows x channels cells, each either a flag byte with bit 7 set followed by
// the fields its bits name, or five raw bytes; an empty cell is the lone
// flag byte 0x80. The GUS player's container drops those empty cells:
// each row starts with one mask byte per eight channels (bit c of byte c / 8
// set: channel c has a cell), followed by the XM bytes of exactly those
// cells, so a masked pattern turns back into XM's packing byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

// The bytes of the XM cell that `at` begins with; 0 when it is cut short.
size_t packedCellBytes(std::span<const uint8_t> at);

// The bytes that the first `cells` XM cells take; where the data ends
// first, what there is.
size_t packedCellsLength(std::span<const uint8_t> packed, size_t cells);

std::vector<uint8_t> maskRows(std::span<const uint8_t> packed, size_t rows, size_t channels);

// XM packing of a masked pattern; cells the data no longer holds are empty.
// Bytes after the last row are not read.
std::vector<uint8_t> unmaskRows(std::span<const uint8_t> masked, size_t rows, size_t channels);

}  // namespace orvane
