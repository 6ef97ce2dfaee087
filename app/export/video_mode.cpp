/*
 * Turns the parsed options into video settings, ends with the bad-input exit code when they don't
 * hold up, and otherwise fills in the sound choice before starting the export.
 */
#include "app/export/video_mode.h"

#include <cstdio>
#include <string>
#include <variant>

#include "app/cli/sound_choice.h"
#include "app/export/video_export.h"

namespace orvane {

int writeVideo(const Options& options, Build build, const MusicFactory& makeMusic) {
  const std::string name = programName(build);
  auto video = videoSettingsFor(options, build);
  if (const auto* problem = std::get_if<std::string>(&video)) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", name.c_str(), problem->c_str(), name.c_str());
    return badInputExitCode;
  }
  // A reference, so the sound fields set below land in the object handed to the export.
  VideoSettings& settings = std::get<VideoSettings>(video);
  const SoundChoice sound =
      videoSoundChoice(options.sound, hostSoundEnvironment(), build, settings.soundNote);
  settings.environment = sound.environment;
  settings.soundOutput = sound.output;
  return runVideoExport(settings, build, makeMusic);
}

}  // namespace orvane
