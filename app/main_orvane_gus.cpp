// orvane-gus: the show with the GUS player's binding.
#include "app/program_modes.h"
#include "music/gus/gus_binding.h"

int main(int argc, char** argv) {
  return orvane::runProgram(argc, argv, orvane::Build::gus, orvane::makeGusBinding, orvane::programModes());
}
