// Seeks by snapshot across the whole show: wherever the viewer jumps, forward
// or back, the frames that follow are the golden capture's from the target's
// frame on, with the ticks and show times it read.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/player/frame_cost.h"
#include "app/player/player_session.h"
#include "app/player/snapshot_builder.h"
#include "app/player/snapshot_grid.h"
#include "app/player/snapshot_store.h"
#include "music/gus/gus_binding.h"
#include "music/kit/sound_kit_binding.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"
#include "tests/support/golden_frames.h"

namespace orvane {
namespace {

// The build's own binding, noting where each start begins the song.
class NotedMusic : public MusicBinding {
 public:
  NotedMusic(std::unique_ptr<MusicBinding> inner, std::vector<double>& starts)
      : inner_(std::move(inner)), starts_(starts) {}
  void initMusic() override { inner_->initMusic(); }
  void startMusic() override {
    starts_.push_back(startOffsetSeconds);
    inner_->startOffsetSeconds = startOffsetSeconds;
    inner_->startMusic();
  }
  void stopMusic() override { inner_->stopMusic(); }

 private:
  std::unique_ptr<MusicBinding> inner_;
  std::vector<double>& starts_;
};

struct BuildCase {
  const char* program;
  Build build;
  std::unique_ptr<MusicBinding> (*makeMusic)(Platform&);
  uint64_t snapshotFrames;  // how far the snapshots reach; 0: the whole show
  std::vector<double> targets;
  uint64_t costBudgetUs = 0;  // points placed by cost; 0: every 350 frames
};

void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.program; }

class SnapshotSeek : public ::testing::TestWithParam<BuildCase> {};

// Targets on a scene's first frames (7, 6, 12), inside flashes (at show times
// 3,482 and 5,530), on a snapshot's own frame, back to the start and from the
// end back into the middle; in the GUS build the doubled timer must come back
// with each snapshot's clock.
TEST_P(SnapshotSeek, WholeShowEverySeekLandsOnTheGoldenFrames) {
  const BuildCase& c = GetParam();
  const std::vector<testing::GoldenFrame> golden = testing::readGolden(c.program);
  ASSERT_GT(golden.size(), 11000u);
  constexpr uint32_t fps = 70;
  constexpr uint64_t grid = 350;
  SnapshotStore store(fps);
  {
    SnapshotBuilder builder(c.build, c.makeMusic, {}, store, grid);
    if (c.costBudgetUs > 0) builder.setCostBudget(c.costBudgetUs);
    while (builder.advance(1000) && (c.snapshotFrames == 0 || builder.frame() < c.snapshotFrames)) {
    }
  }
  if (c.snapshotFrames == 0 && c.costBudgetUs == 0) {
    EXPECT_EQ(store.count(), (golden.size() - 1) / grid + 1);
  }
  if (c.costBudgetUs > 0) {
    // Each span between two points costs the budget, give or take a frame
    // (the next frame's cost is guessed from the last's); so the heavy
    // scenes' spans are shorter than the light ones'.
    const auto points = store.all();
    ASSERT_GT(points.size(), 2u);
    EXPECT_EQ(points.front()->frame, 0u);
    const uint64_t heaviest = *std::ranges::max_element(sceneFrameCostUs);
    uint64_t shortest = golden.size();
    uint64_t longest = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      uint64_t cost = 0;
      for (uint64_t f = points[i]->frame; f < points[i + 1]->frame; ++f)
        cost += frameCostUs(golden[f].showTime);
      EXPECT_GT(cost + heaviest, c.costBudgetUs) << "a point too soon at frame " << points[i + 1]->frame;
      EXPECT_LE(cost, c.costBudgetUs + heaviest) << "a point too late at frame " << points[i + 1]->frame;
      shortest = std::min(shortest, points[i + 1]->frame - points[i]->frame);
      longest = std::max(longest, points[i + 1]->frame - points[i]->frame);
    }
    EXPECT_GT(longest, shortest * 3 / 2);
    EXPECT_LT(longest, grid);
  }

  const std::vector<double>& targets = c.targets;
  constexpr uint64_t spacing = 450;  // refreshes: at most `grid` computing, the rest seen
  VirtualPlatform platform(fps);
  for (size_t i = 0; i < targets.size(); ++i) platform.scriptPlayerSeek(20 + spacing * i, targets[i]);
  // A pause nobody ends closes the show.
  platform.scriptPlayerKey(20 + spacing * targets.size(), PlayerKey::pause);

  struct Seen {
    uint64_t refresh, tick;
    uint32_t showTime, crc;
  };
  std::vector<Seen> seen;
  std::vector<double> starts;
  PlayerHooks hooks;
  hooks.snapshots = &store;
  hooks.framePresented = [&](const Show& show) {
    seen.push_back({platform.refreshes(), show.clock.frameTick, show.clock.showTime,
                    static_cast<uint32_t>(crc32(0L, platform.videoMemory(), presentedBytes))});
  };
  const int code = runPlayerSession(
      platform, platform, c.build,
      [&](Platform& p) { return std::make_unique<NotedMusic>(c.makeMusic(p), starts); }, 0.0, hooks);
  EXPECT_EQ(code, 0);

  std::vector<double> expectedStarts{0.0};
  expectedStarts.insert(expectedStarts.end(), targets.begin(), targets.end());
  EXPECT_EQ(starts, expectedStarts);
  // The frames seen after each seek, until the next one.
  size_t at = 0;
  while (at < seen.size() && seen[at].refresh < 20) ++at;
  for (size_t i = 0; i < targets.size(); ++i) {
    const uint64_t until = 20 + spacing * (i + 1);
    const auto landing = static_cast<size_t>(std::ceil(targets[i] * fps - 1e-6));
    size_t k = landing;
    size_t count = 0;
    for (; at < seen.size() && seen[at].refresh < until; ++at, ++k, ++count) {
      ASSERT_LT(k, golden.size());
      const testing::GoldenFrame& g = golden[k];
      ASSERT_TRUE(seen[at].crc == g.crc && seen[at].tick == g.tick && seen[at].showTime == g.showTime)
          << "seek to " << targets[i] << " s: frame " << count << " after it has tick " << seen[at].tick
          << ", show time " << seen[at].showTime << ", crc " << std::hex << seen[at].crc << "; golden frame "
          << std::dec << k << " has " << g.tick << ", " << g.showTime << ", " << std::hex << g.crc;
    }
    EXPECT_GT(count, spacing - grid - 2) << "seek to " << targets[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, SnapshotSeek,
    ::testing::Values(BuildCase{"orvane",
                                Build::soundKit,
                                makeSoundKitBinding,
                                0,
                                {91.0, 95.7, 50.0, 0.0, 151.95, 75.3, 120.0, 12.3}},
                      BuildCase{"orvane-gus", Build::gus, makeGusBinding, 7000, {95.7, 50.0, 91.0, 0.0}},
                      BuildCase{"orvane",
                                Build::soundKit,
                                makeSoundKitBinding,
                                0,
                                {91.0, 95.7, 50.0, 0.0, 151.95, 75.3, 120.0, 12.3},
                                windowGridBudgetUs}),
    [](const auto& info) {
      return std::string(info.param.build == Build::gus ? "gus"
                         : info.param.costBudgetUs > 0  ? "soundKitByCost"
                                                        : "soundKit");
    });

TEST(SnapshotStore, GivesTheLatestAtOrBeforeAFrameAndUnpacksItsBytes) {
  SnapshotStore store(70);
  EXPECT_EQ(store.atOrBefore(1000), nullptr);
  std::vector<uint8_t> state(100000);
  for (size_t i = 0; i < state.size(); ++i) state[i] = static_cast<uint8_t>(i * 7 / 300);
  const ClockState clock{140, {70000000000ull, 18, 2}};
  store.add(140, clock, state);
  store.add(70, {}, std::vector<uint8_t>(10, 1));
  EXPECT_EQ(store.atOrBefore(69), nullptr);
  EXPECT_EQ(store.atOrBefore(139)->frame, 70u);
  const std::shared_ptr<const Snapshot> latest = store.atOrBefore(100000);
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(latest->frame, 140u);
  EXPECT_EQ(latest->clock, clock);
  EXPECT_EQ(SnapshotStore::unpack(*latest), state);
  EXPECT_LT(store.packedBytes(), state.size() / 4);
  EXPECT_EQ(store.stateBytes(), state.size() + 10);

  Snapshot broken = *latest;
  broken.packed = broken.packed.first(broken.packed.size() / 2);
  EXPECT_THROW(SnapshotStore::unpack(broken), std::runtime_error);
}

}  // namespace
}  // namespace orvane
