/*
 * Checks the command line at two levels. Tables of accepted and refused lines go through
 * parseOptions alone, which gives back either an Options or one error string. Whole command lines
 * then go through runProgram, with stderr captured and a music factory that only sets a flag, to
 * check the exit code, the printed text and that no music was made. The two tables belong
 * together: several ranges have their last accepted value in goodLines and the next one in
 * badLines, so a changed limit means editing both.
 */
#include "app/cli/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/cli/program.h"
#include "app/program_modes.h"

namespace orvane {
namespace {

// One accepted command line, without the program name, and the checks to make on the options
// parsed from it.
struct GoodLine {
  std::vector<std::string> args;
  // A plain function pointer, so the lambdas in the table cannot capture: each one spells out the
  // values it expects.
  void (*check)(const Options&);
};

// Three rows have no arguments and check defaults, split by group. Other rows pin the accepted
// ends of a range whose neighbours badLines refuses: --fps 1 and 1000 against 0 and 1001,
// --display 63 against 64, --crt-curvature 1 against 1.5.
const GoodLine goodLines[] = {
    {{},
     [](const Options& o) {
       EXPECT_FALSE(o.help || o.version || o.fullscreen || o.squarePixels || o.noFrames);
       // badLines refuses 0 as a typed --scale, so a scale of 0 can only mean that none was given.
       EXPECT_EQ(o.scale, 0);
       // The rate when no mode changes it; a line with --video gets 60 instead, as a later row
       // checks.
       EXPECT_EQ(o.fps, 70);
       EXPECT_EQ(o.startAt, 0.0);
       EXPECT_TRUE(o.captureDir.empty() && o.dumpDir.empty());
       // With no end given the range is open: any finite --from lies before infinity, so the
       // refusal of a --from past --to cannot strike.
       EXPECT_TRUE(std::isinf(o.to));
     }},
    {{"--help"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
    {{"--version"}, [](const Options& o) { EXPECT_TRUE(o.version); }},
    {{"--fullscreen", "--scale", "4", "--square-pixels"},
     [](const Options& o) {
       EXPECT_TRUE(o.fullscreen);
       EXPECT_TRUE(o.squarePixels);
       EXPECT_EQ(o.scale, 4);
     }},
    {{"--scale=2"}, [](const Options& o) { EXPECT_EQ(o.scale, 2); }},
    {{},
     [](const Options& o) {
       EXPECT_EQ(o.filter, "sharp");
       EXPECT_FALSE(o.integer || o.rawScreenshots);
       EXPECT_EQ(o.display, 0);
     }},
    {{"--filter", "nearest", "--integer", "--display", "63", "--raw-screenshots"},
     [](const Options& o) {
       EXPECT_EQ(o.filter, "nearest");
       EXPECT_TRUE(o.integer && o.rawScreenshots);
       EXPECT_EQ(o.display, 63);
     }},
    {{"--filter=smooth", "--display=0"}, [](const Options& o) { EXPECT_EQ(o.filter, "smooth"); }},
    {{"--filter", "crt"},
     [](const Options& o) {
       EXPECT_EQ(o.filter, "crt");
       // Choosing crt without a curvature gives the named default, while the next row shows that
       // an explicit 0 is kept and not taken for a missing value.
       EXPECT_EQ(o.crtCurvature, defaultCrtCurvature);
     }},
    {{"--filter", "crt", "--crt-curvature", "0"}, [](const Options& o) { EXPECT_EQ(o.crtCurvature, 0.0f); }},
    // The export draws the crt look too, with its curvature.
    {{"--video", "a.mkv", "--filter", "crt", "--crt-curvature=1"},
     [](const Options& o) {
       EXPECT_EQ(o.filter, "crt");
       EXPECT_EQ(o.crtCurvature, 1.0f);
     }},
    {{"--video", "a.mkv", "--filter", "sharp"}, [](const Options& o) { EXPECT_EQ(o.filter, "sharp"); }},
    {{"--start-at", "12.5"}, [](const Options& o) { EXPECT_EQ(o.startAt, 12.5); }},
    {{"--start-at", ".5"}, [](const Options& o) { EXPECT_EQ(o.startAt, 0.5); }},
    {{"--capture", "out", "--fps", "1000", "--from", "3", "--to", "4.25", "--no-frames"},
     [](const Options& o) {
       EXPECT_EQ(o.captureDir, "out");
       EXPECT_EQ(o.fps, 1000);
       EXPECT_EQ(o.from, 3.0);
       // Exact comparison works because 3, 4.25, 12.5 and 0.5 have exact binary forms. A new row
       // with a value such as 0.1 relies on the parser rounding as the compiler does.
       EXPECT_EQ(o.to, 4.25);
       EXPECT_TRUE(o.noFrames);
     }},
    // The companions may come before --capture.
    {{"--fps", "1", "--capture", "out"}, [](const Options& o) { EXPECT_EQ(o.fps, 1); }},
    {{"--capture", "out", "--from", "2", "--to", "2"}, [](const Options& o) { EXPECT_EQ(o.from, o.to); }},
    {{"--dump-assets", "assets"}, [](const Options& o) { EXPECT_EQ(o.dumpDir, "assets"); }},
    // --video plays at 60 fps unless told otherwise; --fps, --from and --to serve it as they serve --capture.
    {{"--video", "show.mp4"},
     [](const Options& o) {
       EXPECT_EQ(o.videoFile, "show.mp4");
       EXPECT_EQ(o.fps, 60);
       EXPECT_FALSE(o.videoSize.native);
       // Width 0 with height 1080 stands for a size set by height alone. The form WxH, as in
       // 1920x1080 below, fills in both.
       EXPECT_EQ(o.videoSize.width, 0);
       EXPECT_EQ(o.videoSize.height, 1080);
       // -1 marks that no quality was chosen. It cannot be 0, because --quality 0 is a valid
       // request and must stay distinct from none.
       EXPECT_EQ(o.crf, -1);
     }},
    {{"--fps", "70", "--video", "a.mkv", "--from", "1", "--to", "2"},
     [](const Options& o) {
       // 70 is also the default without --video, so this row shows that an explicit rate survives
       // even when --video comes after it and would otherwise bring in 60.
       EXPECT_EQ(o.fps, 70);
       EXPECT_EQ(o.from, 1.0);
       EXPECT_EQ(o.to, 2.0);
     }},
    {{"--video", "a.mkv", "--size", "native"}, [](const Options& o) { EXPECT_TRUE(o.videoSize.native); }},
    {{"--video", "a.mkv", "--size", "2160"}, [](const Options& o) { EXPECT_EQ(o.videoSize.height, 2160); }},
    {{"--video", "a.mp4", "--size=1920x1080", "--crf", "20"},
     [](const Options& o) {
       EXPECT_EQ(o.videoSize.width, 1920);
       EXPECT_EQ(o.videoSize.height, 1080);
       // --crf and --quality fill the same field; the next row sets it through the other name.
       EXPECT_EQ(o.crf, 20);
     }},
    {{"--video", "a.webm", "--quality", "0"}, [](const Options& o) { EXPECT_EQ(o.crf, 0); }},
    {{"--video", "a.mp4", "--size", "4096x2304", "--preset", "medium"},
     [](const Options& o) {
       // The largest size accepted here: 4096 x 2304 is 9,437,184 pixels. badLines refuses
       // 4096x4096, which is 16,777,216, with an error that names this limit.
       EXPECT_EQ(o.videoSize.width, 4096);
       // Tells a size the user typed from the default one, which the height alone could not do:
       // --size 1080 and no --size both ask for 1080.
       EXPECT_TRUE(o.videoSize.given);
       EXPECT_EQ(o.preset, "medium");
     }},
    {{"--video", "a.avi"}, [](const Options& o) { EXPECT_FALSE(o.videoSize.given); }},
    // --sound serves every mode, the window too.
    {{"--sound", "sbpro"}, [](const Options& o) { EXPECT_EQ(o.sound, "sbpro"); }},
    {{"--video", "a.mp4", "--sound=none"}, [](const Options& o) { EXPECT_EQ(o.sound, "none"); }},
    {{"--capture", "d", "--sound", "speaker"}, [](const Options& o) { EXPECT_EQ(o.sound, "speaker"); }},
    // --help wins over anything else on the line, as usage should always be reachable.
    {{"--help", "--fps", "5"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
    {{"-h"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
    {{"-v"}, [](const Options& o) { EXPECT_TRUE(o.version); }},
    {{},
     [](const Options& o) {
       // The default is also the top of the range, since badLines refuses 101.
       EXPECT_EQ(o.volume, 100);
       EXPECT_EQ(o.screenshotDir, ".");
     }},
    {{"--volume", "0", "--screenshots=shots"},
     [](const Options& o) {
       EXPECT_EQ(o.volume, 0);
       EXPECT_EQ(o.screenshotDir, "shots");
     }},
};

TEST(Options, GoodCommandLines) {
  for (const auto& line : goodLines) {
    std::string joined;
    for (const auto& a : line.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const auto parsed = parseOptions(line.args, "orvane");
    // The message after << is evaluated only when the check fails, so std::get<std::string> does
    // not throw for a line that parsed. A failure here leaves the test, and the rows after it are
    // not tried.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<std::string>(parsed);
    line.check(std::get<Options>(parsed));
  }
}

// One refused command line and a piece of text its error must contain.
struct BadLine {
  std::vector<std::string> args;
  const char* named;  // what the error line must name
};

// The expected text is whatever helps the user most: the option at fault, the rejected value
// ("2x"), the option that is missing ("--capture" for a lone --fps) or the valid choices ("sb16,
// sbpro" for sb3). Rows such as --scale --fullscreen check that a following option is not
// swallowed as the value.
const BadLine badLines[] = {
    {{"--bogus"}, "--bogus"},
    {{"-x"}, "-x"},
    {{"--volume", "101"}, "101"},
    {{"--volume", "-5"}, "--volume"},
    {{"--volume", "50", "--capture", "d"}, "--volume"},
    {{"--screenshots"}, "--screenshots"},
    {{"--video", "a.mp4", "--screenshots", "shots"}, "--screenshots"},
    {{"play"}, "play"},
    {{"--scale"}, "--scale"},
    {{"--scale", "0"}, "--scale"},
    {{"--scale", "17"}, "--scale"},
    {{"--scale", "2x"}, "2x"},
    {{"--scale", "-1"}, "--scale"},
    {{"--fps", "0", "--capture", "d"}, "--fps"},
    {{"--fps", "1001", "--capture", "d"}, "--fps"},
    {{"--fps", "", "--capture", "d"}, "--fps"},
    {{"--filter"}, "--filter"},
    {{"--filter", "linear"}, "linear"},
    {{"--filter", "Sharp"}, "Sharp"},
    {{"--filter="}, "--filter"},
    {{"--filter", "crt", "--crt-curvature", "1.5"}, "1.5"},
    {{"--filter", "crt", "--crt-curvature", "-0.5"}, "--crt-curvature"},
    {{"--crt-curvature", "0.5"}, "--filter crt"},
    {{"--filter", "smooth", "--crt-curvature", "0.5"}, "--filter crt"},
    {{"--video", "a.mkv", "--filter", "nearest"}, "--filter nearest"},
    {{"--capture", "d", "--filter", "crt"}, "--filter"},
    {{"--integer=1"}, "--integer"},
    {{"--raw-screenshots=no"}, "--raw-screenshots"},
    {{"--display"}, "--display"},
    {{"--display", "64"}, "--display"},
    {{"--display", "-1"}, "--display"},
    {{"--display", "one"}, "one"},
    {{"--start-at", "abc"}, "abc"},
    {{"--start-at", "-3"}, "--start-at"},
    {{"--start-at", "1e3"}, "1e3"},
    {{"--start-at", "nan"}, "nan"},
    {{"--start-at", "1.2.3"}, "1.2.3"},
    {{"--start-at", "."}, "--start-at"},
    {{"--capture"}, "--capture"},
    {{"--capture="}, "--capture"},
    {{"--capture", "--no-frames"}, "--capture"},  // no directory named "--no-frames"
    {{"--scale", "--fullscreen"}, "--scale"},
    {{"--dump-assets"}, "--dump-assets"},
    {{"--fullscreen=yes"}, "--fullscreen"},
    {{"--fps", "30"}, "--capture"},
    {{"--from", "1"}, "--capture"},
    {{"--to", "1"}, "--capture"},
    {{"--no-frames"}, "--capture"},
    {{"--capture", "a", "--dump-assets", "b"}, "--dump-assets"},
    {{"--capture", "a", "--from", "5", "--to", "4"}, "--from"},
    {{"--video"}, "--video"},
    {{"--video", "--size", "720"}, "--video"},
    {{"--video", "a.mp4", "--size", "1000"}, "1000"},
    {{"--video", "a.mp4", "--size", "641x480"}, "641x480"},
    {{"--video", "a.mp4", "--size", "8x6"}, "8x6"},
    {{"--video", "a.mp4", "--size", "x480"}, "x480"},
    {{"--video", "a.mp4", "--crf", "64"}, "--crf"},
    // The largest frame is what memory allows; twice as many pixels are refused.
    {{"--video", "a.mp4", "--size", "4096x4096"}, "4096x2304"},
    {{"--video", "a.mp4", "--size", "8192x8192"}, "8192x8192"},
    {{"--sound", "sb3"}, "sb16, sbpro"},
    {{"--sound"}, "--sound"},
    {{"--preset", "fast"}, "--video"},
    {{"--video", "a.mp4", "--quality", "high"}, "high"},
    {{"--size", "720"}, "--video"},
    {{"--crf", "18"}, "--video"},
    {{"--capture", "d", "--size", "720"}, "--video"},
    {{"--video", "a.mp4", "--no-frames"}, "--capture"},
    {{"--video", "a.mp4", "--capture", "d"}, "cannot be combined"},
    {{"--video", "a.mp4", "--dump-assets", "d"}, "cannot be combined"},
};

// The GUS build plays on its card or on none, and says which it takes.
TEST(Options, TheGusBuildNamesOnlyItsOwnSoundDevices) {
  // parseOptions is given no Build here, so the program name alone selects the list of devices.
  const auto refused = parseOptions({"--sound", "sb16"}, "orvane-gus");
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_NE(std::get<std::string>(refused).find("needs gus or none, not 'sb16'"), std::string::npos)
      << std::get<std::string>(refused);
  const auto taken = parseOptions({"--sound", "gus"}, "orvane-gus");
  ASSERT_TRUE(std::holds_alternative<Options>(taken));
  EXPECT_EQ(std::get<Options>(taken).sound, "gus");
}

TEST(Options, BadCommandLinesNameTheProblemAndHelp) {
  for (const auto& line : badLines) {
    std::string joined;
    for (const auto& a : line.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const auto parsed = parseOptions(line.args, "orvane");
    // Must stop the test on failure: std::get on the next line would throw if the line had been
    // accepted.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    const std::string& error = std::get<std::string>(parsed);
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(error.rfind("orvane: ", 0), 0u) << error;
    EXPECT_NE(error.find(line.named), std::string::npos) << error;
    EXPECT_NE(error.find("--help"), std::string::npos) << error;
  }
}

// runProgram on a whole command line (argv[0] included), with a music factory
// that notes whether anything started.
struct ProgramRun {
  int code = 0;
  // Stays false unless runProgram calls the music factory.
  bool started = false;
  std::string err;
};

// Takes the strings by value because argv points into them: they must be writable and must outlive
// the runProgram call. Nothing may be added to storage once the pointers are taken, as growth
// could move the strings.
ProgramRun runLine(std::vector<std::string> storage, const Modes& modes) {
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  ProgramRun run;
  // Googletest allows one stderr capture at a time, so each call must end its own with
  // GetCapturedStderr before another run begins.
  testing::internal::CaptureStderr();
  run.code = runProgram(
      static_cast<int>(argv.size()), argv.data(), Build::soundKit,
      [&run](Platform&) -> std::unique_ptr<MusicBinding> {
        run.started = true;
        return nullptr;
      },
      modes);
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

// Bad input ends with code 2 before anything starts: the music is never made.
TEST(Options, BadInputExitsWithTwoAndStartsNothing) {
  // Passing parseOptions is not enough for these: goodLines accepts --preset medium with an mp4
  // file, while here the same preset is refused for mkv and webm.
  const std::vector<std::vector<std::string>> lines = {
      {"--bogus"},
      {"--scale", "x"},
      {"--no-frames"},
      {"--capture", "/proc/orvane-cannot-be-here"},
      // What only the video libraries or the disk can tell is still bad input.
      {"--video", "show.mov"},
      {"--video", "show"},
      {"--video", "a.mkv", "--crf", "10"},
      // ZMBV holds RGB565, which a scaled frame no longer is.
      {"--video", "show.avi", "--size", "1080"},
      {"--video", "a.mkv", "--preset", "medium"},
      {"--video", "a.mp4", "--preset", "fastest"},
      {"--video", "a.webm", "--preset", "medium"},
      {"--video", "a.mp4", "--crf", "52"},
      {"--video", "/nonexistent-orvane-dir/a.mp4"},
      {"--video", "/"},
      // A directory that takes no file (even for root), as for --capture above.
      {"--video", "/proc/orvane-cannot-be-here.mp4"}};
  for (const auto& line : lines) {
    SCOPED_TRACE(line.front());
    // runProgram expects argv[0], which the rows leave out, so the program name goes in front.
    std::vector<std::string> storage = {"orvane"};
    storage.insert(storage.end(), line.begin(), line.end());
    const ProgramRun run = runLine(storage, programModes());
    EXPECT_EQ(run.code, 2);
    EXPECT_FALSE(run.started);
    // Exactly one line break means one complete line: neither silence nor a second message from a
    // deeper layer passes.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
  }
}

// A program built without a mode (no window under node, no video export
// without FFmpeg) says so in one line, as bad input, and starts nothing.
TEST(Options, AModeTheBuildHasNotGotIsBadInput) {
  // A local copy, so clearing modes here does not affect the other tests.
  Modes modes = programModes();
  // A null entry stands for a mode that was not built in.
  modes.window = nullptr;
  modes.video = nullptr;
  // The bare program name asks for the window, so it is enough to reach the first message. The
  // first pair spells out its type because the braces of the second are read as that same type.
  // Unlike the rows of the test above, these lines already include argv[0].
  for (const auto& [line, said] : {std::pair{std::vector<std::string>{"orvane"}, "this build has no window"},
                                   {{"orvane", "--video", "a.mkv"}, "this build has no video export"}}) {
    SCOPED_TRACE(said);
    const ProgramRun run = runLine(line, modes);
    EXPECT_EQ(run.code, 2);
    EXPECT_FALSE(run.started);
    // Only the start of the line is fixed, so the rest of the message can change freely.
    EXPECT_EQ(run.err.rfind(std::string("orvane: ") + said, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

}  // namespace
}  // namespace orvane
