#include "app/export/virtual_run.h"

#include <algorithm>
#include <cmath>

namespace orvane {

uint64_t lastFrameWithin(double to, int fps) {
  auto k = static_cast<uint64_t>(std::max(0.0, std::floor(to * fps)));
  while (k > 0 && static_cast<double>(k) / fps > to) --k;
  while (static_cast<double>(k + 1) / fps <= to) ++k;
  return k;
}

VirtualRun::VirtualRun(VirtualPlatform& platform, const SoundEnvironment& environment, double to, int fps) {
  for (const auto& [variable, value] : environment) platform.setEnvironment(variable, value);
  platform.echoConsole(
      [this](const std::string& s) {
        if (progress) progress->clear();
        const std::string text = out_.write(s);
        if (progress) progress->sawStdout(text);
      },
      [this](const std::string& s) {
        if (progress) progress->clear();
        err_.write(s);
      });
  if (std::isfinite(to)) {
    // Frame k is presented after retrace k + 1; ESC from then on ends the show right after it.
    platform.scriptKey(lastFrameWithin(to, fps) + 1, escScanCode);
  }
}

}  // namespace orvane
