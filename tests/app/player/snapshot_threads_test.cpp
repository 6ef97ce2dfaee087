// The window's snapshot builders: which part they fill next, where the
// window looks for its grid and what a missing or refused one leaves, and
// the whole show filled by several threads from a grid's points (or, with the
// grid refused, from the start) giving seeks that land on the golden frames.
#include "app/player/snapshot_threads.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/player/player_session.h"
#include "app/player/snapshot_grid.h"
#include "app/player/snapshot_grid_file.h"
#include "music/gus/gus_binding.h"
#include "music/kit/sound_kit_binding.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"
#include "tests/support/golden_frames.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

TEST(SnapshotParts, TheViewersPartFirstThenAheadThenBehindNearestFirst) {
  struct Case {
    std::vector<bool> open;
    size_t viewer;
    std::optional<size_t> next;
  };
  const Case cases[] = {
      {{true, true, true, true}, 2, 2},
      {{true, true, false, true}, 2, 3},
      {{true, true, false, false}, 2, 1},
      {{true, false, false, false}, 3, 0},
      {{false, false, true, true}, 0, 2},
      {{true, true, true}, 9, 2},  // a viewer past the end: the last part
      {{false, false, false}, 1, std::nullopt},
      {{}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nextPart(c.open, c.viewer), c.next) << "viewer in part " << c.viewer;
  }
}

TEST(SnapshotParts, TakesOnlyPartsWithAStartAndStopsAtTheShowsEnd) {
  SnapshotStore store(70);
  const std::vector<uint8_t> state(64, 7);
  store.add(1400, {}, state);
  store.add(2800, {}, state);
  SnapshotParts parts(store, 700, 3499);  // parts 0 to 4
  parts.begin();
  parts.viewerAt(1500);
  EXPECT_EQ(parts.take(false), 2u);
  EXPECT_EQ(parts.take(false), 4u);
  // Part 0 has no snapshot: only a builder at the show's start may take it.
  EXPECT_EQ(parts.take(true), 0u);
  // Part 1 opens with the end of part 0; the show ending in part 4 leaves
  // nothing after it to wait for.
  store.add(700, {}, state);
  parts.done(0, false);
  EXPECT_EQ(parts.take(false), 1u);
  parts.done(4, true);
  store.add(2100, {}, state);
  EXPECT_EQ(parts.take(false), 3u);
  EXPECT_EQ(parts.take(false), std::nullopt);
}

TEST(SnapshotParts, APartOpensWithAPointAnywhereInThePartBeforeIt) {
  // A grid placed by cost: points off the parts' first frames.
  SnapshotStore store(70);
  const std::vector<uint8_t> state(64, 7);
  store.add(650, {}, state);
  store.add(1500, {}, state);
  SnapshotParts parts(store, 700, 3499);  // parts 0 to 4
  parts.begin();
  // Parts 1 and 3 have a point in the part before them; parts 2 and 4 have
  // only one further back, two parts' computing away.
  EXPECT_EQ(parts.take(false), 1u);
  EXPECT_EQ(parts.take(false), 3u);
  // A snapshot of part 1's fill, short of part 2's first frame, opens it.
  store.add(1390, {}, state);
  parts.done(1, false);
  EXPECT_EQ(parts.take(false), 2u);
  store.add(2800, {}, state);
  parts.done(3, false);
  EXPECT_EQ(parts.take(false), 4u);
  // A point on a part's own first frame opens it for any builder.
  store.add(0, {}, state);
  EXPECT_EQ(parts.take(false), 0u);
  EXPECT_EQ(parts.take(false), std::nullopt);
}

TEST(SnapshotParts, StopReleasesEveryTake) {
  SnapshotStore store(70);
  SnapshotParts parts(store, 700, 7000);
  parts.stop();
  EXPECT_EQ(parts.take(true), std::nullopt);
  parts.waitBegun();  // a seek waiting for a grid that will never come goes on
}

TEST(SnapshotParts, ASeekWaitingForTheGridGoesOnOnceItIsIn) {
  SnapshotStore store(70);
  SnapshotParts parts(store, 700, 7000);
  std::atomic<bool> begun{false};
  std::thread first([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    begun = true;
    parts.begin();
  });
  parts.waitBegun();
  EXPECT_TRUE(begun);
  first.join();
}

TEST(SnapshotGridFile, LooksBesideTheProgramThenInTheInstalledDataFolder) {
  const auto places = snapshotGridPlaces(Build::gus, "/opt/o/bin");
  ASSERT_GE(places.size(), 2u);
  EXPECT_EQ(places[0], std::filesystem::path("/opt/o/bin/orvane-gus-grid.bin"));
  EXPECT_EQ(places[1], std::filesystem::path("/opt/o/share/orvane/orvane-gus-grid.bin"));
  for (const auto& place : places) EXPECT_EQ(place.filename(), "orvane-gus-grid.bin");
  EXPECT_TRUE(places.back().is_absolute());
  EXPECT_EQ(snapshotGridPlaces(Build::soundKit, "/b")[0], std::filesystem::path("/b/orvane-grid.bin"));
}

// A show's own identity, as a grid's reader checks it.
struct Start {
  std::vector<uint8_t> state;
  uint32_t digest;
  GridIdentity identity() const { return {state, digest}; }
};

Start startOf(Build build, const MusicFactory& makeMusic) {
  SnapshotStore unused(70);
  SnapshotBuilder builder(build, makeMusic, {}, unused, 70);
  builder.startUp();
  return {builder.state(), builder.startupDigest()};
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(SnapshotGridFile, TakesTheFirstThereIsAndARefusedOneAddsNothing) {
  SnapshotStore coarse(70);
  {
    SnapshotBuilder builder(Build::soundKit, makeSoundKitBinding, {}, coarse, 700);
    builder.advance(1401);
  }
  const Start start = startOf(Build::soundKit, makeSoundKitBinding);
  const GridIdentity first = start.identity();
  const std::vector<uint8_t> grid = writeSnapshotGrid(coarse, Build::soundKit, start.digest);
  const testing_support::TempDir beside;
  const testing_support::TempDir installed;
  const std::vector<std::filesystem::path> places{beside.path() / "orvane-grid.bin",
                                                  installed.path() / "orvane-grid.bin"};

  SnapshotStore none(70);
  const SnapshotGridLoad missing = loadSnapshotGrid(places, Build::soundKit, none, first);
  EXPECT_TRUE(missing.path.empty());
  EXPECT_TRUE(missing.refused.empty());
  EXPECT_EQ(none.count(), 0u);

  writeFile(places[1], grid);
  SnapshotStore fromInstalled(70);
  const SnapshotGridLoad taken = loadSnapshotGrid(places, Build::soundKit, fromInstalled, first);
  EXPECT_EQ(taken.path, places[1]);
  EXPECT_TRUE(taken.refused.empty()) << taken.refused;
  EXPECT_EQ(taken.added, 3u);
  EXPECT_EQ(fromInstalled.packedBytes(), coarse.packedBytes());

  // The one beside the program goes first, even cut short: refused, it adds
  // nothing and the installed one is not read instead.
  writeFile(places[0], std::vector<uint8_t>(grid.begin(), grid.end() - 1));
  SnapshotStore fromBeside(70);
  const SnapshotGridLoad refused = loadSnapshotGrid(places, Build::soundKit, fromBeside, first);
  EXPECT_EQ(refused.path, places[0]);
  EXPECT_FALSE(refused.refused.empty());
  EXPECT_EQ(fromBeside.count(), 0u);
}

// The whole show filled by three builders (denser in the viewer's part and
// the one ahead), then seeks across it: the frames
// after each are the golden capture's. The sound kit's builders start from
// the grid's points, the viewer in the middle of the show, from a grid of
// ten-second steps or one placed by cost (its points off the parts' first
// frames); the GUS build's grid is the other build's, refused, so its
// builders go on from the start.
struct FillCase {
  const char* program;
  Build build;
  MusicFactory makeMusic;
  bool gridTaken;
  std::vector<double> targets;
  uint64_t gridBudgetUs = 0;  // 0: the ten-second grid
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.program; }

class ThreadsFill : public ::testing::TestWithParam<FillCase> {};

// A grid of ten-second steps, the parts as long: most of the show is the
// builders' to fill.
constexpr uint64_t gridStep = pageGridFrames;

struct SoundKitGrid {
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> frames;
};
// The whole show's, or with `points` only its first few.
SoundKitGrid makeSoundKitGrid(uint64_t budgetUs, size_t points = 0) {
  SnapshotStore coarse(70);
  SnapshotBuilder builder(Build::soundKit, makeSoundKitBinding, {}, coarse, gridStep);
  if (budgetUs > 0) builder.setCostBudget(budgetUs);
  builder.startUp();
  const uint32_t digest = builder.startupDigest();
  while (builder.advance(gridStep) && (points == 0 || coarse.count() < points)) {
  }
  SoundKitGrid grid{writeSnapshotGrid(coarse, Build::soundKit, digest), {}};
  for (const auto& snapshot : coarse.all()) grid.frames.push_back(snapshot->frame);
  return grid;
}
// The GUS build refuses the sound kit's grid at its header, whatever it
// holds after it: the first two points are as good as the whole show's.
const SoundKitGrid& soundKitGrid(uint64_t budgetUs, bool taken) {
  if (!taken) {
    static const SoundKitGrid ofTheOtherBuild = makeSoundKitGrid(0, 2);
    return ofTheOtherBuild;
  }
  if (budgetUs == 0) {
    static const SoundKitGrid byStep = makeSoundKitGrid(0);
    return byStep;
  }
  static const SoundKitGrid byCost = makeSoundKitGrid(budgetUs);
  return byCost;
}

TEST_P(ThreadsFill, WholeShowSeeksFromTheFilledSnapshotsLandOnTheGoldenFrames) {
  const FillCase& c = GetParam();
  const std::vector<testing::GoldenFrame> golden = testing::readGolden(c.program);
  ASSERT_GT(golden.size(), 11000u);
  constexpr uint32_t fps = 70;
  constexpr uint64_t spacing = 350;
  const testing_support::TempDir folder;
  const std::vector<std::filesystem::path> places = snapshotGridPlaces(c.build, folder.path());
  const SoundKitGrid& grid = soundKitGrid(c.gridBudgetUs, c.gridTaken);
  writeFile(places[0], grid.bytes);

  SnapshotStore store(fps);
  SnapshotGridLoad load;
  {
    SnapshotThreadSettings settings;
    settings.build = c.build;
    settings.makeMusic = c.makeMusic;
    settings.spacing = spacing;
    settings.denseSpacing = spacing / 2;
    settings.partFrames = gridStep;
    settings.endFrame = golden.size() - 1;
    settings.threads = 3;
    settings.viewerFrame = 6000;
    settings.addGrid = [&](const GridIdentity& first) {
      load = loadSnapshotGrid(places, c.build, store, first);
    };
    SnapshotThreads threads(std::move(settings), store);
    threads.wait();
  }
  EXPECT_EQ(load.refused.empty(), c.gridTaken) << load.refused;
  if (!c.gridTaken) {
    EXPECT_NE(load.refused.find("of the other build"), std::string::npos) << load.refused;
  }
  EXPECT_EQ(load.added, c.gridTaken ? grid.frames.size() : 0u);
  if (c.gridTaken && c.gridBudgetUs == 0) {
    EXPECT_EQ(grid.frames.size(), (golden.size() - 1) / gridStep + 1);
  }
  // The parts the builders take must open at points off their first frames.
  const bool offParts = std::ranges::any_of(grid.frames, [](uint64_t f) { return f % gridStep != 0; });
  EXPECT_EQ(offParts, c.gridBudgetUs > 0);
  for (uint64_t frame = 0; frame < golden.size(); frame += spacing) {
    EXPECT_TRUE(store.has(frame)) << "no snapshot at frame " << frame;
  }
  // Denser in the viewer's part (frame 6000: part 8) and the one ahead only.
  for (uint64_t frame = 8 * gridStep; frame < 10 * gridStep; frame += spacing / 2) {
    EXPECT_TRUE(store.has(frame)) << "no snapshot at frame " << frame << " where the viewer is";
  }
  for (const uint64_t frame : {spacing / 2, 7 * gridStep + spacing / 2, 10 * gridStep + spacing / 2}) {
    EXPECT_FALSE(store.has(frame)) << "a dense snapshot at frame " << frame << ", away from the viewer";
  }

  constexpr uint64_t between = 450;  // refreshes: at most `spacing` computing, the rest seen
  VirtualPlatform platform(fps);
  for (size_t i = 0; i < c.targets.size(); ++i) platform.scriptPlayerSeek(20 + between * i, c.targets[i]);
  platform.scriptPlayerKey(20 + between * c.targets.size(), PlayerKey::pause);
  struct Seen {
    uint64_t refresh, tick;
    uint32_t showTime, crc;
  };
  std::vector<Seen> seen;
  PlayerHooks hooks;
  hooks.snapshots = &store;
  hooks.framePresented = [&](const Show& show) {
    seen.push_back({platform.refreshes(), show.clock.frameTick, show.clock.showTime,
                    static_cast<uint32_t>(crc32(0L, platform.videoMemory(), presentedBytes))});
  };
  std::vector<uint64_t> seekTargets;
  hooks.seeking = [&](uint64_t frame) { seekTargets.push_back(frame); };
  EXPECT_EQ(runPlayerSession(platform, platform, c.build, c.makeMusic, 0.0, hooks), 0);

  std::vector<uint64_t> expectedTargets;
  for (const double t : c.targets) expectedTargets.push_back(seekEndRetrace(t, fps) - 1);
  EXPECT_EQ(seekTargets, expectedTargets);
  size_t at = 0;
  while (at < seen.size() && seen[at].refresh < 20) ++at;
  for (size_t i = 0; i < c.targets.size(); ++i) {
    const uint64_t until = 20 + between * (i + 1);
    size_t k = static_cast<size_t>(std::ceil(c.targets[i] * fps - 1e-6));
    size_t count = 0;
    for (; at < seen.size() && seen[at].refresh < until; ++at, ++k, ++count) {
      ASSERT_LT(k, golden.size());
      const testing::GoldenFrame& g = golden[k];
      ASSERT_TRUE(seen[at].crc == g.crc && seen[at].tick == g.tick && seen[at].showTime == g.showTime)
          << "seek to " << c.targets[i] << " s: frame " << count << " after it differs from golden frame "
          << k;
    }
    EXPECT_GT(count, between - spacing - 2) << "seek to " << c.targets[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, ThreadsFill,
    ::testing::Values(
        FillCase{"orvane", Build::soundKit, makeSoundKitBinding, true, {91.0, 30.2, 160.4, 5.0, 120.0}},
        FillCase{
            "orvane", Build::soundKit, makeSoundKitBinding, true, {91.0, 30.2, 160.4, 5.0, 120.0}, 500000},
        FillCase{"orvane-gus", Build::gus, makeGusBinding, false, {95.7, 10.1, 150.0}}),
    [](const auto& info) {
      return std::string(info.param.build == Build::gus ? "gus"
                         : info.param.gridBudgetUs > 0  ? "soundKitByCost"
                                                        : "soundKit");
    });

}  // namespace
}  // namespace orvane
