// libFuzzer target: the BLASTER variable, as the sound kit reads it. Any
// value names one of the Sound Blaster models, with one of their outputs.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "music/kit/sound_kit_binding.h"
#include "platform/virtual/virtual_platform.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string value(reinterpret_cast<const char*>(data), size);
  static orvane::VirtualPlatform platform;
  platform.setEnvironment("BLASTER", value.substr(0, value.find('\0')));
  const auto choice = orvane::kit::detectDevice(platform);
  using orvane::kit::Device;
  require(choice.device != Device::gus && choice.device != Device::speaker);
  require(std::strncmp(choice.nameText, "Sound Blaster ", 14) == 0);
  const int rate = choice.output.sampleRate;
  require(rate == 22050 || rate == 44100);
  return 0;
}
