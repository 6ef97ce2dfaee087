// A show's state written at one frame and restored into another Show must
// make that Show go on exactly as the first: same pictures, same ticks.
#include "show/show_state.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/player_transport.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"
#include "tests/support/recording_music.h"

namespace orvane {
namespace {

// A show on its own virtual platform, driven one frame at a time.
struct SteppedShow {
  VirtualPlatform platform{70};
  testing::RecordingMusic music;
  Show show{platform, music, Build::soundKit};

  SteppedShow() {
    show.prepare();
    show.openShow();
    show.startFrames();
  }
  void stepTo(uint64_t frame) {
    while (platform.retraces() < frame) show.showFrame();
  }
  uint32_t screenCrc() const {
    return static_cast<uint32_t>(crc32(0L, platform.videoMemory(), presentedBytes));
  }
};

// CRCs of the blocks the start-up fills and of the objects: what the state leaves out.
std::vector<uint32_t> startUpCrcs(const Show& show) {
  const Buffers& b = show.buffers;
  const std::array<std::pair<const void*, size_t>, 7> blocks{{{b.tunnelPlanes, bufferBlocks[3].size},
                                                              {b.tunnelTable, bufferBlocks[4].size},
                                                              {b.fontGlyphs, bufferBlocks[5].size},
                                                              {b.texturePagesA, bufferBlocks[6].size},
                                                              {b.texturePagesB, bufferBlocks[7].size},
                                                              {b.intensityMap, bufferBlocks[8].size},
                                                              {b.bumpMap, bufferBlocks[9].size}}};
  std::vector<uint32_t> crcs;
  for (const auto& [data, size] : blocks) {
    crcs.push_back(
        static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(size))));
  }
  for (const ObjectRecord* record : show.engine.objects.objectSlots) {
    crcs.push_back(
        static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(record), objectRecordBytes)));
  }
  return crcs;
}

// Frame 5,300 is in scene 6, which reads the entry clock that scene 5
// restarted on each of its frames; the other show is in scene 1, so every
// carried value differs between the two and a value the state forgot would
// show in the pictures that follow.
TEST(ShowState, RestoredIntoAnotherShowItGoesOnFrameForFrame) {
  SteppedShow a;
  const std::vector<uint32_t> builtA = startUpCrcs(a.show);
  a.stepTo(5300);
  EXPECT_EQ(startUpCrcs(a.show), builtA) << "the show wrote into a start-up table the state leaves out";
  SteppedShow b;
  b.stepTo(300);
  ASSERT_NE(a.show.clock.entryStampB, b.show.clock.entryStampB);

  const std::vector<uint8_t> state = writeShowState(a.show);
  b.platform.resumeAt(5300.0 / 70, a.platform.clockState());
  restoreShowState(b.show, state);
  for (int k = 0; k < 60; ++k) {
    a.show.showFrame();
    b.show.showFrame();
    ASSERT_EQ(b.show.clock.frameTick, a.show.clock.frameTick) << "frame " << k;
    ASSERT_EQ(b.screenCrc(), a.screenCrc()) << "frame " << k;
  }
  EXPECT_EQ(writeShowState(b.show), writeShowState(a.show));
}

TEST(ShowState, BytesOfAnotherLayoutAreRefused) {
  SteppedShow a;
  a.stepTo(3);
  std::vector<uint8_t> state = writeShowState(a.show);
  std::vector<uint8_t> longer = state;
  longer.push_back(0);
  EXPECT_THROW(restoreShowState(a.show, longer), std::invalid_argument);
  EXPECT_THROW(restoreShowState(a.show, std::span(state).first(state.size() - 1)), std::invalid_argument);
  state[0] ^= 1;
  EXPECT_THROW(restoreShowState(a.show, state), std::invalid_argument);
}

TEST(ShowState, NeedsAShowInItsFrameLoop) {
  VirtualPlatform platform(70);
  testing::RecordingMusic music;
  Show show(platform, music, Build::soundKit);
  show.prepare();
  EXPECT_THROW(writeShowState(show), std::logic_error);
}

}  // namespace
}  // namespace orvane
