// The scenes on a prepared show: what each one leaves for the next, the entry
// clock switches of scenes 6 and 7, and which frames get a ghost trail.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "frame/buffers.h"
#include "platform/virtual/virtual_platform.h"
#include "show/scenes.h"
#include "show/show.h"
#include "show/timeline.h"
#include "tests/support/recording_music.h"

namespace orvane {
namespace {

// One prepared show for the whole suite: the start-up tables take far longer
// to build than any scene. Every test sets the clocks and runs the scenes
// whose carried state it relies on.
class Scenes_ : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform = new VirtualPlatform(70);
    music = new testing::RecordingMusic;
    show = new Show(*platform, *music, Build::soundKit);
    show->prepare();
    show->ring.resetRing();
  }
  static void TearDownTestSuite() {
    delete show;
    delete music;
    delete platform;
  }

  static void runScene(int scene, uint32_t showTime) {
    show->clock.showTime = showTime;
    (show->scenes.*(sceneTable[scene - 1].scene))();
  }
  static std::vector<Pixel565> frame() {
    return {show->buffers.backBuffer, show->buffers.backBuffer + framePixels};
  }
  static Pixel565* ringSlotPixels(int k) { return show->ring.slot(k & 7); }

  static VirtualPlatform* platform;
  static testing::RecordingMusic* music;
  static Show* show;
};

VirtualPlatform* Scenes_::platform = nullptr;
testing::RecordingMusic* Scenes_::music = nullptr;
Show* Scenes_::show = nullptr;

// Every scene starts with an opaque layer, so what the slot held before never
// shows; only the ten scenes with a ghost trail mix in the previous frame.
TEST_F(Scenes_, OpaqueFirstLayerAndGhostTrailOfEveryScene) {
  for (int scene = 1; scene <= 12; ++scene) {
    const SceneRow& row = sceneTable[scene - 1];
    const uint32_t t = (row.low + row.high) / 2;
    show->clock.entryClockA = show->clock.entryClockB = t - row.low;
    Pixel565* const current = show->buffers.backBuffer;
    Pixel565* const previous = ringSlotPixels(show->ring.ringSlot + 7);
    runScene(scene, t);  // settles the state the scene carries over to itself

    std::fill_n(current, framePixels, 0x5AA5);
    std::fill_n(previous, framePixels, 0x0000);
    runScene(scene, t);
    const std::vector<Pixel565> overBlack = frame();

    std::fill_n(current, framePixels, 0xA55A);
    std::fill_n(previous, framePixels, 0xFFFF);
    runScene(scene, t);
    const std::vector<Pixel565> overWhite = frame();

    const bool ghost = scene != 7 && scene != 8;
    EXPECT_EQ(overBlack != overWhite, ghost) << "scene " << scene;
    if (!ghost) continue;
    // The ghost mix halves both frames: the white one adds 15/31/15 at least.
    int brighter = 0;
    for (uint32_t i = 0; i < framePixels; ++i) brighter += redOf(overWhite[i]) >= redOf(overBlack[i]) + 15;
    EXPECT_EQ(brighter, static_cast<int>(framePixels)) << "scene " << scene;
  }
  std::fill_n(ringSlotPixels(show->ring.ringSlot + 7), framePixels, 0);
}

TEST_F(Scenes_, CreditLinesAreDrawnIntoTheFrameAtTheirRows) {
  struct Case {
    uint32_t showTime;
    int firstRow, lastRow;  // rows that the text may change; none if first > last
  };
  const Case cases[] = {{100, 1, 0}, {200, 20, 39}, {847, 160, 179}, {1100, 20, 179}};
  for (const Case& c : cases) {
    runScene(1, c.showTime);
    runScene(1, c.showTime);
    const std::vector<Pixel565> withText = frame();
    std::fill_n(show->buffers.fontGlyphs, 128 * 1024, 0);
    runScene(1, c.showTime);
    const std::vector<Pixel565> withoutText = frame();
    show->text.buildFontGlyphs();

    int changedInside = 0, changedOutside = 0;
    for (uint32_t y = 0; y < frameHeight; ++y) {
      for (uint32_t x = 0; x < frameWidth; ++x) {
        const bool differs = withText[y * frameWidth + x] != withoutText[y * frameWidth + x];
        const bool inside = static_cast<int>(y) >= c.firstRow && static_cast<int>(y) <= c.lastRow;
        (inside ? changedInside : changedOutside) += differs;
      }
    }
    EXPECT_EQ(changedOutside, 0) << "show time " << c.showTime;
    EXPECT_EQ(changedInside > 0, c.firstRow <= c.lastRow) << "show time " << c.showTime;
  }
}

// For the first 190 units of scene 6 its camera runs at quarter speed; the
// next frame cuts to full speed.
TEST_F(Scenes_, Scene6CameraCutsWhenEntryClockBPasses190) {
  struct Case {
    uint32_t entryClockB;
    int16_t cameraX, cameraZ;
  };
  const Case cases[] = {{188, 3229, -2459}, {190, 3229, -2459}, {191, -3493, -3473}, {400, -1904, 1428}};
  for (const Case& c : cases) {
    show->clock.entryClockB = c.entryClockB;
    show->clock.frameTick = 1234;
    runScene(6, 3000);
    EXPECT_EQ(show->transform.cameraX, c.cameraX) << c.entryClockB;
    EXPECT_EQ(show->transform.cameraZ, c.cameraZ) << c.entryClockB;
    EXPECT_EQ(show->transform.cameraY, show->transform.cameraZ) << c.entryClockB;
    EXPECT_EQ(show->clock.entryStampA, 1234u) << "scene 6 restarts entry clock A";
  }
}

TEST_F(Scenes_, Scene5RestartsEntryClockB) {
  show->clock.frameTick = 4321;
  runScene(5, 2500);
  EXPECT_EQ(show->clock.entryStampB, 4321u);
}

struct Projection {
  const void* vertices;  // the current object's vertices
  std::vector<int> screenY;
  std::vector<bool> inFront;
};

}  // namespace
}  // namespace orvane
