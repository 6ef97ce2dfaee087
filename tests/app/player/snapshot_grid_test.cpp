// The build's grids of snapshots: written and read back they are the same
// snapshots; a grid of another build, rate, layout or program, or damaged
// anywhere, is refused whole; and a builder that goes on from a grid point
// makes exactly the snapshots of a run from the start.
#include "app/player/snapshot_grid.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/player/frame_cost.h"
#include "app/player/snapshot_builder.h"
#include "base/little_endian.h"
#include "music/gus/gus_binding.h"
#include "music/kit/sound_kit_binding.h"
#include "tests/support/golden_frames.h"

namespace orvane {
namespace {

std::vector<uint8_t> stateAt(const SnapshotStore& store, uint64_t frame) {
  const auto snapshot = store.atOrBefore(frame);
  if (!snapshot || snapshot->frame != frame) return {};
  return SnapshotStore::unpack(*snapshot);
}

// The first `frames` frames of the sound kit's show, a snapshot every
// `grid`, and the show's identity at its start.
struct GridRun {
  GridRun(uint64_t grid, uint64_t frames, uint64_t budgetUs = 0) : store(70, 1) {
    SnapshotBuilder builder(Build::soundKit, makeSoundKitBinding, {}, store, grid);
    if (budgetUs > 0) builder.setCostBudget(budgetUs);
    builder.startUp();
    digest = builder.startupDigest();
    builder.advance(frames);
    first = stateAt(store, 0);
  }
  std::vector<uint8_t> file() const { return writeSnapshotGrid(store, Build::soundKit, digest); }
  GridIdentity identity() const { return {first, digest}; }
  SnapshotStore store;
  uint32_t digest = 0;
  std::vector<uint8_t> first;
};

// The page's spacing and the window's.
const GridRun& coarse() {
  static const GridRun run(pageGridFrames, 2101);
  return run;
}
const GridRun& fine() {
  static const GridRun run(windowGridFrames, 421);
  return run;
}
// The window's, placed by cost: points at frames no spacing divides.
const GridRun& byCost() {
  static const GridRun run(windowGridFrames, 421, windowGridBudgetUs);
  return run;
}

// A file changed behind its CRC, so that the checks after it are reached.
void reseal(std::vector<uint8_t>& file) {
  writeLe32(file.data() + 24, libdeflate_crc32(0, file.data() + 28, file.size() - 28));
}

TEST(SnapshotGrid, ReadsBackTheSnapshotsItWrote) {
  const GridRun& run = coarse();
  const SnapshotStore& grid = run.store;
  ASSERT_EQ(grid.count(), 4u);
  const std::vector<uint8_t> file = run.file();
  // Evenly spaced or placed by cost, at frames no spacing divides.
  for (const GridRun* written : {&run, &byCost()}) {
    SnapshotStore read(70);
    EXPECT_EQ(readSnapshotGrid(written->file(), Build::soundKit, read, written->identity()),
              written->store.count());
    const auto ours = written->store.all();
    const auto back = read.all();
    ASSERT_EQ(back.size(), ours.size());
    for (size_t i = 0; i < back.size(); ++i) {
      EXPECT_EQ(back[i]->frame, ours[i]->frame);
      EXPECT_EQ(back[i]->clock, ours[i]->clock);
      EXPECT_TRUE(std::ranges::equal(back[i]->packed, ours[i]->packed));
      EXPECT_EQ(back[i]->stateBytes, ours[i]->stateBytes);
    }
  }
  ASSERT_GT(byCost().store.count(), 2u);
  EXPECT_NE(byCost().store.all()[1]->frame % windowGridFrames, 0u);
  // A part made from a grid already checked, taken without its CRC checked.
  SnapshotStore unchecked(70);
  std::vector<uint8_t> unsealed = file;
  writeLe32(unsealed.data() + 24, 0);
  EXPECT_EQ(readSnapshotGrid(unsealed, Build::soundKit, unchecked, run.identity(), false), 4u);
  EXPECT_EQ(unchecked.packedBytes(), grid.packedBytes());
  // Its frame 0, if it has one, is still compared, and so is its start-up.
  std::vector<uint8_t> otherStart = run.first;
  otherStart[100] ^= 1;
  EXPECT_THROW(
      readSnapshotGrid(file, Build::soundKit, unchecked, GridIdentity{otherStart, run.digest}, false),
      std::invalid_argument);
  EXPECT_THROW(
      readSnapshotGrid(file, Build::soundKit, unchecked, GridIdentity{run.first, run.digest ^ 1}, false),
      std::invalid_argument);
  // A store that has its own snapshot at a grid frame keeps it.
  SnapshotStore own(70);
  own.add(700, {700, {}}, std::vector<uint8_t>(run.first.size(), 0));
  EXPECT_EQ(readSnapshotGrid(file, Build::soundKit, own, run.identity()), 3u);
  EXPECT_EQ(stateAt(own, 700), std::vector<uint8_t>(run.first.size(), 0));
}

TEST(SnapshotGrid, TheStartupDigestIsTheSameInEveryRunOfAProgram) {
  const auto digestOf = [](Build build, const MusicFactory& makeMusic) {
    SnapshotStore unused(70);
    SnapshotBuilder builder(build, makeMusic, {}, unused, 70);
    builder.startUp();
    return builder.startupDigest();
  };
  const uint32_t kit = digestOf(Build::soundKit, makeSoundKitBinding);
  EXPECT_EQ(kit, coarse().digest);
  EXPECT_NE(kit, 0u);
  // Of every run, wherever its blocks are: the digest is of their bytes.
  EXPECT_EQ(digestOf(Build::gus, makeGusBinding), digestOf(Build::gus, makeGusBinding));
}

TEST(SnapshotGrid, RefusesAGridItCannotUseWhole) {
  // The page's ten-second grid, a one-second one and the window's placed by
  // cost alike.
  for (const GridRun* run : {&coarse(), &fine(), &byCost()}) {
    const SnapshotStore& grid = run->store;
    const std::vector<uint8_t> file = run->file();
    const std::vector<uint8_t>& first = run->first;
    std::vector<uint8_t> otherStart = first;
    otherStart[otherStart.size() - 1] ^= 1;
    const std::vector<uint8_t> shorter(first.begin(), first.end() - 1);
    const size_t secondRecord = 28 + 44 + grid.atOrBefore(0)->packed.size();
    const size_t lastRecord = file.size() - 44 - grid.all().back()->packed.size();
    struct Case {
      std::string what;
      std::function<void(std::vector<uint8_t>&)> damage;
      Build build = Build::soundKit;
      uint32_t fps = 70;
      const std::vector<uint8_t>* start = nullptr;  // the reader's own start-up when null
      uint32_t digestChange = 0;
    };
    const auto none = [](std::vector<uint8_t>&) {};
    const std::vector<Case> cases{
        {"another magic", [](auto& f) { f[0] = 'X'; }},
        {"another version", [](auto& f) { writeLe32(f.data() + 4, 1); }},
        {"the other build", none, Build::gus},
        {"another frame rate", none, Build::soundKit, 60},
        {"another program's start-up", none, Build::soundKit, 70, nullptr, 1},
        {"another program's frame 0", none, Build::soundKit, 70, &otherStart},
        {"a state of another size", none, Build::soundKit, 70, &shorter},
        {"a count beyond the file", [](auto& f) { writeLe32(f.data() + 16, 1000000); }},
        {"cut short in a record", [](auto& f) { f.resize(f.size() - 10); }},
        {"cut short, sealed again",
         [](auto& f) {
           f.resize(f.size() - 10);
           reseal(f);
         }},
        {"cut after the header", [](auto& f) { f.resize(28); }},
        {"bytes after the last", [](auto& f) { f.push_back(0); }},
        {"bytes after the last, sealed again",
         [](auto& f) {
           f.push_back(0);
           reseal(f);
         }},
        {"a frame that is not its clock's",
         [&](auto& f) {
           writeLe32(f.data() + secondRecord, 701);
           reseal(f);
         }},
        {"frames not rising",
         [&](auto& f) {
           writeLe32(f.data() + secondRecord, 0);
           writeLe32(f.data() + secondRecord + 8, 0);
           reseal(f);
         }},
        {"packed bytes of the last snapshot damaged",
         [&](auto& f) {
           for (size_t k = 0; k < 64; ++k) f[lastRecord + 44 + 100 + k] ^= 0x5A;
         }},
        {"a clock damaged", [&](auto& f) { f[lastRecord + 20] ^= 1; }},
        {"frame 0's packed bytes damaged, sealed again",
         [&](auto& f) {
           for (size_t k = 0; k < 64; ++k) f[28 + 44 + 100 + k] ^= 0x5A;
           reseal(f);
         }},
    };
    for (const Case& c : cases) {
      std::vector<uint8_t> damaged = file;
      c.damage(damaged);
      SnapshotStore store(c.fps);
      const GridIdentity own{c.start ? *c.start : first, run->digest ^ c.digestChange};
      EXPECT_THROW(readSnapshotGrid(damaged, c.build, store, own), std::invalid_argument)
          << c.what << ", " << grid.count() << " snapshots";
      EXPECT_EQ(store.count(), 0u) << c.what;
    }
  }
}

TEST(SnapshotGrid, PlacedByCostBetweenTheAnchorsOfACoarserGrid) {
  // A finer grid to follow a coarser one: a point at each of the coarser
  // one's frames, and between them wherever the cost since the last point
  // would pass the budget, counted afresh at each anchor: once the coarser
  // grid's points are left out of the finer one's file, the two together
  // still have no span over the budget.
  constexpr uint64_t anchor = 150;
  constexpr uint64_t frames = 421;
  SnapshotStore store(70, 1);
  {
    SnapshotBuilder builder(Build::soundKit, makeSoundKitBinding, {}, store, windowGridFrames);
    builder.setCostBudget(windowGridBudgetUs, anchor);
    builder.advance(frames);
  }
  const std::vector<testing::GoldenFrame> golden = testing::readGolden("orvane");
  ASSERT_GT(golden.size(), frames);
  const uint64_t heaviest = *std::ranges::max_element(sceneFrameCostUs);
  std::vector<uint64_t> points;
  for (const auto& snapshot : store.all()) points.push_back(snapshot->frame);
  for (uint64_t frame = 0; frame < frames; frame += anchor)
    EXPECT_TRUE(std::ranges::count(points, frame) == 1) << "no point at the anchor " << frame;
  ASSERT_GT(points.size(), 2 * (frames / anchor));
  points.push_back(frames);
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    uint64_t cost = 0;
    for (uint64_t f = points[i]; f < points[i + 1]; ++f) cost += frameCostUs(golden[f].showTime);
    EXPECT_LE(cost, windowGridBudgetUs + heaviest) << "a point too late at frame " << points[i + 1];
    // Only an anchor, or the end of the run, may come before the budget is spent.
    if (points[i + 1] % anchor != 0 && points[i + 1] != frames) {
      EXPECT_GT(cost + heaviest, windowGridBudgetUs) << "a point too soon at frame " << points[i + 1];
    }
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
