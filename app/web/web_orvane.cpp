// orvane in the browser: the show with the sound kit's binding.
#include "app/web/web_program.h"
#include "music/kit/sound_kit_binding.h"

int main(int argc, char** argv) {
  return orvane::runWebShow(argc, argv, orvane::Build::soundKit, orvane::makeSoundKitBinding);
}
