/*
 * Turns the command line into an Options value or one finished error message, and composes the
 * --help text. parseOptions walks the arguments once, storing values and noting which options need
 * a companion or belong to the window. Combinations are judged after that walk, so an option may
 * come before the one it depends on. Numbers, times and sizes go through strict parsers that give
 * nullopt on bad text, which the caller words as an error. Nothing is printed here; the message
 * travels back in the variant.
 */
#include "app/cli/options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <utility>

#include "app/cli/sound_choice.h"
#include "base/echoed_text.h"

namespace orvane {

namespace {

// Takes plain decimal digits and nothing else: no sign, blank or suffix, so a negative number
// fails on its '-'. The limit of nine characters keeps the value at most 999999999, which fits
// even a 32-bit long, so strtol below cannot overflow. Leading zeros count towards the nine.
std::optional<long> parseInteger(const std::string& text, long low, long high) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Base 10 is spelled out so that "010" is ten; base 0 would read it as octal.
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < low || value > high) return std::nullopt;
  return value;
}

// One option that takes no value. A new one needs just a row in the table below, as parseOptions
// sets the bool through the member pointer and feeds the two marks into its later checks.
struct Flag {
  const char* name;
  bool Options::*member;
  // Makes the option fail unless --capture or --video is given too.
  bool needsCapture;
  // Makes the option fail beside --capture, --video or --dump-assets.
  bool forWindow;
};

// Two spellings of one option are two rows with the same member. Names are compared whole, so
// short flags cannot be bundled: "-hv" is an unknown option.
constexpr Flag flags[] = {
    {"--help", &Options::help, false, false},
    {"-h", &Options::help, false, false},
    {"--version", &Options::version, false, false},
    {"-v", &Options::version, false, false},
    {"--fullscreen", &Options::fullscreen, false, true},
    {"--square-pixels", &Options::squarePixels, false, true},
    {"--integer", &Options::integer, false, true},
    {"--raw-screenshots", &Options::rawScreenshots, false, true},
    {"--no-frames", &Options::noFrames, true, false},
};

// Reads the three forms of --size. "720" sets the height and leaves the width at its default,
// "1280x720" sets both, and "native" sets just its mark. "1281x720" fails on the odd width, "720x"
// on the empty height.
std::optional<VideoSize> parseVideoSize(const std::string& text) {
  VideoSize size;
  if (text == "native") {
    size.native = true;
    return size;
  }
  // Compares text with text, so "0720" is no match; it then fails below for want of an 'x'.
  for (const int height : {480, 720, 1080, 1440, 2160}) {
    if (text == std::to_string(height)) {
      size.height = height;
      return size;
    }
  }
  // Splits at the first 'x'. In "640x480x2" the rest is "480x2", which parseInteger refuses.
  const auto x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  const auto width = parseInteger(text.substr(0, x), 16, maxVideoSide);
  const auto height = parseInteger(text.substr(x + 1), 16, maxVideoSide);
  // 4:2:0 video needs even sizes.
  if (!width || !height || *width % 2 != 0 || *height % 2 != 0) return std::nullopt;
  // Each side has been checked by itself; this limits their product, the number of pixels in a
  // frame.
  if (*width * *height > maxVideoPixels) return std::nullopt;
  size.width = static_cast<int>(*width);
  size.height = static_cast<int>(*height);
  return size;
}

}  // namespace

// Accepts digits with at most one point, so "12", "12.5", ".5" and "12." pass while "-1", "1e3",
// "inf" and "0x10" fail. The result is therefore never negative, and callers have just an upper
// limit left to check.
std::optional<double> parseSeconds(const std::string& text) {
  bool digit = false;
  bool point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // Catches the empty text and a lone ".", which get through the loop.
  if (!digit) return std::nullopt;
  // strtod reports a range error through errno but does not reset it on success, so a value left
  // by an earlier call would look like a failure here.
  errno = 0;
  const double value = std::strtod(text.c_str(), nullptr);
  // A string of several hundred digits passes the character check but exceeds a double; it is
  // refused here.
  if (errno != 0 || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Returns at the first problem found. A repeated option overwrites its earlier value: "--fps 30
// --fps 60" gives 60. programName starts each message and also decides which sound devices are
// accepted; showSeconds is the limit for --start-at and --from.
std::variant<Options, std::string> parseOptions(const std::vector<std::string>& args,
                                                const std::string& programName, double showSeconds) {
  Options options;
  bool captureCompanion = false;  // needs --capture or --video
  // The latest such option, named in the message when its companion is missing.
  std::string companionName;
  // Tells a typed --fps from the default in Options, so that --video can bring its own default
  // without overriding the user.
  bool fpsGiven = false;
  std::string videoCompanion;  // needs --video
  std::string windowOption;    // the first option only a window can use
  // Kept apart from the value because "--start-at 0" is also a use of the option and must be
  // refused beside --capture.
  bool startAtGiven = false;
  std::string windowFilter;  // --filter nearest or smooth, which only the window draws
  bool curvatureGiven = false;
  const auto fail = [&](const std::string& problem) {
    return programName + ": " + problem + " (see " + programName + " --help)";
  };

  for (size_t i = 0; i < args.size(); ++i) {
    // A copy, since the "=value" part is cut off below while args[i] keeps the full text for the
    // unknown-option message.
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    // Splits "--name=value" at the first '=', so "--video=a=b.mkv" yields "a=b.mkv". Short options
    // are not split. "--video=" gives a value that is present but empty, which is why file and
    // directory options test for both cases.
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    // Fetches the value of the current option, inline or from the next argument. The second case
    // advances i, so a branch may call this once at most; a second call would swallow another
    // argument. A value that itself starts with "--" can be given in the inline form:
    // "--capture=--odd".
    const auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      // An option in a value's place means the value was left out.
      if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) return args[++i];
      return std::nullopt;
    };

    const Flag* flag = nullptr;
    for (const Flag& f : flags) {
      if (name == f.name) flag = &f;
    }
    if (flag) {
      // Refuses "--fullscreen=no", which would otherwise switch fullscreen on.
      if (inlineValue) return fail("option " + name + " takes no value");
      options.*(flag->member) = true;
      if (flag->forWindow && windowOption.empty()) windowOption = name;
      if (flag->needsCapture) {
        captureCompanion = true;
        companionName = name;
      }
    } else if (name == "--scale" || name == "--fps") {
      const auto text = value();
      if (!text) return fail("option " + name + " needs a value");
      // Both options count from 1, so zero is refused; they differ in the upper limit and, below,
      // in which runs may use them.
      const long high = name == "--scale" ? maxScale : maxFps;
      const auto number = parseInteger(*text, 1, high);
      if (!number) {
        return fail("option " + name + " needs a whole number from 1 to " + std::to_string(high) + ", not '" +
                    echoedText(*text) + "'");
      }
      if (name == "--scale") {
        options.scale = static_cast<int>(*number);
        if (windowOption.empty()) windowOption = name;
      } else {
        options.fps = static_cast<int>(*number);
        fpsGiven = true;
        captureCompanion = true;
        companionName = name;
      }
    } else if (name == "--volume") {
      const auto text = value();
      if (!text) return fail("option --volume needs a value");
      const auto number = parseInteger(*text, 0, maxVolume);
      if (!number) {
        return fail("option --volume needs a percentage from 0 to " + std::to_string(maxVolume) + ", not '" +
                    echoedText(*text) + "'");
      }
      options.volume = static_cast<int>(*number);
      if (windowOption.empty()) windowOption = name;
    } else if (name == "--screenshots") {
      const auto text = value();
      // An empty directory can arrive through "--screenshots=" and is treated like a missing one.
      if (!text || text->empty()) return fail("option --screenshots needs a directory");
      options.screenshotDir = *text;
      if (windowOption.empty()) windowOption = name;
    } else if (name == "--display") {
      const auto text = value();
      if (!text) return fail("option --display needs a value");
      const auto number = parseInteger(*text, 0, maxDisplay);
      if (!number) {
        return fail("option --display needs a display number from 0 to " + std::to_string(maxDisplay) +
                    ", not '" + echoedText(*text) + "'");
      }
      options.display = static_cast<int>(*number);
      if (windowOption.empty()) windowOption = name;
    } else if (name == "--filter") {
      const auto text = value();
      if (!text) return fail("option --filter needs a value");
      if (*text != "sharp" && *text != "nearest" && *text != "smooth" && *text != "crt")
        return fail("option --filter needs sharp, nearest, smooth or crt, not '" + echoedText(*text) + "'");
      options.filter = *text;
      // The video export draws sharp or crt; the other two are the window's.
      if (*text == "nearest" || *text == "smooth") {
        // Keeps option and value together, as in "--filter smooth", for the message given if
        // --video turns up.
        if (windowFilter.empty()) windowFilter = name + " " + *text;
      }
    } else if (name == "--crt-curvature") {
      const auto text = value();
      if (!text) return fail("option --crt-curvature needs a value");
      // parseSeconds serves here as a reader of non-negative decimals; nothing about the amount is
      // a time.
      const auto amount = parseSeconds(*text);
      if (!amount || *amount > 1.0)
        return fail("option --crt-curvature needs a number from 0 to 1, not '" + echoedText(*text) + "'");
      options.crtCurvature = static_cast<float>(*amount);
      curvatureGiven = true;
    } else if (name == "--start-at" || name == "--from" || name == "--to") {
      const auto text = value();
      if (!text) return fail("option " + name + " needs a value");
      const auto seconds = parseSeconds(*text);
      if (!seconds) {
        return fail("option " + name + " needs seconds (like 12 or 12.5), not '" + echoedText(*text) + "'");
      }
      if (name == "--start-at") {
        options.startAt = *seconds;
        startAtGiven = true;
      } else {
        (name == "--from" ? options.from : options.to) = *seconds;
        // --from and --to limit what is written, so they need an output; --start-at skips this
        // mark because it belongs to the window.
        captureCompanion = true;
        companionName = name;
      }
    } else if (name == "--video") {
      const auto text = value();
      if (!text || text->empty()) return fail("option --video needs a file name");
      // A non-empty name is what later marks the run as a video export, so an empty one must not
      // get this far. captureDir and dumpDir work the same way.
      options.videoFile = *text;
    } else if (name == "--size") {
      const auto text = value();
      if (!text) return fail("option --size needs a value");
      const auto size = parseVideoSize(*text);
      if (!size) {
        return fail("option --size needs native, 480, 720, 1080, 1440, 2160 or an even WxH (16.." +
                    std::to_string(maxVideoSide) + ", at most 4096x2304 pixels), not '" + echoedText(*text) +
                    "'");
      }
      options.videoSize = *size;
      // Must follow the assignment above, which replaces the whole struct and would overwrite the
      // mark.
      options.videoSize.given = true;
      videoCompanion = name;
    } else if (name == "--crf" || name == "--quality") {
      const auto text = value();
      if (!text) return fail("option " + name + " needs a value");
      // One range serves each output format. The help lists 0..51 for .mp4 and 0..63 for .webm;
      // the file name is not consulted here, as --video may still follow.
      const auto number = parseInteger(*text, 0, maxCrf);
      if (!number) {
        return fail("option " + name + " needs a whole number from 0 to " + std::to_string(maxCrf) +
                    ", not '" + echoedText(*text) + "'");
      }
      options.crf = static_cast<int>(*number);
      videoCompanion = name;
    } else if (name == "--preset") {
      const auto text = value();
      if (!text || text->empty()) return fail("option --preset needs a value");
      // Which names a codec takes is the export's to check, once it knows the format.
      options.preset = *text;
      videoCompanion = name;
    } else if (name == "--sound") {
      const auto text = value();
      if (!text) return fail("option --sound needs a value");
      // The build is derived from the program name, so a name other than "orvane-gus" gets the
      // sound kit's devices.
      const Build build = programName == "orvane-gus" ? Build::gus : Build::soundKit;
      if (!soundChoiceFor(*text, build)) {
        return fail("option --sound needs " + soundDeviceList(build) + ", not '" + echoedText(*text) + "'");
      }
      // The lookup above just validates; the text itself is stored.
      options.sound = *text;
    } else if (name == "--capture" || name == "--dump-assets") {
      const auto text = value();
      if (!text || text->empty()) return fail("option " + name + " needs a directory");
      (name == "--capture" ? options.captureDir : options.dumpDir) = *text;
    } else {
      // Prints the argument as typed, including any "=value". No value was fetched in this branch,
      // so i still points at it.
      return fail("unknown option '" + echoedText(args[i]) + "'");
    }
  }

  // Help and version skip the combination checks, so "--help --from 5" works without --capture. A
  // malformed option still wins, as the loop returns before this point.
  if (options.help || options.version) return options;
  const bool video = !options.videoFile.empty();
  if (captureCompanion && options.captureDir.empty() && !video)
    return fail("option " + companionName + " needs --capture or --video");
  // The check above lets --no-frames pass with --video; this one insists on --capture.
  if (options.noFrames && options.captureDir.empty()) return fail("option --no-frames needs --capture");
  if (!videoCompanion.empty() && !video) return fail("option " + videoCompanion + " needs --video");
  // Judged after the loop, so --crt-curvature may precede --filter crt.
  if (curvatureGiven && options.filter != "crt") return fail("option --crt-curvature needs --filter crt");
  // Each bool adds 0 or 1, which counts the outputs asked for.
  const int modes = !options.captureDir.empty() + !options.dumpDir.empty() + video;
  if (modes > 1) return fail("--capture, --video and --dump-assets cannot be combined");
  if (video && !fpsGiven) options.fps = defaultVideoFps;
  // Equal ends are allowed, as the range includes both of them.
  if (options.from > options.to) return fail("--from is after --to");
  // The window options and --start-at mean nothing to a run without a window;
  // taking them silently would hide a mistaken command line.
  for (const auto& [dir, mode] : {std::pair{&options.captureDir, "--capture"},
                                  {&options.dumpDir, "--dump-assets"},
                                  {&options.videoFile, "--video"}}) {
    // At most one of the three is set, thanks to the mode count above, so the messages name the
    // mode that was really given. The pointers also identify the mode in the comparisons below.
    if (dir->empty()) continue;
    if (startAtGiven) {
      return fail(std::string("--start-at cannot be combined with ") + mode +
                  (dir != &options.dumpDir ? " (--from says where the written part begins)" : ""));
    }
    if (!windowOption.empty())
      return fail(windowOption + " is for the window and cannot be combined with " + mode);
    // An explicit "--filter sharp" passes, being the same as giving no filter.
    if (dir != &options.videoFile && (options.filter != "sharp" || curvatureGiven))
      return fail(std::string("--filter is for the window and --video and cannot be combined with ") + mode);
    if (dir == &options.videoFile && !windowFilter.empty())
      return fail(windowFilter + " is for the window; --video draws sharp or crt");
  }
  char length[32];
  // Rounding can push the printed end past the real one. A show of 100.006 s prints as "100.01 s":
  // "--start-at 100.01" is then accepted and pulled back to 100.006, while 100.02 is an error.
  // strtod stops at the blank before the unit.
  std::snprintf(length, sizeof length, "%.2f s", showSeconds);
  // The end as printed may lie a little after the end itself: given, it is the end.
  const double printedEnd = std::strtod(length, nullptr);
  // --to is absent on purpose of the limit: an end beyond the show is valid, and runCapture takes
  // it as the whole show.
  for (const auto& [seconds, given, name] :
       {std::tuple{&options.startAt, startAtGiven, "--start-at"},
        {&options.from, !options.captureDir.empty() || video, "--from"}}) {
    if (!given || *seconds <= showSeconds) continue;
    if (*seconds > printedEnd)
      return fail(std::string(name) + " is past the end of the show (" + length + ")");
    *seconds = showSeconds;
  }
  if (options.from > options.to) return fail("--from is after --to");
  return options;
}

// Limits such as maxScale and maxFps come from the constants the parser uses and so stay in step
// with it. Sizes, filters and encoder ranges are literal text and must be edited along with the
// code that accepts them.
std::string usageText(const std::string& programName) {
  // Empty except for orvane-gus, so gus.empty() doubles as the test for the build in the pieces
  // below.
  const std::string gus =
      programName == "orvane-gus" ? "orvane-gus plays music only on a GUS (ULTRASND=240,...)" : "";
  // The chain starts from a std::string, which makes each + a concatenation. The conditionals need
  // their parentheses because + binds tighter than ?:.
  return "Usage: " + programName +
         " [options]\n"
         "Plays the show in a window; ESC, closing the window or Ctrl+C end it.\n"
         "\n"
         "  -h, --help          this text\n"
         "  -v, --version       the version\n"
         "  --sound DEVICE      the sound card, in place of BLASTER and ULTRASND:\n"
         "                      " +
         (gus.empty() ? "gus, sb16, sbpro, sb2, sb1, speaker or none" : "gus or none") +
         "\n"
         "                      (--video without either: " +
         (gus.empty() ? "gus" : "none") +
         ")\n"
         "\n"
         "The window:\n"
         "  --fullscreen        start in fullscreen (Alt+Enter, F11 toggle; no pointer)\n"
         "  --scale N           window of N x 320x240, N x 320x200 with --square-pixels\n"
         "                      (1.." +
         std::to_string(maxScale) +
         "; default: about 3x, fitted to the screen)\n"
         "  --square-pixels     show 320x200 unstretched instead of at 4:3 as on a CRT\n"
         "  --filter F          sharp (default: whole-pixel scaling, smoothed only for the\n"
         "                      remainder), nearest, smooth, or crt (a VGA monitor's\n"
         "                      scanlines, mask and glow; needs 1440x1080; also --video)\n"
         "  --crt-curvature C   with --filter crt: curved glass and darker corners, 0..1\n"
         "                      (default 0.5; 0 is flat)\n"
         "  --integer           scale by whole factors only (at 4:3 each pixel 5x6 where\n"
         "                      1600x1200 fits), letterboxed\n"
         "  --display N         open on monitor N (0 is the first; 0.." +
         std::to_string(maxDisplay) +
         ")\n"
         "  --volume PERCENT    music volume (0.." +
         std::to_string(maxVolume) +
         ", default 100; + and - change it)\n"
         "  --screenshots DIR   where F12 saves (an existing directory; default: the\n"
         "                      current one)\n"
         "  --raw-screenshots   F12 saves the 320x200 frame, not the 1600x1200 picture\n"
         "  --start-at S        play from second S (decimal): the frames before it are\n"
         "                      computed unseen, the music starts at the same place\n"
         "\n"
         "Instead of the window:\n"
         "  --capture DIR       play on a virtual clock and write frames.tsv, frame PNGs\n"
         "                      and audio.wav (silence without a sound card) into DIR;\n"
         "                      one capture at a time in a directory\n"
         "  --video FILE        play on a virtual clock and write one video file: .mkv\n"
         "                      (lossless + FLAC), .avi (lossless 320x200 + PCM),\n"
         "                      .mp4 (H.264 + AAC), .webm (VP9 + Opus)\n"
         "  --size SIZE         with --video: native (320x200), 480, 720, 1080, 1440, 2160\n"
         "                      (a 4:3 picture that high) or WxH up to 4096x2304 (takes\n"
         "                      about 3 GB of memory); default 1080, .avi native\n"
         "  --crf N, --quality N  with --video: constant quality of .mp4 (0..51, default\n"
         "                      17, with --filter crt 16, 0 lossless) or .webm (0..63,\n"
         "                      default 24); lower is better\n"
         "  --preset NAME       with --video: encoder speed, x264's for .mp4 (ultrafast..\n"
         "                      veryslow, default superfast, with --filter crt its own),\n"
         "                      .webm realtime, good or best\n"
         "  --fps N             frame rate of the virtual clock (1.." +
         std::to_string(maxFps) +
         ", default 70,\n"
         "                      with --video 60; only 70 has the original's ghost trails)\n"
         "  --from S, --to S    with --capture or --video: write frames and sound only for\n"
         "                      seconds S..S\n"
         "  --no-frames         with --capture: no PNG files\n"
         "  --dump-assets DIR   write what the start-up builds into DIR and exit\n"
         "\n"
         "Keys in the window (only ESC reaches the show):\n"
         "  Space, P            pause and resume (picture, clock and music)\n"
         "  .                   while paused: one frame (1/70 s) forward\n"
         "  Left, Right         seek 5 s back, forward (the show is computed again up to\n"
         "                      there; the title shows the progress)\n"
         "  Home                back to the start\n"
         "  M                   mute and unmute\n"
         "  F                   next filter: sharp, nearest, smooth, crt\n"
         "  +, -                music louder, quieter (10 percent a press)\n"
         "  F12                 save the picture as orvane-NNNN.png (see --screenshots)\n"
         "  Alt+Enter, F11      fullscreen on and off\n"
         "  ESC                 end the show\n"
         "\n"
         "Environment (the sound card, as DOS users described it):\n"
         "  ULTRASND            a Gravis UltraSound, e.g. ULTRASND=240,1,1,5,5\n"
         "  BLASTER             a Sound Blaster, e.g. BLASTER=A220 I5 D1 H5 T6\n"
         "                      neither: the PC speaker" +
         (gus.empty() ? "" : "\n                      " + gus) +
         "\n"
         "  SDL_AUDIODRIVER, SDL_VIDEODRIVER\n"
         "                      pick SDL's sound and video drivers\n"
         "\n"
         "Exit codes:\n"
         "  0    the show ended (ESC, window closed, its end; in the window also Ctrl+C,\n"
         "       SIGTERM and SIGHUP, which end it as ESC does), --help, --version\n"
         "  1    it could not run (no window, no memory, a file not written)\n"
         "  2    bad options, or a directory or file that cannot be written\n"
         "  128+N  --capture, --video or --dump-assets stopped by signal N (130 for\n"
         "       Ctrl+C, 143 for SIGTERM, 129 for SIGHUP), files whole up to there\n";
}

}  // namespace orvane
