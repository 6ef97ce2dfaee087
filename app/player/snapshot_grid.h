// A coarse grid of snapshots as one file: made once by the build, from the
// program itself (its own snapshot run, packed harder), and handed to a
// player that has not yet made its own that far, so a seek anywhere soon
// after the start computes from the grid point before it instead of from the
// beginning.
//
// The file is little-endian: "OVSG", the layout's version, the build (0 the
// sound kit's, 1 the GUS player's), the frame rate, the count, the CRC-32 of
// the start-up's blocks of the program that made it (see startupBlocks) and
// the CRC-32 of all that follows the header, then each snapshot: its frame,
// its clock (retraces, the tick count's segment start, segment ticks and
// rate factor), the state's size unpacked and packed, and the packed bytes.
// The file's CRC finds damage anywhere without unpacking every snapshot, so
// the window can take a grid of a hundred and more while it opens.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/player/snapshot_store.h"
#include "show/build.h"

namespace orvane {

struct Show;

// The build's grids are made at the players' frame rate. The window's points
// are placed by cost (see frameCostUs): a point wherever the frames since the
// last would cost more than 55 ms natively, so that restoring one, computing
// on and starting the song again stay under a tenth of a second anywhere; its
// builders fill the show in parts of a second. The page's grid has a point
// every ten seconds (what a visitor downloads), the page's workers filling in.
constexpr uint32_t snapshotGridFps = 70;
constexpr uint64_t windowGridBudgetUs = 55000;
constexpr uint64_t windowGridFrames = 70;
constexpr uint64_t pageGridFrames = 700;

// What a grid must have been made from: the reader's own show.
struct GridIdentity {
  std::span<const uint8_t> firstState;  // its state at frame 0
  uint32_t startupDigest = 0;           // the CRC-32 of its start-up's blocks
};
// The identity of a show in its frame loop at frame 0.
uint32_t startupDigest(const Show& show);

std::vector<uint8_t> writeSnapshotGrid(const SnapshotStore& store, Build build, uint32_t startupDigest);

// Adds the grid's snapshots to `store`, keeping any the store has at the same
// frames, and returns how many it added. A grid is only taken whole: one of
// another build, frame rate, layout or start-up, damaged (its CRC), with a
// state of another size than the reader's, or whose frame 0 does not unpack
// to the reader's own state there, throws std::invalid_argument and adds
// nothing. The build's grid starts at frame 0; a part of one made by another
// instance of the program (the page's workers) need not. Such a part, made in
// the same page from a grid already checked and handed over in memory, may
// skip the CRC (`checkBytes` false). The snapshots copy their bytes, or,
// given the memory that holds `bytes` (`owner`), keep it and copy nothing.
size_t readSnapshotGrid(std::span<const uint8_t> bytes, Build build, SnapshotStore& store,
                        const GridIdentity& own, bool checkBytes = true,
                        std::shared_ptr<const void> owner = nullptr);

}  // namespace orvane
