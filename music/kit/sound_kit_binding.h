#pragma once

#include <memory>

#include "music/music_binding.h"
#include "platform/platform.h"

namespace orvane {

std::unique_ptr<MusicBinding> makeSoundKitBinding(Platform& platform);

}  // namespace orvane
