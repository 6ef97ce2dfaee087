// Where the window finds its build's grid (orvane-grid.bin,
// orvane-gus-grid.bin, made by the build): beside the program first (a build
// folder: build/release/orvane reads build/release/orvane-grid.bin), then in
// the installed data folder, found from the program's own place (an install
// moved to another prefix) and then as configured.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/player/snapshot_grid.h"
#include "app/player/snapshot_store.h"
#include "show/build.h"

namespace orvane {

// The places to look, in order, for a program in `programDir`.
std::vector<std::filesystem::path> snapshotGridPlaces(Build build, const std::filesystem::path& programDir);

// The folder of the running program; empty where it cannot be told.
std::filesystem::path programDirectory();

struct SnapshotGridLoad {
  std::filesystem::path path;  // the file read; empty when there was none
  size_t added = 0;            // snapshots added to the store
  std::string refused;         // why the file was not taken; empty when it was
};

// The first of `places` that exists, read whole (by a thread of its own
// while the show starts up: the window's grid is some 60 MB).
struct SnapshotGridFile {
  std::filesystem::path path;              // empty when there was none
  std::shared_ptr<const uint8_t[]> bytes;  // null when there was none or it could not be read
  size_t size = 0;
  std::string error;  // why it could not be read
};
SnapshotGridFile readSnapshotGridFile(std::span<const std::filesystem::path> places);
// Its snapshots into `store` (see readSnapshotGrid), sharing its bytes.
SnapshotGridLoad takeSnapshotGrid(const SnapshotGridFile& file, Build build, SnapshotStore& store,
                                  const GridIdentity& own);

// Both: reads the first of `places` that exists into `store` (see readSnapshotGrid;
// `own` is the show's own identity at frame 0). A file that cannot be
// read or is refused adds nothing.
SnapshotGridLoad loadSnapshotGrid(std::span<const std::filesystem::path> places, Build build,
                                  SnapshotStore& store, const GridIdentity& own);

}  // namespace orvane
