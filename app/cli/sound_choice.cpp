#include "app/cli/sound_choice.h"

namespace orvane {

namespace {

struct NamedDevice {
  const char* name;
  const char* variable;  // nullptr: neither is set
  const char* value;
  const char* deviceLine;
};

// The lines of the README's table, one card each. The GUS is found from
// ULTRASND alone, so a BLASTER beside it would change nothing; each choice
// still sets just its own variable, as a machine with that one card would.
constexpr NamedDevice kitDevices[] = {
    {"gus", "ULTRASND", "240,1,1,5,5", "GRAVIS UltraSound"},
    {"sb16", "BLASTER", "A220 I5 D1 H5 T6", "Sound Blaster 16"},
    {"sbpro", "BLASTER", "A220 I5 D1 T4", "Sound Blaster Pro"},
    {"sb2", "BLASTER", "A220 I5 D1 T3", "Sound Blaster v2.0"},
    {"sb1", "BLASTER", "A220 I5 D1 T1", "Sound Blaster v1.0 or clone"},
    {"speaker", nullptr, nullptr, "Internal Speaker"},
};

bool inBuild(const NamedDevice& d, Build build) {
  return build == Build::soundKit || std::string(d.name) == "gus";
}

// The host's other variables (ORVANE_LOOPS) with the named card's in place of its own.
SoundChoice withHost(SoundChoice choice, const SoundEnvironment& host) {
  for (const auto& [name, value] : host)
    if (name != "BLASTER" && name != "ULTRASND") choice.environment.emplace(name, value);
  return choice;
}

}  // namespace

std::vector<std::string> soundDeviceNames(Build build) {
  std::vector<std::string> names;
  for (const NamedDevice& d : kitDevices)
    if (inBuild(d, build)) names.emplace_back(d.name);
  names.emplace_back("none");
  return names;
}

std::string soundDeviceList(Build build) {
  const std::vector<std::string> names = soundDeviceNames(build);
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
    list += names[i];
  }
  return list;
}

std::optional<SoundChoice> soundChoiceFor(const std::string& device, Build build) {
  if (device == "none") return SoundChoice{{}, false};
  for (const NamedDevice& d : kitDevices) {
    if (device != d.name || !inBuild(d, build)) continue;
    SoundChoice choice;
    if (d.variable) choice.environment[d.variable] = d.value;
    return choice;
  }
  return std::nullopt;
}

SoundChoice videoSoundChoice(const std::string& device, const SoundEnvironment& host, Build build,
                             std::string& note) {
  note.clear();
  if (!device.empty()) {
    if (auto choice = soundChoiceFor(device, build)) return withHost(*choice, host);
  }
  if (host.count("BLASTER") || host.count("ULTRASND")) return SoundChoice{host, true};
  if (build == Build::gus) {
    note = "no ULTRASND, so no GUS and a silent video, as on DOS (--sound gus gives it music)";
    return SoundChoice{host, true};
  }
  note = std::string("sound: ") + kitDevices[0].deviceLine + ", the best card here (--sound chooses another)";
  return withHost(*soundChoiceFor(kitDevices[0].name, build), host);
}

SoundChoice runSoundChoice(const std::string& device, const SoundEnvironment& host, Build build) {
  if (!device.empty()) {
    if (auto choice = soundChoiceFor(device, build)) return withHost(*choice, host);
  }
  return SoundChoice{host, true};
}

}  // namespace orvane
