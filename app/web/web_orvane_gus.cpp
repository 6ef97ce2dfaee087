// orvane-gus in the browser: the show with the GUS player's binding.
#include "app/web/web_program.h"
#include "music/gus/gus_binding.h"

int main(int argc, char** argv) {
  return orvane::runWebShow(argc, argv, orvane::Build::gus, orvane::makeGusBinding);
}
