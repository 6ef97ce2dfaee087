// The command line of orvane and orvane-gus.
//
// parseOptions is pure: it turns the arguments (without argv[0]) into Options
// or into the one error line the program prints before exiting with code 2.
// Seconds are virtual seconds of the show (decimal, >= 0). Whether a DIR can
// be written is checked later, by the program, since that touches the disk.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/picture/crt_filter.h"

namespace orvane {

// --size: native 320x200, a 4:3 picture `height` lines high (width 0), or a
// width x height frame with the 4:3 picture fitted into it.
struct VideoSize {
  bool native = false;
  int width = 0;
  int height = 1080;
  bool given = false;  // false: the format's own default (1080, or native for .avi)
};

struct Options {
  bool help = false;
  bool version = false;

  // The window.
  bool fullscreen = false;
  int scale = 0;  // 0: about three times 320x240, fitted to the screen
  bool squarePixels = false;
  std::string filter = "sharp";  // sharp, nearest, smooth or crt; sharp or crt with --video
  float crtCurvature = defaultCrtCurvature;
  bool integer = false;
  int display = 0;
  bool rawScreenshots = false;
  std::string screenshotDir = ".";  // where F12 saves
  int volume = 100;                 // percent of the music's level, 0..100
  double startAt = 0.0;

  // Every mode: the sound card by name (sound_choice.h); empty: the environment's.
  std::string sound;

  // --capture and its companions.
  std::string captureDir;
  int fps = 70;
  double from = 0.0;
  double to = std::numeric_limits<double>::infinity();
  bool noFrames = false;

  std::string dumpDir;

  // --video and its companions (--fps, --from and --to too; fps defaults to 60 here).
  std::string videoFile;
  VideoSize videoSize;
  int crf = -1;        // -1: the format's own default
  std::string preset;  // empty: the format's own default
};

constexpr int maxScale = 16;
constexpr int maxFps = 1000;
constexpr int defaultVideoFps = 60;
// The largest frame: H.264 level 5.2's (36,864 macroblocks), which hardware
// decoders play; an export of it takes about 3 GB of memory (15 cores).
constexpr int maxVideoSide = 4096;
constexpr int maxVideoPixels = 4096 * 2304;
constexpr int maxCrf = 63;
constexpr int maxDisplay = 63;
constexpr int maxVolume = 100;

// A number of seconds as the options take it: plain decimals only ("12",
// "12.5", ".5"), no sign, exponent, hex, inf or nan.
std::optional<double> parseSeconds(const std::string& text);

// On failure the string is the complete error line, without newline.
// --from and --start-at after `showSeconds` (showLengthSeconds) are refused,
// unless they are the end as the refusal would print it (two decimals): then
// they are the end itself.
std::variant<Options, std::string> parseOptions(const std::vector<std::string>& args,
                                                const std::string& programName,
                                                double showSeconds = std::numeric_limits<double>::infinity());

std::string usageText(const std::string& programName);

}  // namespace orvane
