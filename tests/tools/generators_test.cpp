// The committed data/ is what the generators in tools/ make today: each is run
// again into a fresh directory and its files compared byte for byte. These
// tests exercise tools/, not the show, so the sanitizer build leaves them out
// (label "generators").
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

struct Generator {
  const char* name;
  // Each run as ORVANE_TOOLS_DIR/<command> with "{}" standing for the output directory.
  std::vector<std::string> commands;
  std::vector<std::string> files;
};

void PrintTo(const Generator& g, std::ostream* os) { *os << g.name; }

class Generators : public ::testing::TestWithParam<Generator> {};

TEST_P(Generators, ReproduceTheCommittedFiles) {
  const Generator& g = GetParam();
  orvane::testing_support::TempDir dir;
  for (std::string command : g.commands) {
    for (size_t at; (at = command.find("{}")) != std::string::npos;) command.replace(at, 2, dir.str());
    command = std::string(ORVANE_TOOLS_DIR) + "/" + command + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  for (const std::string& name : g.files) {
    const std::string fresh = slurp(dir.path() / name);
    EXPECT_FALSE(fresh.empty()) << name;
    EXPECT_TRUE(fresh == slurp(std::filesystem::path(ORVANE_SOURCE_DIR) / "data" / name))
        << "data/" << name << " is stale: run scripts/update-data.sh";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, Generators,
    ::testing::Values(Generator{"images", {"orvane-make-images {}/images.bin"}, {"images.bin"}},
                      Generator{"objects",
                                {"orvane-make-objects {}"},
                                {"object-0.bin", "object-1.bin", "object-2.bin", "object-3.bin",
                                 "object-4.bin", "object-5.bin"}},
                      Generator{"song",
                                {"orvane-make-song {}/song.xm",
                                 "orvane-make-containers {}/song.xm {}/song.uslm {}/song.mxm"},
                                {"song.xm", "song.uslm", "song.mxm"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
