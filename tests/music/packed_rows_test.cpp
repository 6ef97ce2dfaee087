// The GUS container's masked rows against XM's packing, on a pattern of two
// rows and three channels small enough to write out by hand.
#include "music/packed_rows.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvane {
namespace {

// Row 0: C-4 with instrument 1 (flagged), nothing, a raw five-byte cell;
// row 1: nothing, effect F06 (flagged), nothing.
const std::vector<uint8_t> packed = {0x83, 0x31, 0x01, 0x80, 0x31, 0x02, 0x50,
                                     0x0C, 0x20, 0x80, 0x98, 0x0F, 0x06, 0x80};
const std::vector<uint8_t> masked = {0b101, 0x83, 0x31,  0x01, 0x31, 0x02, 0x50,
                                     0x0C,  0x20, 0b010, 0x98, 0x0F, 0x06};

TEST(PackedRows, MaskingDropsEmptyCellsAndUnmaskingBringsThemBack) {
  EXPECT_EQ(masked, maskRows(packed, 2, 3));
  EXPECT_EQ(packed, unmaskRows(masked, 2, 3));
}

TEST(PackedRows, BytesAfterTheLastRowAreNotRows) {
  std::vector<uint8_t> filled = masked;
  filled.resize(filled.size() + 20, 0);
  EXPECT_EQ(packed, unmaskRows(filled, 2, 3));
  std::vector<uint8_t> xmFilled = packed;
  xmFilled.resize(xmFilled.size() + 7, 0);
  EXPECT_EQ(packed.size(), packedCellsLength(xmFilled, 6));
}

TEST(PackedRows, CutShortDataLeavesTheMissingCellsEmpty) {
  // The raw cell of row 0 loses its last byte: it and all that follows are
  // gone, but the pattern keeps its six cells.
  const std::vector<uint8_t> cut(masked.begin(), masked.begin() + 8);
  EXPECT_EQ((std::vector<uint8_t>{0x83, 0x31, 0x01, 0x80, 0x80, 0x80, 0x80, 0x80}), unmaskRows(cut, 2, 3));
  EXPECT_EQ(4u, packedCellsLength(std::vector<uint8_t>(packed.begin(), packed.begin() + 8), 6));
  EXPECT_EQ(0u, packedCellBytes(std::vector<uint8_t>{0x9F, 1, 2}));
}

TEST(PackedRows, AnEmptyPatternStaysWithoutBytes) {
  EXPECT_TRUE(maskRows({}, 64, 8).empty());
  EXPECT_TRUE(unmaskRows({}, 64, 8).empty());
}

}  // namespace
}  // namespace orvane
