// Where the song really is when the show changes scene or a flash is at its
// white peak: the song rendered by libopenmpt at each sound device's rate,
// against the show's scene table and flash cues in seconds of the BIOS tick
// clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "frame/frame_effects.h"
#include "show/timeline.h"
#include "tests/music/song_files.h"

namespace orvane {
namespace {

constexpr double showUnitsPerSecond = 2.0 * 1193182.0 / 65536.0;
// A section starts within a frame or two of its scene, a good deal less
// than a beat; a hit is heard with the flash's brightest frames.
constexpr double sceneTolerance = 0.07;
constexpr double hitTolerance = 0.05;

struct Rendered {
  // The seconds of audio rendered before each (order, row) first sounds.
  std::map<std::pair<int, int>, double> starts;
  double seconds = 0;
};

Rendered render(int rate) {
  const auto xm = test::bytesOf(embedded::song_xm());
  std::ostringstream log;
  openmpt::module mod(xm, log);
  mod.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 1);
  Rendered out;
  std::vector<float> buffer(16);
  long long frames = 0;
  for (;;) {
    out.starts.emplace(std::pair{mod.get_current_order(), mod.get_current_row()},
                       static_cast<double>(frames) / rate);
    const size_t got = mod.read(rate, buffer.size(), buffer.data());
    if (got == 0) break;
    frames += static_cast<long long>(got);
  }
  out.seconds = static_cast<double>(frames) / rate;
  return out;
}

// The song's order and row where each scene begins and where each flash's
// hit falls: at its white peak, half its length after the cue.
struct Mark {
  uint32_t showTime;
  int order, row;
  double tolerance;
};

std::vector<Mark> marks() {
  const int sceneOrders[12] = {0, 3, 5, 7, 9, 11, 14, 18, 20, 22, 24, 26};
  std::vector<Mark> list;
  for (size_t s = 0; s < sceneTable.size(); ++s)
    list.push_back({sceneTable[s].low, sceneOrders[s], 0, sceneTolerance});
  // The climax's bars begin four rows into their patterns, the finale's
  // five: the hits fall on those downbeats.
  const std::pair<int, int> hits[6] = {{26, 5}, {27, 5}, {28, 5}, {15, 4}, {16, 4}, {17, 4}};
  for (size_t c = 0; c < FrameEffects::flashCueTimes.size(); ++c)
    list.push_back({FrameEffects::flashCueTimes[c] + FrameEffects::flashCueLength / 2, hits[c].first,
                    hits[c].second, hitTolerance});
  return list;
}

class SongTiming : public testing::TestWithParam<int> {};

TEST_P(SongTiming, SectionsAndHitsFallOnTheScenesAndFlashes) {
  const Rendered song = render(GetParam());
  const auto& starts = song.starts;
  for (const Mark& m : marks()) {
    const auto found = starts.find({m.order, m.row});
    ASSERT_NE(starts.end(), found) << "order " << m.order << " row " << m.row << " never plays";
    EXPECT_NEAR(m.showTime / showUnitsPerSecond, found->second, m.tolerance)
        << "show time " << m.showTime << ", order " << m.order << " row " << m.row;
  }
  EXPECT_GT(song.seconds * showUnitsPerSecond, static_cast<double>(sceneTable.back().high))
      << "the song plays until the show ends";
}

// The climax (orders 14 to 17) keeps one pace through the rolls into its
// hits: a rise that places its hit by playing its rows faster is heard as
// the band rushing the downbeat.
TEST(SongTiming, ClimaxRisesKeepTheGroovesPace) {
  const Rendered song = render(44100);
  std::vector<double> rows;
  for (int order = 14; order < 18; ++order)
    for (int row = 0; row < 64; ++row) {
      const std::pair<int, int> next = row < 63 ? std::pair{order, row + 1} : std::pair{order + 1, 0};
      ASSERT_TRUE(song.starts.count({order, row}) && song.starts.count(next)) << order << "/" << row;
      rows.push_back(song.starts.at(next) - song.starts.at({order, row}));
    }
  std::vector<double> sorted = rows;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (size_t k = 0; k < rows.size(); ++k)
    EXPECT_NEAR(rows[k] / median, 1.0, 0.025)
        << "order " << 14 + k / 64 << " row " << k % 64 << ": " << rows[k] * 1000 << " ms, the climax's row "
        << median * 1000 << " ms";
}

// The sound devices' rates: GUS, Sound Blaster 16 and 2.0; Sound Blaster
// 1.x and Pro; PC speaker.
INSTANTIATE_TEST_SUITE_P(DeviceRates, SongTiming, testing::Values(44100, 22050, 18939),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace orvane
