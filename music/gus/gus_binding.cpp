#include "music/gus/gus_binding.h"

namespace orvane {

namespace {
// Silent until the song and the kit emulation arrive.
class GusBinding : public MusicBinding {
 public:
  void initMusic() override {}
  void startMusic() override {}
  void stopMusic() override {}
};
}  // namespace

std::unique_ptr<MusicBinding> makeGusBinding(Platform&) { return std::make_unique<GusBinding>(); }

}  // namespace orvane
