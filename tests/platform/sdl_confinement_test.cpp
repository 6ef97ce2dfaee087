// Only platform/sdl may talk to SDL: the core must stay free of OS calls and
// the capture, tests and tools must build without a window system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(SdlConfinement, NoSourceOutsidePlatformSdlIncludesSdl) {
  namespace fs = std::filesystem;
  const fs::path root = ORVANE_SOURCE_DIR;
  // Built from pieces so that this file does not match itself.
  const std::string angled = std::string("#include <") + "SDL";
  const std::string quoted = std::string("#include \"") + "SDL";
  for (const char* dir :
       {"show", "frame", "engine3d", "effects", "music", "platform", "tools", "tests", "bench"}) {
    if (!fs::exists(root / dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      const fs::path& path = entry.path();
      if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp")) continue;
      if (path.parent_path() == root / "platform" / "sdl") continue;
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      const std::string source = text.str();
      EXPECT_EQ(source.find(angled), std::string::npos) << path;
      EXPECT_EQ(source.find(quoted), std::string::npos) << path;
    }
  }
}

}  // namespace
