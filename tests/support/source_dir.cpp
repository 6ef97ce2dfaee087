/*
 * Turns the ORVANE_SOURCE_DIR macro into one path, built on first call.
 */
#include "tests/support/source_dir.h"

namespace orvane::testing_support {

const std::filesystem::path& sourceDir() {
  static const std::filesystem::path dir(ORVANE_SOURCE_DIR);
  return dir;
}

}  // namespace orvane::testing_support
