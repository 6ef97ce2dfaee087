// The scenes on a prepared show: what each one leaves for the next, the entry
// clock switches of scenes 6 and 7, and which frames get a ghost trail.
#include "show/scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "frame/buffers.h"
#include "platform/virtual/virtual_platform.h"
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
    EXPECT_EQ(show->engine.transform.cameraX, c.cameraX) << c.entryClockB;
    EXPECT_EQ(show->engine.transform.cameraZ, c.cameraZ) << c.entryClockB;
    EXPECT_EQ(show->engine.transform.cameraY, show->engine.transform.cameraZ) << c.entryClockB;
    EXPECT_EQ(show->clock.entryStampA, 1234u) << "scene 6 restarts entry clock A";
  }
}

TEST_F(Scenes_, Scene5RestartsEntryClockB) {
  show->clock.frameTick = 4321;
  runScene(5, 2500);
  EXPECT_EQ(show->clock.entryStampB, 4321u);
}

struct Projection {
  const void* vertices;  // the current object's vertex array
  std::vector<int16_t> screenY;
  std::vector<bool> inFront;
};

Projection projectionOf(const Show& show, int32_t depthOffset) {
  Projection p{show.engine.objects.currentVertices, {}, {}};
  for (uint32_t i = 0; i < show.engine.objects.currentVertexCount; ++i) {
    p.screenY.push_back(show.engine.transform.screenVertices[i].y);
    p.inFront.push_back(int32_t{show.engine.transform.viewVertices[i].z} + depthOffset < 0);
  }
  return p;
}

// Scene 7 shows the starfish up to entry clock 375 and the dolphin after it;
// each slides down by 2 rows per unit in its last stretch. The offset is
// measured against the same object at the same show time without a slide.
TEST_F(Scenes_, Scene7ObjectAndCentreRowFollowEntryClockA) {
  struct Case {
    uint32_t entryClockA;
    int slot;
    int centreOffset;
  };
  const Case cases[] = {{300, 0, 0}, {301, 0, 2}, {375, 0, 150}, {376, 1, 0},
                        {675, 1, 0}, {676, 1, 2}, {750, 1, 150}};
  const uint32_t t = 3600;
  for (const Case& c : cases) {
    show->engine.objects.activateObject(show->engine.objects.objectSlots[c.slot]);
    const void* expectedVertices = show->engine.objects.currentVertices;

    show->clock.entryClockA = c.slot == 0 ? 300 : 376;
    runScene(7, t);
    const Projection base = projectionOf(*show, -3000);
    show->clock.entryClockA = c.entryClockA;
    runScene(7, t);
    const Projection moved = projectionOf(*show, -3000);

    EXPECT_EQ(moved.vertices, expectedVertices) << c.entryClockA;
    EXPECT_EQ(show->engine.transform.screenCentreY, 100) << "reset after the object, " << c.entryClockA;
    ASSERT_EQ(moved.screenY.size(), base.screenY.size());
    int compared = 0;
    for (size_t i = 0; i < moved.screenY.size(); ++i) {
      if (!moved.inFront[i]) continue;
      ++compared;
      EXPECT_EQ(moved.screenY[i] - base.screenY[i], c.centreOffset) << c.entryClockA << " vertex " << i;
    }
    EXPECT_GT(compared, 0) << c.entryClockA;
  }
}

std::vector<int16_t> viewCoordinates(const Show& show) {
  std::vector<int16_t> v;
  for (uint32_t i = 0; i < show.engine.objects.currentVertexCount; ++i) {
    v.push_back(show.engine.transform.viewVertices[i].x);
    v.push_back(show.engine.transform.viewVertices[i].y);
    v.push_back(show.engine.transform.viewVertices[i].z);
  }
  return v;
}

// Scene 10 sets no scale: the dolphin is drawn at what scene 9's last frame
// left, about 0.56 when that frame fell on 4,795.
TEST_F(Scenes_, Scene10KeepsTheScaleOfScene9sLastFrame) {
  std::vector<int16_t> dolphinAfter[2];
  const uint32_t lastScene9Times[2] = {4795, 4700};
  for (int run = 0; run < 2; ++run) {
    runScene(9, lastScene9Times[run]);
    const float left = show->engine.transform.objectScale;
    runScene(10, 4800);
    runScene(10, 5100);
    EXPECT_EQ(show->engine.transform.objectScale, left) << lastScene9Times[run];
    runScene(10, 4900);
    dolphinAfter[run] = viewCoordinates(*show);
    if (run == 0) {
      EXPECT_NEAR(left, 0.5602, 1e-4);
    }
  }
  EXPECT_NE(dolphinAfter[0], dolphinAfter[1]);
}

// Scene 5's normals pass leaves normalsPass at 1, so scene 6's look-at
// transform ignores objectScale; scene 11's sprite passes leave it at 0, so
// scene 12's pulsing scale takes effect.
TEST_F(Scenes_, NormalsPassLeftByTheSceneBeforeDecidesTheOrbitScale) {
  show->clock.entryClockB = 300;
  runScene(5, 2700);
  EXPECT_EQ(show->engine.transform.normalsPass, 1);
  show->engine.transform.objectScale = 0.3f;
  runScene(6, 3000);
  const std::vector<int16_t> atSmallScale = viewCoordinates(*show);
  runScene(5, 2700);
  show->engine.transform.objectScale = 1.0f;
  runScene(6, 3000);
  EXPECT_EQ(viewCoordinates(*show), atSmallScale);

  runScene(11, 5500);
  EXPECT_EQ(show->engine.transform.normalsPass, 0);
  runScene(12, 5600);
  const std::vector<int16_t> scaled = viewCoordinates(*show);
  runScene(5, 2700);
  runScene(12, 5600);
  EXPECT_NE(viewCoordinates(*show), scaled);
}

}  // namespace
}  // namespace orvane
