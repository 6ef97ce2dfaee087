// The show: owns every module, runs the start-up sequence, the frame loop and
// the end of the show.
//
// One Show value holds all state of the program, grouped by module under the
// names the modules use; each module is wired at construction to the others it
// reads. A test builds a Show on a VirtualPlatform, runs startUp (or only
// prepare) and catches the ProgramExit that ends every run.
#pragma once

#include <cstdint>
#include <functional>

#include "base/loop_form.h"
#include "effects/rotozoom.h"
#include "effects/text_writer.h"
#include "effects/textures.h"
#include "effects/tunnel.h"
#include "effects/vertex_sprites.h"
#include "engine3d/engine3d.h"
#include "frame/buffers.h"
#include "frame/frame_effects.h"
#include "frame/frame_ring.h"
#include "music/music_binding.h"
#include "platform/platform.h"
#include "show/build.h"
#include "show/scenes.h"
#include "show/show_clock.h"

namespace orvane {

constexpr uint32_t showEndTime = 6100;

struct Show {
  Show(Platform& platform, MusicBinding& music, Build build);

  // The whole start-up sequence; ends in runShow or a failure exit.
  [[noreturn]] void startUp();
  // The start-up up to the screen change: keyboard, ROM selector, Windows
  // check, buffers, row tables, music start-up and its lines, the "Wait."
  // line, objects, font, tunnel tables, textures and maps, normals.
  void prepare();
  // The rest of the start-up: video mode, show clock, music, frame loop.
  [[noreturn]] void enterShow();
  // enterShow without the frame loop: video mode, show clock, music, camera.
  void openShow();
  void checkWindows();
  [[noreturn]] void runShow();
  // runShow without the loop: the ring cleared, the clocks read, the entry
  // clocks started.
  void startFrames();
  // The frame loop from wherever the show stands (after startFrames, or
  // after the state of a later frame was restored from a snapshot).
  [[noreturn]] void continueShow();
  // One turn of the frame loop: clocks, scene, flashes, retrace, present,
  // the hook, ESC.
  void showFrame();
  [[noreturn]] void endShow();
  void runTimeline();
  // Hands the loop form to every module that has vector twins.
  void useLoops(LoopForm form);

  Platform& platform;
  MusicBinding& music;
  Build build;
  // ORVANE_LOOPS as the platform's environment gives it, else the best form
  // the processor runs.
  LoopForm loops = LoopForm::plain;

  uint16_t romSelector = 0;

  ShowClock clock;
  Buffers buffers;
  FrameRing ring;
  FrameEffects effects;
  Tunnel tunnel;
  Textures textures;
  Engine3d engine;
  VertexSprites sprites;
  Rotozoom rotozoom;
  TextWriter text;
  // Last: the scenes drive every module above.
  Scenes scenes{*this};

  // Called after each presented frame, before the keyboard is read: the
  // capture writer's hook. The show itself never sets it.
  std::function<void()> onFramePresented;
};

}  // namespace orvane
