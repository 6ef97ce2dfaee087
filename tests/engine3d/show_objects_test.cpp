// The engine's place in the start-up: objects loaded, normals prepared, and
// the camera where the first scene expects it.
#include <gtest/gtest.h>

#include "platform/virtual/virtual_platform.h"
#include "show/show.h"
#include "tests/support/recording_music.h"

namespace orvane {
namespace {

TEST(ShowObjects, StartUpLoadsObjectsAndPlacesTheCamera) {
  VirtualPlatform platform;
  testing::RecordingMusic music;
  Show show(platform, music, Build::soundKit);
  show.prepare();
  for (ObjectRecord* record : show.engine.objects.objectSlots) ASSERT_NE(record, nullptr);
  EXPECT_EQ(show.engine.objects.currentVertices, show.engine.objects.objectSlots[dolphinObject]->vertices());
  const VertexNormal tip = show.engine.objects.objectSlots[starRingObject]->normals()[0];
  EXPECT_EQ(tip.x, 16384);

  show.engine.transform.cameraZ = 123;
  // The one frame before ESC falls in scene 4 (show time 2,000), which does
  // not move the camera; the orbit scenes would overwrite it.
  int tickReads = 0;
  platform.overrideTicks([&](uint64_t) { return tickReads++ == 0 ? 0u : 1000u; });
  platform.scriptKey(0, escScanCode);
  try {
    show.enterShow();
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  EXPECT_EQ(show.engine.transform.cameraX, 0);
  EXPECT_EQ(show.engine.transform.cameraY, 0);
  EXPECT_EQ(show.engine.transform.cameraZ, -6000);
  EXPECT_EQ(show.engine.transform.targetZ, 0);
}

}  // namespace
}  // namespace orvane
