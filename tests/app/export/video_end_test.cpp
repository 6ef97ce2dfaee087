// However a video export ends (a stop signal, a failed write), what is under
// the final name plays: the whole range, the frames up to the stop, or no
// file at all, and never a temporary file left behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/cli/stop_signal.h"
#include "app/export/video_export.h"
#include "app/formats/output_file.h"
#include "tests/support/signalling_music.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

using testing_support::signalling;

namespace fs = std::filesystem;

std::string run(const std::string& command) {
  std::string out;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

struct Outcome {
  int code;
  std::string err;
};

Outcome exportVideo(const fs::path& file, const std::string& size, int fps, double to,
                    const MusicFactory& music) {
  Options options;
  options.videoFile = file.string();
  options.videoSize.native = size == "native";
  options.fps = fps;
  options.to = to;
  auto settings = videoSettingsFor(options, Build::soundKit);
  if (const auto* problem = std::get_if<std::string>(&settings)) return {-1, *problem};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = runVideoExport(std::get<VideoSettings>(settings), Build::soundKit, music);
  testing::internal::GetCapturedStdout();
  return {code, testing::internal::GetCapturedStderr()};
}

void expectNoTemporaryFile(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_FALSE(isTemporaryName(entry.path().filename().string())) << entry.path() << " left behind";
}

// Each stop signal ends the export after the frame it came in, with the
// sound of exactly those frames, as a finished file; the exit code is
// 128 + the signal.
TEST(VideoEnd, AStopSignalKeepsTheFramesBeforeItAsAPlayableFile) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalName(signal));
    testing_support::TempDir dir;
    const fs::path file = dir.path() / "show.mkv";
    // At 20 fps a frame is 1,102.5 device frames: the signal comes during frame 9.
    const Outcome result = exportVideo(file, "native", 20, 1e9, signalling(10 * 22050 / 20 - 100, signal));
    EXPECT_EQ(result.code, 128 + signal);
    EXPECT_NE(result.err.find("stopped by " + signalName(signal)), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("the first 10 frames"), std::string::npos) << result.err;
    ASSERT_TRUE(fs::exists(file));
    const std::string frames =
        run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
            "stream=nb_read_frames -of csv=p=0 '" +
            file.string() + "'");
    EXPECT_EQ(frames, "10\n");
    const std::string samples = run("ffmpeg -v error -i '" + file.string() + "' -map 0:a -f s16le - | wc -c");
    EXPECT_EQ(std::stol(samples), 10 * 48000 / 20 * 4);
    expectNoTemporaryFile(dir.path());
  }
}

// Stopped during the start-up, the export wrote no frame because of the
// signal, not because of a range that was never given.
TEST(VideoEnd, AStopBeforeTheFirstFrameIsBlamedOnTheSignal) {
  testing_support::TempDir dir;
  const fs::path file = dir.path() / "show.mkv";
  const Outcome result = exportVideo(file, "native", 20, 1e9, testing_support::signallingAtStart(SIGINT));
  EXPECT_EQ(result.code, 128 + SIGINT);
  EXPECT_NE(result.err.find("stopped by SIGINT; " + file.string() + " not written"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("--from"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(file));
  expectNoTemporaryFile(dir.path());
}

// A file size limit fails writes with EFBIG as a full disk fails them with
// ENOSPC: the run names the file and the reason, exits 1, and leaves no file.
TEST(VideoEnd, AFailedWriteLeavesNoFile) {
  for (const char* name : {"show.mkv", "show.mp4"}) {
    SCOPED_TRACE(name);
    testing_support::TempDir dir;
    const fs::path file = dir.path() / name;
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit limited = before;
    limited.rlim_cur = 300000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Outcome result = exportVideo(file, "1080", 30, 2.0, signalling(0, 0));
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("cannot write " + file.string() + ": File too large"), std::string::npos)
        << result.err;
    // The line that says what is written, then the failure alone.
    EXPECT_EQ(result.err.rfind("orvane: writing " + file.string() + ": ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
    EXPECT_FALSE(fs::exists(file));
    expectNoTemporaryFile(dir.path());
  }
}

}  // namespace
}  // namespace orvane
