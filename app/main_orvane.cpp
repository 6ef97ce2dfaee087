// orvane: the show with the sound kit's binding.
#include "app/program_modes.h"
#include "music/kit/sound_kit_binding.h"

int main(int argc, char** argv) {
  return orvane::runProgram(argc, argv, orvane::Build::soundKit, orvane::makeSoundKitBinding,
                            orvane::programModes());
}
