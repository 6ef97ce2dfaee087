#include "app/cli/program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "app/cli/options.h"
#include "app/cli/show_length.h"
#include "app/cli/sound_choice.h"
#include "app/export/asset_dump.h"
#include "app/export/capture.h"
#include "app/export/video_mode.h"
#include "app/formats/output_file.h"
#include "app/player/window.h"
#include "base/echoed_text.h"
#include "show/show.h"

namespace orvane {

namespace {

// Empty when DIR exists (or was made) and a file can be created in it.
std::string checkWritableDir(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return ec.message();
  if (!fs::is_directory(dir, ec)) return "not a directory";
  // A temporary file is never a name that exists, so the check cannot write
  // through a symlink or touch anything already there.
  OutputFile probe;
  if (!probe.create((fs::path(dir) / "write-check").string())) return std::strerror(probe.errorNumber());
  return {};
}

// Usage and version go to stdout; when it cannot take them (a full disk,
// a closed pipe), saying nothing and exiting 0 would pass for success.
int writeToStdout(const std::string& text, const std::string& name) {
  const bool written = std::fputs(text.c_str(), stdout) >= 0;
  if (written && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "%s: cannot write to stdout: %s\n", name.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace

const char* programName(Build build) { return build == Build::gus ? "orvane-gus" : "orvane"; }

SoundEnvironment hostSoundEnvironment() {
  SoundEnvironment environment;
  for (const char* name : {"BLASTER", "ULTRASND"})
    if (const char* value = std::getenv(name)) environment[name] = value;
  return environment;
}

int runProgram(int argc, char** argv, Build build, const MusicFactory& makeMusic) {
  const std::string name = programName(build);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto parsed = parseOptions(args, name, showLengthSeconds(build));
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return badInputExitCode;
  }
  const Options& options = std::get<Options>(parsed);
  if (options.help) return writeToStdout(usageText(name), name);
  if (options.version) return writeToStdout(name + " " + ORVANE_VERSION + "\n", name);
  for (const std::string* dir : {&options.captureDir, &options.dumpDir}) {
    if (dir->empty()) continue;
    if (const std::string problem = checkWritableDir(*dir); !problem.empty()) {
      std::fprintf(stderr, "%s: cannot write to directory '%s': %s (see %s --help)\n", name.c_str(),
                   echoedText(*dir).c_str(), problem.c_str(), name.c_str());
      return badInputExitCode;
    }
  }

  if (!options.captureDir.empty()) {
    CaptureSettings capture;
    capture.dir = options.captureDir;
    capture.fps = options.fps;
    capture.from = options.from;
    capture.to = options.to;
    capture.noFrames = options.noFrames;
    capture.progress = isatty(STDERR_FILENO) == 1;
    const SoundChoice sound = runSoundChoice(options.sound, hostSoundEnvironment(), build);
    capture.environment = sound.environment;
    capture.soundOutput = sound.output;
    return runCapture(capture, build, makeMusic);
  }
  if (!options.videoFile.empty()) return writeVideo(options, build, makeMusic);
  if (!options.dumpDir.empty())
    return runAssetDump(options.dumpDir, build, makeMusic,
                        runSoundChoice(options.sound, hostSoundEnvironment(), build).environment);
  return playInWindow(options, build, makeMusic);
}

}  // namespace orvane
