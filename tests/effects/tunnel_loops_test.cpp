// The tunnel's vector loops against their plain twins, on the real tables and
// whole frames.
#include "effects/tunnel_loops.h"

#include <gtest/gtest.h>

#include <vector>

#include "effects/tunnel.h"
#include "frame/buffers.h"
#include "tests/effects/built_tables.h"
#include "tests/support/random_fill.h"

#if defined(__SSE2__)

namespace orvane {
namespace {

using test_tables::builtTables;
using testing_support::fillRandom;

// One setup handed to both loops; windowX and windowY, the table position shown at the middle of
// the screen, are used only when window is set.
struct RowsCase {
  const char* what;
  bool window;  // tunnelTable rows (stride 960) instead of tunnelPlanes
  int32_t windowX, windowY;
  uint8_t rowShift, columnShift;
  uint32_t limit;
  bool blend;
};

class TunnelRowsLoops : public ::testing::TestWithParam<RowsCase> {};

TEST_P(TunnelRowsLoops, VectorLoopDrawsThePlainFrame) {
  const RowsCase& c = GetParam();
  const Buffers& b = builtTables().buffers;
  std::vector<Pixel565> page(texturePagePixels);
  fillRandom(page.data(), page.size(), 1);
  TunnelRows rows{};
  if (c.window) {
    // Steps from the window's centre to its top left corner. Centre 800, 300 gives row 200, column
    // 640, so the 320x200 window ends at row 399 and column 959, the table's last.
    const uint8_t* depth = b.tunnelTable + (c.windowY - 100) * 960 + (c.windowX - 160);
    // The table stores depth, angle and shade as three planes in a row, but the angle goes first
    // here.
    rows = {depth + Tunnel::tableBytes,
            depth,
            depth + 2 * Tunnel::tableBytes,
            Tunnel::tableWidth,
            c.rowShift,
            c.columnShift,
            page.data(),
            c.limit};
  } else {
    const uint8_t* planes = b.tunnelPlanes;
    rows = {planes + Tunnel::planeBytes,
            planes,
            planes + 2 * Tunnel::planeBytes,
            Tunnel::planeWidth,
            c.rowShift,
            c.columnShift,
            page.data(),
            c.limit};
  }
  std::vector<Pixel565> plain(framePixels), vector(framePixels);
  fillRandom(plain.data(), plain.size(), 2);
  // Both loops start from the same random frame, since blending reads what is already there and a
  // pixel that only one loop writes should stand out.
  vector = plain;
  renderTunnelRows(rows, c.blend, plain.data());
  renderTunnelRowsSse2(rows, c.blend, vector.data());
  ASSERT_EQ(plain, vector);
}

// Limits 0 (nothing darkened), the scenes' 30 and 70, the largest the scenes
// may set and 255 (every shade of the small set darkened, k up to 127).
INSTANTIATE_TEST_SUITE_P(Cases, TunnelRowsLoops,
                         ::testing::Values(RowsCase{"planes limit 0", false, 0, 0, 0, 0, 0, false},
                                           RowsCase{"planes limit 70", false, 0, 0, 200, 17, 70, false},
                                           RowsCase{"planes limit 255", false, 0, 0, 255, 255, 255, false},
                                           RowsCase{"window centre", true, 480, 200, 3, 250, 30, false},
                                           RowsCase{"window top left", true, 160, 100, 128, 1, 127, false},
                                           RowsCase{"window bottom right", true, 800, 300, 77, 99, 70, true},
                                           RowsCase{"window blended", true, 330, 150, 9, 201, 255, true}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, hence the replaced spaces.
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

// Centres at the ends of their paths' ranges (the table's edge columns 192
// and 767, rows 0 and 399) and in between, with two and with three centres.
TEST(TunnelMergeLoops, VectorMergeBuildsThePlainMap) {
  const uint8_t* table = builtTables().buffers.tunnelTable;
  // An offset x, y puts the window's left edge at table column 320 - x and its top at row 100 - y.
  // So x -128 reads columns 448 to 767 and x 128 starts at 192, while y 100 starts at row 0 and y
  // -100 ends at row 399.
  const CentreOffset sets[][3] = {{{-128, -100}, {128, 100}, {0, 0}},
                                  {{128, 100}, {-128, -100}, {128, -100}},
                                  {{37, -5}, {-90, 61}, {-128, 100}}};
  for (const auto& centres : sets) {
    // A count of 2 passes the same array but covers just its first two centres.
    for (const size_t count : {size_t{2}, size_t{3}}) {
      std::vector<uint8_t> plain(3 * Tunnel::planeBytes), vector(3 * Tunnel::planeBytes);
      // Random starting bytes make a byte that only one merge writes show up as a difference.
      fillRandom(plain.data(), plain.size(), 3);
      vector = plain;
      mergeTunnelMap(table, centres, count, plain.data());
      mergeTunnelMapSse2(table, centres, count, vector.data());
      ASSERT_EQ(plain, vector) << count << " centres from " << centres[0].x << "," << centres[0].y;
    }
  }
}

}  // namespace
}  // namespace orvane

#endif
