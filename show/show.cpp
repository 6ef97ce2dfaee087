/*
 * Builds the show's modules around one platform and runs them. prepare fills buffers, tables,
 * objects and textures while the text screen is still up; openShow then switches the video mode
 * and starts clock and music. After startFrames, each showFrame reads the clocks, draws by them
 * and presents the result. The loop has no exit of its own: ESC leads to endShow, which leaves
 * through exitProgram.
 */
#include "show/show.h"

#include "platform/platform.h"
#include "show/console_texts.h"

namespace orvane {

Show::Show(Platform& platform, MusicBinding& music, Build build)
    : platform(platform),
      music(music),
      build(build),
      clock(platform, build),
      buffers(platform),
      ring(buffers, clock, platform),
      effects(buffers, ring, clock),
      tunnel(buffers, clock, platform),
      textures(buffers),
      engine(platform, buffers, ring, clock),
      sprites(engine.objects, engine.transform, buffers, ring),
      text(buffers, platform, romSelector) {
  useLoops(loopFormFromSetting(platform.environment("ORVANE_LOOPS")));
}

void Show::useLoops(LoopForm form) {
  loops = form;
  effects.loops = form;
  tunnel.loops = form;
  engine.rasteriser.loops = form;
  sprites.loops = form;
  rotozoom.loops = form;
}

void Show::startUp() {
  prepare();
  enterShow();
}

void Show::checkWindows() {
  clock.windowsActive = 0;
  // updateClocks takes its factor from this flag: Build::gus gets 2 with it and 1 without,
  // Build::soundKit 2 either way.
  if (platform.systemType() >= 3) clock.windowsActive = 1;
}

// The order is the original's: the console shows the music lines, then
// "Wait." and the tunnel builders' five dots, before the screen changes.
void Show::prepare() {
  platform.takeOverKeyboard();
  romSelector = platform.createRomDescriptor(romSegmentBase, 0x0F);
  checkWindows();
  buffers.allocateBuffers();
  ring.buildRowTables();
  music.initMusic();
  if (build == Build::gus) platform.print(gusPlayerLine);
  platform.print(waitLine);
  engine.objects.loadAllObjects();
  text.buildFontGlyphs();
  tunnel.buildTunnelPlanes();
  tunnel.buildTunnelTable();
  textures.buildTexturePages();
  textures.buildIntensityMap();
  textures.buildBumpMap();
  engine.objects.prepareObjectNormals();
}

void Show::enterShow() {
  openShow();
  runShow();
}

void Show::openShow() {
  // Tried before clock and music start, so a failure has neither to stop.
  if (platform.setVesaMode(vesaModeHiColor320x200) != vesaStatusSuccess) {
    platform.print(modeFailureText);
    // The original left with code 0 here, reporting the failure as success.
    platform.exitProgram(1);
  }
  clock.startShowClock();
  music.startMusic();
  // No scene moves the target; every scene that uses the camera sets it.
  engine.transform.targetX = 0, engine.transform.targetY = 0, engine.transform.targetZ = 0;
  engine.transform.cameraX = 0, engine.transform.cameraY = 0, engine.transform.cameraZ = -6000;
}

void Show::runShow() {
  startFrames();
  continueShow();
}

void Show::startFrames() {
  ring.resetRing();
  // The restarts copy frameTick, so a reading has to come first; without it both stamps would take
  // an old tick.
  clock.updateClocks();
  clock.restartEntryClockA();
  clock.restartEntryClockB();
}

void Show::continueShow() {
  for (;;) showFrame();
}

void Show::showFrame() {
  clock.updateClocks();
  runTimeline();
  effects.applyFlashCues();

  platform.waitForRetrace();
  ring.presentFrame();
  if (onFramePresented) onFramePresented();
  // Read after the hook, so the frame on which ESC is seen has still been presented and handed on.
  if (platform.readKeyboardPort() == escScanCode) endShow();
}

void Show::endShow() {
  music.stopMusic();
  platform.freeDescriptor(romSelector);
  // Text mode has to be back before the end texts are printed.
  platform.setTextMode();
  platform.print(endTextCredits);
  platform.print(endTextContact);
  platform.print(endTextHomePage);
  platform.print(endTextParty);
  platform.exitProgram(0);
}

}  // namespace orvane
