#include "app/export/video_mode.h"

#include <cstdio>
#include <string>
#include <variant>

#include "app/export/video_export.h"

namespace orvane {

int writeVideo(const Options& options, Build build, const MusicFactory& makeMusic) {
  const std::string name = programName(build);
  auto video = videoSettingsFor(options);
  if (const auto* problem = std::get_if<std::string>(&video)) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", name.c_str(), problem->c_str(), name.c_str());
    return badInputExitCode;
  }
  return runVideoExport(std::get<VideoSettings>(video), build, makeMusic);
}

}  // namespace orvane
