// libFuzzer target: the command line. The input is the argument list, one
// argument per NUL-separated piece. Besides the sanitizers' own checks it
// stops on any result the parser promises never to give: an error that is
// not one short line naming --help, or accepted options out of their ranges.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cli/options.h"
#include "app/cli/show_length.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  const double length = orvane::showLengthSeconds(orvane::Build::soundKit);
  const auto parsed = orvane::parseOptions(args, "orvane", length);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    require(error->rfind("orvane: ", 0) == 0);
    require(error->find('\n') == std::string::npos);
    require(error->size() < 256);
    require(error->find("(see orvane --help)") != std::string::npos);
    return 0;
  }
  const orvane::Options& o = std::get<orvane::Options>(parsed);
  if (o.help || o.version) return 0;
  require(o.scale >= 0 && o.scale <= orvane::maxScale);
  require(o.fps >= 1 && o.fps <= orvane::maxFps);
  require(o.display >= 0 && o.display <= orvane::maxDisplay);
  require(o.startAt >= 0.0 && o.startAt <= length);
  require(o.from >= 0.0 && o.from <= length && o.from <= o.to);
  require(o.captureDir.empty() || o.dumpDir.empty());
  if (!o.captureDir.empty() || !o.dumpDir.empty()) {
    require(o.startAt == 0.0 && !o.fullscreen && !o.squarePixels && o.scale == 0 && o.filter == "sharp" &&
            !o.integer && o.display == 0 && !o.rawScreenshots);
  }
  return 0;
}
