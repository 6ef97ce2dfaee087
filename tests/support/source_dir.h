// The checkout the tests compare with (its data/, goldens and sources).
// Compiled into one file of each test program only: every other test file
// then compiles to the same bytes in any checkout, and the compiler cache
// serves it to the next one.
#pragma once

#include <filesystem>

namespace orvane::testing_support {

const std::filesystem::path& sourceDir();

}  // namespace orvane::testing_support
