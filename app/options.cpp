/*
 * Turns the argument list into an Options value or a one-line error, and builds the help text.
 * parseOptions walks the arguments once, stopping at the first problem; numbers go through strict
 * digit-only parsers, so trailing junk is refused rather than ignored. Rules that involve two
 * options are checked after the walk, which makes the order of options on the command line
 * irrelevant to them.
 */
#include "app/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace orvane {

namespace {

// Accepts digits only, so a sign or a space is refused. The limit of nine characters keeps the
// value at 999999999 or less, which fits a 32-bit long, so strtol cannot overflow; it also refuses
// longer numbers padded with zeros.
std::optional<long> parseInteger(const std::string& text, long low, long high) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < low || value > high) return std::nullopt;
  return value;
}

// An option without a value: the parser sets the bool that member points to. needsCapture marks
// one that is an error without --capture.
struct Flag {
  const char* name;
  bool Options::*member;
  bool needsCapture;
};

constexpr Flag flags[] = {
    {"--help", &Options::help, false},
    {"--version", &Options::version, false},
    {"--fullscreen", &Options::fullscreen, false},
    {"--square-pixels", &Options::squarePixels, false},
    {"--no-frames", &Options::noFrames, true},
};

// Plain decimals only ("12", "12.5", ".5"): no sign, exponent, hex, inf or nan.
std::optional<double> parseSeconds(const std::string& text) {
  // At least one digit is required, so "." alone is refused while "5." and ".5" pass.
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
  if (!digit) return std::nullopt;
  // strtod reports a number out of range through errno, which it never resets itself, so an old
  // value must be cleared first.
  errno = 0;
  const double value = std::strtod(text.c_str(), nullptr);
  if (errno != 0 || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::variant<Options, std::string> parseOptions(const std::vector<std::string>& args,
                                                const std::string& programName) {
  Options options;
  // Set by any option that only makes sense with --capture. companionName keeps the last such
  // option, so "--fps 30 --no-frames" without a directory complains about --no-frames.
  bool captureCompanion = false;
  std::string companionName;
  const auto fail = [&](const std::string& problem) {
    return programName + ": " + problem + " (see " + programName + " --help)";
  };

  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    // Splits at the first '=' only: "--capture=a=b" gives the name --capture and the value "a=b".
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    // Fetches the value only when an option asks for it, and moves i past a value taken from the
    // next argument. Only a leading "--" counts as an option, so "--fps -5" takes "-5" and fails
    // in the number check; a directory whose name begins with "--" has to be given with '='.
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
      // Even "--help=" is refused, since an empty inline value is still a value.
      if (inlineValue) return fail("option " + name + " takes no value");
      options.*(flag->member) = true;
      if (flag->needsCapture) {
        captureCompanion = true;
        companionName = name;
      }
    } else if (name == "--scale" || name == "--fps") {
      const auto text = value();
      if (!text) return fail("option " + name + " needs a value");
      const long high = name == "--scale" ? maxScale : maxFps;
      const auto number = parseInteger(*text, 1, high);
      if (!number) {
        return fail("option " + name + " needs a whole number from 1 to " + std::to_string(high) + ", not '" +
                    *text + "'");
      }
      if (name == "--scale") {
        options.scale = static_cast<int>(*number);
      } else {
        options.fps = static_cast<int>(*number);
        captureCompanion = true;
        companionName = name;
      }
    } else if (name == "--start-at" || name == "--from" || name == "--to") {
      const auto text = value();
      if (!text) return fail("option " + name + " needs a value");
      const auto seconds = parseSeconds(*text);
      if (!seconds) return fail("option " + name + " needs seconds (like 12 or 12.5), not '" + *text + "'");
      if (name == "--start-at") {
        options.startAt = *seconds;
      } else {
        (name == "--from" ? options.from : options.to) = *seconds;
        captureCompanion = true;
        companionName = name;
      }
    } else if (name == "--capture" || name == "--dump-assets") {
      const auto text = value();
      // "--capture=" yields an empty string, refused here because an empty directory means "not
      // given" in the checks below.
      if (!text || text->empty()) return fail("option " + name + " needs a directory");
      (name == "--capture" ? options.captureDir : options.dumpDir) = *text;
    } else {
      return fail("unknown option '" + args[i] + "'");
    }
  }

  // Help and version skip the checks between options, but a malformed option anywhere in the list
  // has already failed above.
  if (options.help || options.version) return options;
  if (captureCompanion && options.captureDir.empty())
    return fail("option " + companionName + " needs --capture");
  if (!options.captureDir.empty() && !options.dumpDir.empty()) {
    return fail("--capture and --dump-assets cannot be combined");
  }
  // Equal times pass.
  if (options.from > options.to) return fail("--from is after --to");
  return options;
}

// The upper limits come from the same constants the parser checks against, so text and parser
// agree; the default rate is plain text.
std::string usageText(const std::string& programName) {
  return "Usage: " + programName +
         " [options]\n"
         "Plays the show in a window; ESC ends it.\n"
         "\n"
         "  --help              this text\n"
         "  --version           the version\n"
         "  --fullscreen        start in fullscreen (Alt+Enter toggles)\n"
         "  --scale N           window of N x 320x240 (1.." +
         std::to_string(maxScale) +
         ")\n"
         "  --square-pixels     show 320x200 unstretched instead of at 4:3\n"
         "  --start-at S        play from virtual second S\n"
         "  --capture DIR       write frames.tsv, frame PNGs and audio.wav into DIR\n"
         "  --fps N             frame rate of the capture's virtual clock (1.." +
         std::to_string(maxFps) +
         ", default 70)\n"
         "  --from S, --to S    write frames and audio only for seconds S..S\n"
         "  --no-frames         with --capture: no PNG files\n"
         "  --dump-assets DIR   write what the start-up builds into DIR\n"
         "\n"
         "F12 in the window saves the picture as orvane-NNNN.png.\n";
}

}  // namespace orvane
