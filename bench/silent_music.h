// A music binding that plays nothing: the benchmarks time the picture alone.
#pragma once

#include "music/music_binding.h"

namespace orvane {

class SilentMusic : public MusicBinding {
 public:
  void initMusic() override {}
  void startMusic() override {}
  void stopMusic() override {}
};

}  // namespace orvane
