// The committed song files are what the generators make today.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

TEST(SongGenerators, ReproduceTheCommittedFiles) {
  // A directory of its own: another checkout's tests may run at the same time.
  const orvane::testing_support::TempDir temp;
  const std::filesystem::path& dir = temp.path();
  const std::string tools = ORVANE_TOOLS_DIR, data = std::string(ORVANE_SOURCE_DIR) + "/data/";
  ASSERT_EQ(0,
            std::system((tools + "/orvane-make-song " + (dir / "song.xm").string() + " >/dev/null").c_str()));
  ASSERT_EQ(0, std::system((tools + "/orvane-make-containers " + (dir / "song.xm").string() + " " +
                            (dir / "song.uslm").string() + " " + (dir / "song.mxm").string() + " >/dev/null")
                               .c_str()));
  for (const char* name : {"song.xm", "song.uslm", "song.mxm"}) {
    const std::string fresh = slurp(dir / name);
    EXPECT_FALSE(fresh.empty()) << name;
    EXPECT_TRUE(fresh == slurp(data + name)) << "data/" << name << " is stale: rerun the generators";
  }
}

}  // namespace
