// Makes a build's snapshot grid at build time, with the player's own code:
// natively for the window (orvane-grid), as WebAssembly under node for the
// page (orvane-grid-node.js). The show is played unseen on the virtual clock,
// a snapshot every SPACING frames, or, given as a budget (55ms), wherever the
// frames since the last would cost more than that (see frameCostUs), packed
// at libdeflate's LEVEL (1 to 12). A seek soon after the player opens
// computes from the grid point before its target instead of from the start.
// Given WITHOUT, the frames it divides are left out: the points a coarser
// grid has, so a finer one can follow it as a second download (placed by
// cost, it is placed as if it had them, counting afresh at each). Given
// PIECES, it is written as that many files, FILE's name with -1, -2, ...
// before its extension, each a grid of its own: the page fetches them one
// after the other and takes each as it comes, so the first halves every
// span long before the last is in. The points are dealt out so that each
// piece halves the spans the ones before it left (with four: every fourth
// point, the ones between those, then the rest).
// Usage: orvane-grid orvane|orvane-gus FILE SPACING LEVEL [WITHOUT [PIECES]]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "app/formats/output_file.h"
#include "app/player/snapshot_builder.h"
#include "app/player/snapshot_grid.h"
#include "music/gus/gus_binding.h"
#include "music/kit/sound_kit_binding.h"

namespace {

// FILE's name with -K before its extension (the last dot of its last part).
std::string pieceName(const std::string& file, size_t k) {
  const size_t slash = file.find_last_of('/');
  const size_t dot = file.find_last_of('.');
  const size_t at =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? file.size() : dot;
  return file.substr(0, at) + "-" + std::to_string(k) + file.substr(at);
}

// The store's snapshots dealt into `pieces` stores so that each piece, taken
// after the ones before it, halves the spans they leave: the k-th point goes
// to the piece of its position's bit-reversed rank (with four pieces: points
// 0, 4, 8, ... to the first, 2, 6, ... to the second, the odd ones to the
// third and fourth); a count that is no power of two deals the rest round.
std::deque<orvane::SnapshotStore> dealSnapshots(const orvane::SnapshotStore& store, size_t pieces,
                                                int level) {
  size_t bits = 0;
  while ((size_t{1} << bits) < pieces) ++bits;
  std::deque<orvane::SnapshotStore> parts;
  for (size_t k = 0; k < pieces; ++k) parts.emplace_back(store.fps(), level);
  const auto snapshots = store.all();
  for (size_t i = 0; i < snapshots.size(); ++i) {
    size_t residue = i % (size_t{1} << bits);
    size_t reversed = 0;
    for (size_t b = 0; b < bits; ++b) reversed |= ((residue >> b) & 1) << (bits - 1 - b);
    parts[reversed % pieces].add(snapshots[i]);
  }
  return parts;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvane;
  const auto number = [](const char* text, long low, long high) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && value >= low && value <= high ? value : 0L;
  };
  const bool sized = argc >= 5 && argc <= 7;
  const std::string spacing = sized ? argv[3] : "";
  const bool byCost = spacing.size() > 2 && spacing.ends_with("ms");
  const long budgetMs = byCost ? number(spacing.substr(0, spacing.size() - 2).c_str(), 1, 100000) : 0;
  const long frames = sized && !byCost ? number(argv[3], 1, 100000) : budgetMs;
  const long level = sized ? number(argv[4], 1, 12) : 0;
  const long without = argc >= 6 ? number(argv[5], 1, 100000) : -1;
  const long pieces = argc == 7 ? number(argv[6], 1, 64) : 1;
  if (!sized || (std::strcmp(argv[1], "orvane") != 0 && std::strcmp(argv[1], "orvane-gus") != 0) ||
      frames == 0 || level == 0 || without == 0 || pieces == 0) {
    std::fprintf(stderr, "usage: orvane-grid orvane|orvane-gus FILE SPACING LEVEL [WITHOUT [PIECES]]\n");
    return 2;
  }
  const bool gus = std::strcmp(argv[1], "orvane-gus") == 0;
  const Build build = gus ? Build::gus : Build::soundKit;
  try {
    // The state holds nothing of the card (the GUS build doubles the timer
    // with any), so one grid serves every card of a build.
    SnapshotStore store(snapshotGridFps, static_cast<int>(level));
    uint32_t digest = 0;
    {
      SnapshotBuilder builder(build, gus ? makeGusBinding : makeSoundKitBinding, {}, store,
                              static_cast<uint64_t>(frames));
      // A finer grid by cost keeps the coarser one's points, so that its
      // spans, not only its own, stay within the budget.
      if (byCost) builder.setCostBudget(static_cast<uint64_t>(budgetMs) * 1000, without > 0 ? without : 0);
      builder.startUp();
      digest = builder.startupDigest();
      while (builder.advance(1000)) {
      }
    }
    if (without > 0) {
      for (const auto& snapshot : store.all()) {
        if (snapshot->frame % static_cast<uint64_t>(without) == 0) store.remove(snapshot->frame);
      }
    }
    const std::deque<SnapshotStore> parts =
        dealSnapshots(store, static_cast<size_t>(pieces), static_cast<int>(level));
    for (size_t k = 0; k < parts.size(); ++k) {
      const std::string name = pieces == 1 ? std::string(argv[2]) : pieceName(argv[2], k + 1);
      const std::vector<uint8_t> bytes = writeSnapshotGrid(parts[k], build, digest);
      OutputFile file;
      if (!file.create(name) || !file.write(bytes) || !file.commit()) {
        std::fprintf(stderr, "orvane-grid: %s\n", file.error().c_str());
        return 1;
      }
      std::printf("%s: %zu snapshots, %zu bytes\n", name.c_str(), parts[k].count(), bytes.size());
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orvane-grid: %s\n", error.what());
    return 1;
  }
  return 0;
}
