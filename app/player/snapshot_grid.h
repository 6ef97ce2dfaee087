// A coarse grid of snapshots as one file: made once by the build, from the
// program itself (its own snapshot run, packed harder), and handed to a
// player that has not yet made its own that far, so a seek anywhere soon
// after the start computes from the grid point before it instead of from the
// beginning.
//
// The file is little-endian: "OVSG", the layout's version, the build (0 the
// sound kit's, 1 the GUS player's), the frame rate and the count, then each
// snapshot: its frame, its clock (retraces, the tick count's segment start,
// segment ticks and rate factor), the state's size unpacked and packed, and
// the packed bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/player/snapshot_store.h"
#include "show/build.h"

namespace orvane {

// The build's grids: a snapshot every ten seconds at the players' frame rate.
// The window's builder threads fill the show in parts of this length, each
// from its grid point.
constexpr uint32_t snapshotGridFps = 70;
constexpr uint64_t snapshotGridFrames = 700;

std::vector<uint8_t> writeSnapshotGrid(const SnapshotStore& store, Build build);

// Adds the grid's snapshots to `store`, keeping any the store has at the same
// frames, and returns how many it added. A grid is only taken whole: one of
// another build, frame rate or layout, with a state of another size than
// `firstState` (the reader's own state at frame 0), that does not unpack, or
// whose frame 0 differs from `firstState`, throws std::invalid_argument and
// adds nothing. The build's grid starts at frame 0; a part of one made by
// another instance of the program (the page's workers) need not. Such a part,
// made in the same page from a grid already checked, may skip the unpacking
// (`unpackEach` false), which costs the page's thread a few ms a snapshot.
size_t readSnapshotGrid(std::span<const uint8_t> bytes, Build build, SnapshotStore& store,
                        std::span<const uint8_t> firstState, bool unpackEach = true);

}  // namespace orvane
