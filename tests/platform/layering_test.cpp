// The layers run one way: a folder includes only itself and the layers below
// it, only platform/sdl talks to SDL and only platform/web to emscripten.
// Without this check an upward include creeps in unnoticed (a drawing module
// reaching for the show driver's clock) and the core can no longer be built or
// tested without what sits above it.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The layer of a path relative to the source root: its folder, except that
// platform/ and music/ hold an interface (their own files) beside
// implementations in subfolders, and app/ holds the mains beside its rooms.
std::string layerOf(const std::string& path) {
  const auto slash = path.find('/');
  if (slash == std::string::npos) return "";
  const std::string top = path.substr(0, slash);
  if (top == "platform" || top == "music" || top == "app") {
    const auto second = path.find('/', slash + 1);
    if (second != std::string::npos) return path.substr(0, second);
  }
  return top;
}

// What each layer may include besides itself. Tests, benchmarks and tools sit
// outside the layers and may include any of them (never the tests).
const std::map<std::string, std::set<std::string>>& allowedIncludes() {
  static const std::map<std::string, std::set<std::string>> allowed = [] {
    const std::set<std::string> core = {"base", "platform", "data"};
    std::map<std::string, std::set<std::string>> a;
    a["base"] = {};
    a["data"] = {};
    // platform/ holds the interface and the emulated PC beside it, which
    // builds its ROM from the embedded font.
    a["platform"] = {"base", "data"};
    a["frame"] = core;
    a["engine3d"] = {"base", "platform", "data", "frame"};
    a["music"] = core;
    a["music/kit"] = {"base", "platform", "data", "music"};
    a["music/gus"] = {"base", "platform", "data", "music"};
    a["effects"] = {"base", "platform", "data", "frame", "engine3d"};
    a["show"] = {"base", "platform", "data", "frame", "engine3d", "music", "effects"};
    for (const char* impl : {"platform/virtual", "platform/sdl", "platform/web"}) {
      a[impl] = core;
    }
    std::set<std::string> everything;
    for (const auto& [layer, _] : a) everything.insert(layer);
    // The rooms of app/, bottom first: the formats know bytes and pixels
    // only; the command line hands the modes what it parsed; export and
    // player are the modes, side by side; the web programs play on the
    // player's session; the mains (app/ itself) see every room.
    a["app/formats"] = {"base"};
    const auto above = [&everything](std::initializer_list<const char*> rooms) {
      std::set<std::string> allowed = everything;
      allowed.insert(rooms.begin(), rooms.end());
      return allowed;
    };
    a["app/cli"] = above({"app/formats"});
    a["app/export"] = above({"app/formats", "app/cli"});
    a["app/player"] = above({"app/formats", "app/cli"});
    a["app/web"] = above({"app/formats", "app/cli", "app/player"});
    for (const char* room : {"app/formats", "app/cli", "app/export", "app/player", "app/web"})
      everything.insert(room);
    a["app"] = everything;
    everything.insert("app");
    a["bench"] = everything;
    a["tools"] = everything;
    everything.insert("tests");
    a["tests"] = everything;
    return a;
  }();
  return allowed;
}

// The show core: it runs on any platform, so of platform/ it knows only the
// contract.
const std::set<std::string>& coreLayers() {
  static const std::set<std::string> core = {"frame",     "engine3d", "music", "music/kit",
                                             "music/gus", "effects",  "show"};
  return core;
}

struct Violation {
  std::string file;
  std::string include;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The path of a line `#include "path"` (spaces allowed around the '#'). A
// hand-written match: std::regex alone doubled this file's compile time.
std::optional<std::string> quotedInclude(const std::string& line) {
  size_t at = 0;
  const auto skipSpace = [&] {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
  };
  const auto take = [&](const std::string& word) {
    if (line.compare(at, word.size(), word) != 0) return false;
    at += word.size();
    return true;
  };
  skipSpace();
  if (!take("#")) return std::nullopt;
  skipSpace();
  if (!take("include")) return std::nullopt;
  skipSpace();
  if (!take("\"")) return std::nullopt;
  const size_t end = line.find('"', at);
  if (end == std::string::npos || end == at) return std::nullopt;
  return line.substr(at, end - at);
}

// Every quoted include of every source under `root` that its layer may not
// make, and every SDL include outside platform/sdl.
std::vector<Violation> layerViolations(const fs::path& root) {
  // Built from pieces so that this file does not match itself.
  const std::string sdlAngled = std::string("#include <") + "SDL";
  const std::string sdlQuoted = std::string("#include \"") + "SDL";
  const std::string emscriptenAngled = std::string("#include <") + "emscripten";
  std::vector<Violation> found;
  for (const auto& [layer, allowed] : allowedIncludes()) {
    if (layer.find('/') != std::string::npos || !fs::exists(root / layer)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / layer)) {
      const fs::path& path = entry.path();
      if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp")) continue;
      const std::string rel = fs::relative(path, root).generic_string();
      const std::string from = layerOf(rel);
      const auto rule = allowedIncludes().find(from);
      const std::string source = slurp(path);
      if (from != "platform/sdl" &&
          (source.find(sdlAngled) != std::string::npos || source.find(sdlQuoted) != std::string::npos)) {
        found.push_back({rel, "SDL"});
      }
      if (from != "platform/web" && source.find(emscriptenAngled) != std::string::npos) {
        found.push_back({rel, "emscripten"});
      }
      std::istringstream lines(source);
      for (std::string line; std::getline(lines, line);) {
        const std::optional<std::string> included = quotedInclude(line);
        if (!included) continue;
        const std::string to = layerOf(*included);
        if (to.empty() || to == from) continue;  // a file of the same folder, or <system> style
        if (rule == allowedIncludes().end() || !rule->second.count(to)) {
          found.push_back({rel, *included});
        } else if (to == "platform" && coreLayers().count(from) && *included != "platform/platform.h") {
          // The core sees the machine through the contract alone, never
          // through the emulated PC that the implementations share.
          found.push_back({rel, *included});
        }
      }
    }
  }
  return found;
}

TEST(Layering, NoIncludeRunsUpwardAndOnlyTheirPlatformsIncludeSdlAndEmscripten) {
  for (const Violation& v : layerViolations(orvane::testing_support::sourceDir())) {
    ADD_FAILURE() << v.file << " includes " << v.include;
  }
}

TEST(Layering, APlantedUpwardIncludeIsFound) {
  orvane::testing_support::TempDir dir;
  const auto write = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((dir.path() / rel).parent_path());
    std::ofstream(dir.path() / rel) << text;
  };
  write("frame/ok.h", "#include \"base/exact.h\"\n#include \"platform/platform.h\"\n#include <vector>\n");
  write("show/ok.cpp", "#include \"music/music_binding.h\"\n#include \"effects/tunnel.h\"\n");
  write("app/ok.cpp", "#include \"platform/sdl/sdl_platform.h\"\n#include \"show/show.h\"\n");
  write("engine3d/up.cpp", "#include \"frame/buffers.h\"\n  #  include \"show/show_clock.h\"\n");
  write("show/binding.cpp", "#include \"music/kit/sound_kit_binding.h\"\n");
  write("platform/virtual/sideways.h", "#include \"platform/sdl/sdl_platform.h\"\n");
  write("platform/up.cpp",
        "#include \"platform/virtual/virtual_platform.h\"\n#include \"data/embedded.h\"\n");
  write("platform/virtual/ok.h", "#include \"platform/pc_platform.h\"\n#include \"platform/tick_clock.h\"\n");
  write("show/machine.cpp", "#include \"platform/platform.h\"\n#include \"platform/emulated_pc.h\"\n");
  write("music/gus/other.cpp", "#include \"music/kit/sound_kit_binding.h\"\n");
  write("effects/window.cpp", std::string("#include <") + "SDL.h>\n");
  write("platform/web/ok.cpp",
        std::string("#include <") + "emscripten.h>\n#include \"platform/dos_text.h\"\n");
  write("app/web.cpp", std::string("#include <") + "emscripten/html5.h>\n");
  write("platform/web/sideways.cpp", "#include \"platform/sdl/sdl_platform.h\"\n");
  write("app/main_ok.cpp", "#include \"app/export/capture.h\"\n#include \"app/player/window.h\"\n");
  write("app/export/ok.cpp", "#include \"app/cli/options.h\"\n#include \"app/formats/png_image.h\"\n");
  write("app/cli/up.cpp", "#include \"app/cli/options.h\"\n#include \"app/export/capture.h\"\n");
  write("app/export/sideways.cpp", "#include \"app/player/window.h\"\n");
  write("app/formats/up.cpp", "#include \"base/exact.h\"\n#include \"show/show.h\"\n");

  std::set<std::string> got;
  for (const Violation& v : layerViolations(dir.path())) got.insert(v.file + " -> " + v.include);
  const std::set<std::string> expected = {
      "engine3d/up.cpp -> show/show_clock.h",
      "show/binding.cpp -> music/kit/sound_kit_binding.h",
      "platform/virtual/sideways.h -> platform/sdl/sdl_platform.h",
      "platform/up.cpp -> platform/virtual/virtual_platform.h",
      "show/machine.cpp -> platform/emulated_pc.h",
      "music/gus/other.cpp -> music/kit/sound_kit_binding.h",
      "effects/window.cpp -> SDL",
      "app/web.cpp -> emscripten",
      "platform/web/sideways.cpp -> platform/sdl/sdl_platform.h",
      "app/cli/up.cpp -> app/export/capture.h",
      "app/export/sideways.cpp -> app/player/window.h",
      "app/formats/up.cpp -> show/show.h",
  };
  EXPECT_EQ(got, expected);
}

}  // namespace
