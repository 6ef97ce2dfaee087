// A music binding that only records the order of its calls, for tests of the
// show driver that must not depend on the song.
#pragma once

#include <string>

#include "music/music_binding.h"

namespace orvane::testing {

class RecordingMusic : public MusicBinding {
 public:
  void initMusic() override { calls += "init "; }
  void startMusic() override { calls += "start "; }
  void stopMusic() override { calls += "stop "; }
  std::string calls;
};

}  // namespace orvane::testing
