// The build's coarse grid of snapshots: written and read back it is the same
// snapshots; a grid of another build, rate, layout or program, or damaged
// anywhere, is refused whole; and a builder that goes on from a grid point
// makes exactly the snapshots of a run from the start.
#include "app/player/snapshot_grid.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/player/snapshot_builder.h"
#include "base/little_endian.h"
#include "music/gus/gus_binding.h"
#include "music/kit/sound_kit_binding.h"

namespace orvane {
namespace {

std::vector<uint8_t> stateAt(const SnapshotStore& store, uint64_t frame) {
  const auto snapshot = store.atOrBefore(frame);
  if (!snapshot || snapshot->frame != frame) return {};
  return SnapshotStore::unpack(*snapshot);
}

// The first `frames` frames of the sound kit's show, a snapshot every `grid`.
struct Run {
  Run(uint64_t grid, uint64_t frames, int level = 1) : store(70, level) {
    SnapshotBuilder builder(Build::soundKit, makeSoundKitBinding, {}, store, grid);
    builder.advance(frames);
  }
  SnapshotStore store;
};

const Run& coarse() {
  static const Run run(700, 2101);
  return run;
}

TEST(SnapshotGrid, ReadsBackTheSnapshotsItWrote) {
  const SnapshotStore& grid = coarse().store;
  ASSERT_EQ(grid.count(), 4u);
  const std::vector<uint8_t> file = writeSnapshotGrid(grid, Build::soundKit);
  const std::vector<uint8_t> first = stateAt(grid, 0);
  SnapshotStore read(70);
  EXPECT_EQ(readSnapshotGrid(file, Build::soundKit, read, first), 4u);
  const auto written = grid.all();
  const auto back = read.all();
  ASSERT_EQ(back.size(), written.size());
  for (size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i]->frame, written[i]->frame);
    EXPECT_EQ(back[i]->clock, written[i]->clock);
    EXPECT_EQ(back[i]->packed, written[i]->packed);
    EXPECT_EQ(back[i]->stateBytes, written[i]->stateBytes);
  }
  // A part made from a grid already checked, taken without unpacking each.
  SnapshotStore unchecked(70);
  EXPECT_EQ(readSnapshotGrid(file, Build::soundKit, unchecked, first, false), 4u);
  EXPECT_EQ(unchecked.packedBytes(), grid.packedBytes());
  // Its frame 0, if it has one, is still compared.
  std::vector<uint8_t> otherStart = first;
  otherStart[100] ^= 1;
  EXPECT_THROW(readSnapshotGrid(file, Build::soundKit, unchecked, otherStart, false), std::invalid_argument);
  // A store that has its own snapshot at a grid frame keeps it.
  SnapshotStore own(70);
  own.add(700, {700, {}}, std::vector<uint8_t>(first.size(), 0));
  EXPECT_EQ(readSnapshotGrid(file, Build::soundKit, own, first), 3u);
  EXPECT_EQ(stateAt(own, 700), std::vector<uint8_t>(first.size(), 0));
}

TEST(SnapshotGrid, RefusesAGridItCannotUseWhole) {
  const SnapshotStore& grid = coarse().store;
  const std::vector<uint8_t> file = writeSnapshotGrid(grid, Build::soundKit);
  const std::vector<uint8_t> first = stateAt(grid, 0);
  std::vector<uint8_t> otherStart = first;
  otherStart[otherStart.size() - 1] ^= 1;
  const std::vector<uint8_t> shorter(first.begin(), first.end() - 1);
  const size_t secondRecord = 20 + 44 + grid.atOrBefore(0)->packed.size();
  struct Case {
    std::string what;
    std::function<void(std::vector<uint8_t>&)> damage;
    Build build = Build::soundKit;
    uint32_t fps = 70;
    const std::vector<uint8_t>* start = nullptr;  // the reader's own start-up when null
  };
  const auto none = [](std::vector<uint8_t>&) {};
  const std::vector<Case> cases{
      {"another magic", [](auto& f) { f[0] = 'X'; }},
      {"another version", [](auto& f) { writeLe32(f.data() + 4, 2); }},
      {"the other build", none, Build::gus},
      {"another frame rate", none, Build::soundKit, 60},
      {"another program's start-up", none, Build::soundKit, 70, &otherStart},
      {"a state of another size", none, Build::soundKit, 70, &shorter},
      {"a count beyond the file", [](auto& f) { writeLe32(f.data() + 16, 1000000); }},
      {"cut short in a record", [](auto& f) { f.resize(f.size() - 10); }},
      {"cut after the header", [](auto& f) { f.resize(20); }},
      {"bytes after the last", [](auto& f) { f.push_back(0); }},
      {"a frame that is not its clock's", [&](auto& f) { writeLe32(f.data() + secondRecord, 701); }},
      {"frames not rising",
       [&](auto& f) {
         writeLe32(f.data() + secondRecord, 0);
         writeLe32(f.data() + secondRecord + 8, 0);
       }},
      {"packed bytes damaged",
       [&](auto& f) {
         for (size_t k = 0; k < 64; ++k) f[secondRecord + 44 + 100 + k] ^= 0x5A;
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = file;
    c.damage(damaged);
    SnapshotStore store(c.fps);
    EXPECT_THROW(readSnapshotGrid(damaged, c.build, store, c.start ? *c.start : first), std::invalid_argument)
        << c.what;
    EXPECT_EQ(store.count(), 0u) << c.what;
  }
}

TEST(SnapshotGrid, ABuilderGoingOnFromAGridPointMakesTheSnapshotsOfTheRunFromTheStart) {
  // Both builds: the GUS player's doubled timer comes with the clock.
  struct BuildCase {
    Build build;
    MusicFactory makeMusic;
  };
  for (const BuildCase& c :
       {BuildCase{Build::soundKit, makeSoundKitBinding}, BuildCase{Build::gus, makeGusBinding}}) {
    SnapshotStore straight(70);
    SnapshotStore grid(70);
    {
      SnapshotBuilder builder(c.build, c.makeMusic, {}, straight, 70);
      builder.advance(1541);
      SnapshotBuilder coarseBuilder(c.build, c.makeMusic, {}, grid, 700);
      coarseBuilder.advance(1401);
    }
    SnapshotStore filled(70);
    SnapshotBuilder builder(c.build, c.makeMusic, {}, filled, 70);
    builder.startUp();
    // Far from where it stands, then back before it, and back again once
    // its show has ended: each time the same.
    for (const uint64_t from : {1400u, 700u, 0u}) {
      if (from == 0 && c.build == Build::soundKit) {
        while (builder.advance(1000)) {
        }
        EXPECT_TRUE(builder.finished());
      }
      builder.resumeFrom(*grid.atOrBefore(from));
      EXPECT_EQ(builder.frame(), from);
      builder.advance(141);
      for (const uint64_t frame : {from, from + 70, from + 140}) {
        const std::vector<uint8_t> expected = stateAt(straight, frame);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(stateAt(filled, frame) == expected)
            << "frame " << frame << " after going on from " << from;
      }
    }
  }
}

}  // namespace
}  // namespace orvane
