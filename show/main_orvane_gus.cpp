// orvane-gus: the show with the GUS player's binding.
#include "music/gus/gus_binding.h"
#include "platform/host/program.h"

int main(int argc, char** argv) {
  return orvane::runProgram(argc, argv, orvane::Build::gus, orvane::makeGusBinding);
}
