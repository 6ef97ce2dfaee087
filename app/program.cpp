/*
 * Turns a command line into one run of the program: a capture, an asset dump or, with neither
 * directory given, the show in a window. runProgram settles bad options, help and version first,
 * then tries the output directories, so a run that cannot write there ends before it starts. The
 * value returned is the exit code.
 */
#include "app/program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "app/asset_dump.h"
#include "app/capture.h"
#include "app/options.h"
#include "app/window.h"

namespace orvane {

namespace {

// Empty when DIR exists (or was made) and a file can be created in it.
std::string checkWritableDir(const std::string& dir) {
  namespace fs = std::filesystem;
  // The error_code overloads report failure as text for the caller's message instead of throwing.
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return ec.message();
  if (!fs::is_directory(dir, ec)) return "not a directory";
  // Creating a real file tests what permission bits alone may not show, such as a read-only file
  // system.
  const fs::path probe = fs::path(dir) / ".orvane-write-check";
  {
    // The inner block closes the probe before it is removed.
    std::ofstream file(probe);
    if (!file) return "not writable";
  }
  fs::remove(probe, ec);
  return {};
}

}  // namespace

const char* programName(Build build) { return build == Build::gus ? "orvane-gus" : "orvane"; }

SoundEnvironment hostSoundEnvironment() {
  SoundEnvironment environment;
  // A variable that is not set gets no entry, which keeps it distinct from one set to an empty
  // string.
  for (const char* name : {"BLASTER", "ULTRASND"})
    if (const char* value = std::getenv(name)) environment[name] = value;
  return environment;
}

int runProgram(int argc, char** argv, Build build, const MusicFactory& makeMusic) {
  const std::string name = programName(build);
  // Skips the program's name; with argc 0 the range is empty rather than reversed.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto parsed = parseOptions(args, name);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return badInputExitCode;
  }
  const Options& options = std::get<Options>(parsed);
  if (options.help) {
    std::fputs(usageText(name).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s %s\n", name.c_str(), ORVANE_VERSION);
    return 0;
  }
  for (const std::string* dir : {&options.captureDir, &options.dumpDir}) {
    if (dir->empty()) continue;
    if (const std::string problem = checkWritableDir(*dir); !problem.empty()) {
      std::fprintf(stderr, "%s: cannot write to directory '%s': %s (see %s --help)\n", name.c_str(),
                   dir->c_str(), problem.c_str(), name.c_str());
      return badInputExitCode;
    }
  }

  // Capture is tested first, so it wins when both directories are given, though both have been
  // checked by then.
  if (!options.captureDir.empty()) {
    CaptureSettings capture;
    capture.dir = options.captureDir;
    capture.fps = options.fps;
    capture.from = options.from;
    capture.to = options.to;
    capture.noFrames = options.noFrames;
    capture.progress = isatty(STDERR_FILENO) == 1;
    capture.environment = hostSoundEnvironment();
    return runCapture(capture, build, makeMusic);
  }
  if (!options.dumpDir.empty())
    return runAssetDump(options.dumpDir, build, makeMusic, hostSoundEnvironment());
  return playInWindow(options, build, makeMusic);
}

}  // namespace orvane
