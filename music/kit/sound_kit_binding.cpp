#include "music/kit/sound_kit_binding.h"

namespace orvane {

namespace {
// Silent until the song and the kit emulation arrive.
class SoundKitBinding : public MusicBinding {
 public:
  void initMusic() override {}
  void startMusic() override {}
  void stopMusic() override {}
};
}  // namespace

std::unique_ptr<MusicBinding> makeSoundKitBinding(Platform&) { return std::make_unique<SoundKitBinding>(); }

}  // namespace orvane
