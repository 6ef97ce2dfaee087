// However a capture ends (a signal, a closed stdout, a failed write), the files
// under their final names are whole: frames.tsv has its header and whole
// lines for frames 0..n-1, audio.wav's header gives the length it has, every
// PNG decodes, and no temporary file is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/cli/show_length.h"
#include "app/cli/stop_signal.h"
#include "app/export/capture.h"
#include "app/formats/output_file.h"
#include "music/kit/sound_kit_binding.h"
#include "tests/support/signalling_music.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

using testing_support::signalling;

namespace fs = std::filesystem;

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

bool pngDecodes(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok && image.width == 320 && image.height == 200;
}

// Checks everything a finished capture in `dir` must be, whatever ended it,
// and returns the number of frames it holds.
uint64_t expectConsistentCapture(const fs::path& dir, int fps, bool frames) {
  const auto tsv = readBytes(dir / "frames.tsv");
  const std::string text(tsv.begin(), tsv.end());
  EXPECT_EQ(text.rfind("frame\tseconds\ttick\tshowTime\tcrc32\n", 0), 0u) << "no header first";
  EXPECT_TRUE(!text.empty() && text.back() == '\n') << "a line is cut off";
  uint64_t lines = 0;
  for (size_t at = text.find('\n') + 1; at < text.size(); ++lines) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    EXPECT_EQ(line.rfind(std::to_string(lines) + "\t", 0), 0u) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;
    at = end + 1;
  }

  if (fs::exists(dir / "audio.wav")) {
    const auto wav = readBytes(dir / "audio.wav");
    EXPECT_GE(wav.size(), 44u);
    if (wav.size() >= 44) {
      EXPECT_EQ(le32(wav, 4), wav.size() - 8) << "RIFF size";
      EXPECT_EQ(le32(wav, 40), wav.size() - 44) << "data size";
      // The sound of the frames the table lists, within the one frame of
      // device samples the resampler may still hold back.
      const double seconds = static_cast<double>(lines) / fps;
      EXPECT_NEAR((wav.size() - 44) / 4.0, seconds * 44100, 44100.0 / fps + 2);
    }
  }

  std::set<std::string> pngs;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(isTemporaryName(name)) << name << " left behind";
    if (entry.path().extension() == ".png") {
      pngs.insert(name);
      EXPECT_TRUE(pngDecodes(entry.path())) << name;
    }
  }
  if (frames) {
    EXPECT_EQ(pngs.size(), lines) << "one PNG per listed frame";
    char last[32];
    std::snprintf(last, sizeof last, "frame-%06llu.png", static_cast<unsigned long long>(lines - 1));
    if (lines > 0) {
      EXPECT_TRUE(pngs.count(last)) << last;
    }
  }
  return lines;
}

struct Outcome {
  int code;
  std::string err;
};

Outcome capture(const std::string& dir, int fps, bool frames, const MusicFactory& music, double to = 1e9) {
  CaptureSettings settings;
  settings.dir = dir;
  settings.fps = fps;
  settings.to = to;
  settings.noFrames = !frames;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = runCapture(settings, Build::soundKit, music);
  testing::internal::GetCapturedStdout();
  return {code, testing::internal::GetCapturedStderr()};
}

// Each stop signal ends the capture right after the frame it came in: the
// files hold that frame and the ones before it, and the exit code is
// 128 + the signal, as for a process the signal ended.
TEST(CaptureEnd, AStopSignalEndsItAtTheFrameItCameIn) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalName(signal));
    testing_support::TempDir dir;
    // At 20 fps a frame is 1,102.5 device frames: the signal comes during frame 9.
    const Outcome run = capture(dir.str(), 20, true, signalling(10 * 22050 / 20 - 100, signal));
    EXPECT_EQ(run.code, 128 + signal);
    EXPECT_NE(run.err.find("stopped by " + signalName(signal)), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the first 10 frames"), std::string::npos) << run.err;
    EXPECT_EQ(expectConsistentCapture(dir.path(), 20, true), 10u);
  }
  // The handling is the caller's again afterwards.
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// `orvane --capture d | head -c 101`: the console is given up, the capture
// goes on to the end and succeeds.
TEST(CaptureEnd, AClosedStdoutStopsTheConsoleNotTheCapture) {
  testing_support::TempDir dir;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(ends[1], STDOUT_FILENO);
  close(ends[1]);
  CaptureSettings settings;
  settings.dir = dir.str();
  settings.to = 0.5;
  const int code = runCapture(settings, Build::soundKit, makeSoundKitBinding);
  std::fflush(stdout);
  std::clearerr(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(expectConsistentCapture(dir.path(), 70, true), 36u);  // frames 0..35
}

// A file size limit (ulimit -f) fails writes with EFBIG as a full disk fails
// them with ENOSPC, and unlike a full disk it needs no privileges. Whichever
// file hits it first, the run says which and why, exits 1, and the capture
// is whole up to the frame before.
TEST(CaptureEnd, AFailedWriteNamesTheFileAndLeavesTheCaptureWhole) {
  struct Case {
    rlim_t limit;
    bool frames;
    const char* failing;
  };
  const Case cases[] = {
      {20000, true, "frame-000000.png"},  // every frame's PNG is larger
      {150000, true, "audio.wav"},        // under a second of sound
      {60000, false, "audio.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    testing_support::TempDir dir;
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit limited = before;
    limited.rlim_cur = c.limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Outcome run = capture(dir.str(), 20, c.frames, signalling(0, 0));
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("cannot write " + dir.str() + "/" + c.failing + ": File too large"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const uint64_t frames = expectConsistentCapture(dir.path(), 20, c.frames);
    if (std::string(c.failing) == "audio.wav") {
      EXPECT_GT(frames, 0u);
    }
  }
}

// An earlier capture's files go first, so DIR never mixes two captures; a
// symlink named like one of them is replaced, never written through; files
// the capture does not write stay.
TEST(CaptureEnd, AnEarlierCaptureIsReplacedAndSymlinksAreNotFollowed) {
  {
    // Into a fresh directory nothing is removed, and nothing said.
    testing_support::TempDir fresh;
    const Outcome run = capture(fresh.str(), 20, false, signalling(0, 0), 0.1);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
  testing_support::TempDir dir;
  testing_support::TempDir elsewhere;
  const fs::path target = elsewhere.path() / "precious.txt";
  std::ofstream(target) << "keep me";
  fs::create_symlink(target, dir.path() / "frames.tsv");
  for (const char* name : {"frame-000099.png", ".audio.wav.0123abcd.part", "notes.txt", "frame-99.png"})
    std::ofstream(dir.path() / name) << "earlier";

  const Outcome run = capture(dir.str(), 20, true, signalling(0, 0), 0.1);
  ASSERT_EQ(run.code, 0) << run.err;
  // The user's directory loses files: one line says how many.
  EXPECT_EQ(run.err, "orvane: removing 3 files of an earlier capture from " + dir.str() + "\n");
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep me");
  EXPECT_FALSE(fs::is_symlink(dir.path() / "frames.tsv"));
  EXPECT_FALSE(fs::exists(dir.path() / "frame-000099.png"));
  EXPECT_FALSE(fs::exists(dir.path() / ".audio.wav.0123abcd.part"));
  EXPECT_TRUE(fs::exists(dir.path() / "notes.txt"));
  EXPECT_TRUE(fs::exists(dir.path() / "frame-99.png"));
  fs::remove(dir.path() / "notes.txt");
  fs::remove(dir.path() / "frame-99.png");
  EXPECT_EQ(expectConsistentCapture(dir.path(), 20, true), 3u);  // frames 0..2
}

// A --to far past the end (above 2^64 frames at this rate) is the whole
// show, not a frame count that wraps or never comes.
TEST(CaptureEnd, AToPastTheEndIsTheWholeShow) {
  testing_support::TempDir dir;
  const Outcome run = capture(dir.str(), 1, false, makeSoundKitBinding, 263530000000000000.0);
  ASSERT_EQ(run.code, 0) << run.err;
  // At 1 fps the show presents frames 0..167.
  EXPECT_EQ(expectConsistentCapture(dir.path(), 1, false), 168u);
}

// The show's length lies between the last frame each golden capture lists
// and the frame after it, which the show no longer presents.
TEST(CaptureEnd, ShowLengthIsWhereTheGoldenCapturesEnd) {
  for (const auto& [build, file] :
       {std::pair{Build::soundKit, "frames-orvane.tsv"}, {Build::gus, "frames-orvane-gus.tsv"}}) {
    SCOPED_TRACE(file);
    std::ifstream in(testing_support::sourceDir() / "tests/golden" / file);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    const double lastSeconds = std::stod(last.substr(last.find('\t') + 1));
    EXPECT_LT(lastSeconds, showLengthSeconds(build));
    EXPECT_GE(lastSeconds + 1.0 / 70, showLengthSeconds(build));
  }
}

}  // namespace
}  // namespace orvane
