#include "app/cli/program.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "app/cli/options.h"
#include "app/cli/show_length.h"
#include "app/cli/standard_streams.h"
#include "app/formats/directory_lock.h"
#include "app/formats/output_file.h"
#include "base/echoed_text.h"
#include "base/loop_form.h"

namespace orvane {

namespace {

// Empty when DIR exists (or was made) and a file can be created in it, and,
// given a lock, when no other capture holds DIR (which is then the lock's).
std::string checkWritableDir(const std::string& dir, DirectoryLock* lock) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return ec.message();
  if (!fs::is_directory(dir, ec)) return "not a directory";
  // Before the probe below: a directory in use is left as it is.
  if (lock) {
    if (std::string problem = lock->acquire(dir); !problem.empty()) return problem;
  }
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

// A mode this build was made without.
int notBuiltIn(const std::string& name, const char* what) {
  std::fprintf(stderr, "%s: this build has no %s; use --capture DIR or --dump-assets DIR (see %s --help)\n",
               name.c_str(), what, name.c_str());
  return badInputExitCode;
}

}  // namespace

std::string loopSettingProblem(const char* value) {
  if (value == nullptr) return {};
  const std::optional<LoopForm> form = parseLoopForm(value);
  if (!form) return "ORVANE_LOOPS must be plain, sse2 or avx2, not '" + echoedText(value) + "'";
  if (!loopFormRuns(*form))
    return std::string("ORVANE_LOOPS=") + value + ": this build or processor has no such loops";
  return {};
}

const char* programName(Build build) { return build == Build::gus ? "orvane-gus" : "orvane"; }

SoundEnvironment hostSoundEnvironment() {
  SoundEnvironment environment;
  for (const char* name : {"BLASTER", "ULTRASND", "ORVANE_LOOPS"})
    if (const char* value = std::getenv(name)) environment[name] = value;
  return environment;
}

int runProgram(int argc, char** argv, Build build, const MusicFactory& makeMusic, const Modes& modes) {
  const std::string name = programName(build);
  if (!openClosedStandardStreams()) {
    std::fprintf(stderr, "%s: a standard stream is closed and /dev/null cannot take its place: %s\n",
                 name.c_str(), std::strerror(errno));
    return 1;
  }
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto parsed = parseOptions(args, name, showLengthSeconds(build));
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return badInputExitCode;
  }
  const Options& options = std::get<Options>(parsed);
  if (options.help) return writeToStdout(usageText(name), name);
  if (options.version) return writeToStdout(name + " " + ORVANE_VERSION + "\n", name);
  if (const std::string problem = loopSettingProblem(std::getenv("ORVANE_LOOPS")); !problem.empty()) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", name.c_str(), problem.c_str(), name.c_str());
    return badInputExitCode;
  }
  // Checked now, not at the first F12: a mistyped name is known at once.
  if (std::error_code ec; !std::filesystem::is_directory(options.screenshotDir, ec)) {
    std::fprintf(stderr, "%s: --screenshots needs an existing directory, not '%s' (see %s --help)\n",
                 name.c_str(), echoedText(options.screenshotDir).c_str(), name.c_str());
    return badInputExitCode;
  }
  // Held until the capture has ended.
  DirectoryLock captureLock;
  for (const std::string* dir : {&options.captureDir, &options.dumpDir}) {
    if (dir->empty()) continue;
    DirectoryLock* lock = dir == &options.captureDir ? &captureLock : nullptr;
    if (const std::string problem = checkWritableDir(*dir, lock); !problem.empty()) {
      std::fprintf(stderr, "%s: cannot write to directory '%s': %s (see %s --help)\n", name.c_str(),
                   echoedText(*dir).c_str(), problem.c_str(), name.c_str());
      return badInputExitCode;
    }
  }

  const auto run = [&](ModeRunner mode, const char* what) {
    return mode ? mode(options, build, makeMusic) : notBuiltIn(name, what);
  };
  if (!options.captureDir.empty()) return run(modes.capture, "capture");
  if (!options.videoFile.empty()) return run(modes.video, "video export");
  if (!options.dumpDir.empty()) return run(modes.assetDump, "asset dump");
  return run(modes.window, "window");
}

}  // namespace orvane
