// The whole show of each build on the virtual clock at 70 fps, frame by frame,
// against the stored capture of that build. This is the one place where every
// frame of the show is checked; the capture tests check the writer on a
// shorter range, so under the sanitizers each whole show runs once.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/cli/program.h"
#include "app/export/virtual_run.h"
#include "app/formats/png_image.h"
#include "base/loop_form.h"
#include "frame/buffers.h"
#include "music/gus/gus_binding.h"
#include "music/kit/sound_kit_binding.h"
#include "show/show.h"
#include "show/timeline.h"
#include "tests/support/golden_frames.h"

namespace orvane {
namespace {

// Bytes of each start-up block that its users fill; the rest is slack that
// nothing of the show may write (the ring's spare row, the seventh A page,
// the unused tails). The virtual platform hands out blocks filled with A5h.
constexpr std::array<uint32_t, 10> usedBytes{1024000, 192000, 128000,  192000, 1152000,
                                             131072,  786432, 1048576, 65536,  131072};

void expectSlackUntouched(const Show& show) {
  const Buffers& b = show.buffers;
  const std::array<const void*, 10> blocks{show.ring.ringBase, b.tunnelMap,  b.depthBuffer,   b.tunnelPlanes,
                                           b.tunnelTable,      b.fontGlyphs, b.texturePagesA, b.texturePagesB,
                                           b.intensityMap,     b.bumpMap};
  for (size_t k = 0; k < blocks.size(); ++k) {
    const auto* bytes = static_cast<const uint8_t*>(blocks[k]);
    const auto* written =
        std::find_if(bytes + usedBytes[k], bytes + bufferBlocks[k].size, [](uint8_t v) { return v != 0xA5; });
    EXPECT_EQ(written, bytes + bufferBlocks[k].size)
        << bufferBlocks[k].name << " slack written at byte " << (written - bytes);
  }
}

using testing::GoldenFrame;
using testing::readGolden;

// The scene (1..12) that draws the frame at showTime, 0 past the last one.
int sceneAt(uint32_t showTime) {
  const SceneRow* row = findSceneRow(showTime);
  return row ? static_cast<int>(row - sceneTable.data()) + 1 : 0;
}

// The golden file holds CRCs only, so the expected picture cannot be drawn
// again; the computed one goes where whoever reads the failure can look at it
// (the test's working directory, the build tree under ctest).
std::string keepMismatch(const std::string& program, uint64_t k, const uint8_t* screen) {
  const std::filesystem::path dir = std::filesystem::current_path() / "golden-mismatch";
  std::filesystem::create_directories(dir);
  char name[64];
  std::snprintf(name, sizeof name, "%s-frame-%06llu.png", program.c_str(),
                static_cast<unsigned long long>(k));
  const std::filesystem::path path = dir / name;
  return writePng565(path.string(), screen, 320, 200, 640) ? path.string()
                                                           : "(could not write " + path.string() + ")";
}

struct WholeShowCase {
  const char* program;
  Build build;
  MusicFactory makeMusic;
  size_t frames;
  uint32_t lastShowTime;
  uint64_t timerRate;        // 1, or 2 where the build doubles the timer
  uint32_t showTimePerTick;  // the sound-kit build counts two per tick
};

void PrintTo(const WholeShowCase& c, std::ostream* os) { *os << c.program; }
}  // namespace
void PrintTo(LoopForm form, std::ostream* os) { *os << loopFormName(form); }
namespace {

// Every loop form this machine runs is held to the same golden frames: the
// vector twins must give the plain loops' pixels in the whole show, not only
// in the loop tests' cases.
class WholeShow : public ::testing::TestWithParam<std::tuple<WholeShowCase, LoopForm>> {};

// Compares each frame with the golden capture as the run hands it on.
class GoldenSink : public FrameSink {
 public:
  GoldenSink(const WholeShowCase& c, LoopForm form, const std::vector<GoldenFrame>& golden)
      : c_(c), form_(form), golden_(golden) {}

  // The sound is pulled by the run as the device would consume it; nothing to keep.
  void sound(const SoundBlock&) override {}

  void picture(const PresentedFrame& frame) override {
    const uint64_t k = frame.index;
    const auto crc = static_cast<uint32_t>(crc32(0, frame.picture, presentedBytes));
    const ShowClock& clock = frame.show->clock;
    if (k == 0) {
      EXPECT_EQ(frame.show->loops, form_) << "the run did not take ORVANE_LOOPS";
    }
    lastShowTime = clock.showTime;
    frames = k + 1;
    if (mismatch_ || k >= golden_.size()) return;
    const GoldenFrame& g = golden_[k];
    // Only the first difference is reported: every later frame follows from it.
    if (crc != g.crc || clock.frameTick != g.tick || clock.showTime != g.showTime || g.frame != k) {
      mismatch_ = true;
      char seconds[32], computed[16], expected[16];
      std::snprintf(seconds, sizeof seconds, "%.6f", frame.seconds);
      std::snprintf(computed, sizeof computed, "%08x", crc);
      std::snprintf(expected, sizeof expected, "%08x", g.crc);
      ADD_FAILURE() << c_.program << " (" << loopFormName(form_) << " loops): frame " << k
                    << " (virtual second " << seconds << ", show time " << clock.showTime << ", scene "
                    << sceneAt(clock.showTime) << ") read tick " << clock.frameTick << " and has CRC "
                    << computed << "; tests/golden/frames-" << c_.program << ".tsv says frame " << g.frame
                    << ", tick " << g.tick << ", show time " << g.showTime << ", CRC " << expected
                    << ". The computed frame is " << keepMismatch(c_.program, k, frame.picture);
    }
  }

  SinkReport end(const RunEnd& how) override {
    expectSlackUntouched(how.show);
    return {};
  }

  uint64_t frames = 0;
  uint32_t lastShowTime = 0;

 private:
  const WholeShowCase& c_;
  LoopForm form_;
  const std::vector<GoldenFrame>& golden_;
  bool mismatch_ = false;
};

// A recorded CRC changes only when a change is meant to alter the picture
// (scripts/update-goldens.sh makes the files anew). The show plays with the
// build's own music binding and no sound card described, as the program does
// in a bare environment, on the same run as --capture; the song is pulled as
// the device would consume it, so the sanitizers also see the whole song
// played.
TEST_P(WholeShow, EveryFrameIsTheGoldenCapture) {
  const WholeShowCase& c = std::get<0>(GetParam());
  const LoopForm form = std::get<1>(GetParam());
  if (!loopFormRuns(form))
    GTEST_SKIP() << "this build or processor has no " << loopFormName(form) << " loops";
  const std::vector<GoldenFrame> golden = readGolden(c.program);
  ASSERT_EQ(golden.size(), c.frames) << "tests/golden/frames-" << c.program << ".tsv";

  VirtualRunSettings settings;
  settings.fps = 70;
  settings.echoConsole = false;
  settings.environment["ORVANE_LOOPS"] = loopFormName(form);
  GoldenSink sink(c, form, golden);
  EXPECT_EQ(runOnVirtualClock(settings, c.build, c.makeMusic, sink), 0);
  EXPECT_EQ(sink.frames, golden.size());
  EXPECT_EQ(sink.lastShowTime, c.lastShowTime);
  // Frame k reads its clocks at k / 70 s: floor(k x 1,193,182 x rate / (65,536 x 70)) ticks.
  for (const GoldenFrame& g : golden) {
    ASSERT_EQ(g.tick, g.frame * 1193182 * c.timerRate / 4587520) << "golden frame " << g.frame;
    ASSERT_EQ(g.showTime, c.showTimePerTick * g.tick) << "golden frame " << g.frame;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, WholeShow,
    ::testing::Combine(
        ::testing::Values(WholeShowCase{"orvane", Build::soundKit, makeSoundKitBinding, 11731, 6100, 1, 2},
                          WholeShowCase{"orvane-gus", Build::gus, makeGusBinding, 11729, 6100, 2, 1}),
        ::testing::ValuesIn(allLoopForms)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).build == Build::gus ? "gus" : "soundKit") + "_" +
             loopFormName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace orvane
