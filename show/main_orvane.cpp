// orvane: the show with the sound kit's binding.
#include "music/kit/sound_kit_binding.h"
#include "platform/host/program.h"

int main(int argc, char** argv) {
  return orvane::runProgram(argc, argv, orvane::Build::soundKit, orvane::makeSoundKitBinding);
}
