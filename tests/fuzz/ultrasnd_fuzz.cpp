// libFuzzer target: the ULTRASND variable, as both builds read it. The port
// is either 0 (no card) or 200h + 10h x the second character's digit value,
// and only for values of the form "2?0,..."; the sound kit picks the GUS
// exactly for the ports 210h..250h.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "music/kit/sound_kit_binding.h"
#include "music/ultrasnd_port.h"
#include "platform/virtual/virtual_platform.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An environment variable ends at its first NUL.
  const std::string value(reinterpret_cast<const char*>(data), size);
  const std::string variable = value.substr(0, value.find('\0'));
  const uint16_t port = orvane::ultrasndPort(variable.c_str());
  const bool shaped = variable.size() >= 4 && variable[0] == '2' && variable[2] == '0' && variable[3] == ',';
  if (shaped) {
    require(port == static_cast<uint16_t>(0x200 + 0x10 * (static_cast<unsigned char>(variable[1]) - '0')));
  } else {
    require(port == 0);
  }

  static orvane::VirtualPlatform platform;
  platform.setEnvironment("ULTRASND", variable);
  const auto choice = orvane::kit::detectDevice(platform);
  const bool gusPort = port >= 0x210 && port <= 0x250 && port % 0x10 == 0;
  require((choice.device == orvane::kit::Device::gus) == gusPort);
  require(gusPort || choice.device == orvane::kit::Device::speaker);
  return 0;
}
