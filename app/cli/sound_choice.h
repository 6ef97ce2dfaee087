// --sound DEVICE: the card a run plays on, named instead of described.
//
// Each name stands for the environment lines a DOS user would have set for
// that card (the README's table), and replaces BLASTER and ULTRASND as the
// host has them. "none" plays on no output at all: the GUS build then finds no
// card, as the original did without one; the sound kit still finds the PC
// speaker every PC had, and the show runs exactly as with it, silently.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli/program.h"
#include "show/build.h"

namespace orvane {

struct SoundChoice {
  SoundEnvironment environment;  // what the run sees: the card's variables and the host's others
  bool output = true;            // false: the device plays into nothing
};

// The names --sound takes in a build, the best device first.
std::vector<std::string> soundDeviceNames(Build build);
// The names as the program's help and error lines list them ("gus, sb16, ... or none").
std::string soundDeviceList(Build build);

// What `device` stands for in `build` (its variables alone); nullopt when the
// build has no such device.
std::optional<SoundChoice> soundChoiceFor(const std::string& device, Build build);

// A video export's sound: the --sound device when given, else the host's
// BLASTER and ULTRASND when either is set, else the best device of the sound
// kit build (orvane-gus keeps its rule: a GUS only when ULTRASND says so).
// `note` gets the line that says which device was taken and how to choose,
// when the choice was not the user's; empty otherwise.
SoundChoice videoSoundChoice(const std::string& device, const SoundEnvironment& host, Build build,
                             std::string& note);

// Every other run: the --sound device when given, else the host's variables,
// as on DOS.
SoundChoice runSoundChoice(const std::string& device, const SoundEnvironment& host, Build build);

}  // namespace orvane
