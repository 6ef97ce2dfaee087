// Makes a build's coarse snapshot grid at build time, with the player's own
// code: natively for the window (orvane-grid), as WebAssembly under node for
// the page (orvane-grid-node.js). The show is played unseen on the virtual
// clock, a snapshot every ten seconds packed at libdeflate's best. A seek
// soon after the player opens computes from the grid point before its
// target, at most ten seconds of the show, instead of from the start.
// Usage: orvane-grid orvane|orvane-gus FILE
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/formats/output_file.h"
#include "app/player/snapshot_builder.h"
#include "app/player/snapshot_grid.h"
#include "music/gus/gus_binding.h"
#include "music/kit/sound_kit_binding.h"

namespace {

// 17 snapshots of about 0.33 MB each for the whole show.
constexpr int gridPackLevel = 12;

}  // namespace

int main(int argc, char** argv) {
  using namespace orvane;
  if (argc != 3 || (std::strcmp(argv[1], "orvane") != 0 && std::strcmp(argv[1], "orvane-gus") != 0)) {
    std::fprintf(stderr, "usage: orvane-grid orvane|orvane-gus FILE\n");
    return 2;
  }
  const bool gus = std::strcmp(argv[1], "orvane-gus") == 0;
  const Build build = gus ? Build::gus : Build::soundKit;
  try {
    // The state holds nothing of the card (the GUS build doubles the timer
    // with any), so one grid serves every card of a build.
    SnapshotStore store(snapshotGridFps, gridPackLevel);
    {
      SnapshotBuilder builder(build, gus ? makeGusBinding : makeSoundKitBinding, {}, store,
                              snapshotGridFrames);
      while (builder.advance(snapshotGridFrames)) {
      }
    }
    const std::vector<uint8_t> bytes = writeSnapshotGrid(store, build);
    OutputFile file;
    if (!file.create(argv[2]) || !file.write(bytes) || !file.commit()) {
      std::fprintf(stderr, "orvane-grid: %s\n", file.error().c_str());
      return 1;
    }
    std::printf("%s: %zu snapshots, %zu bytes\n", argv[2], store.count(), bytes.size());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orvane-grid: %s\n", error.what());
    return 1;
  }
  return 0;
}
