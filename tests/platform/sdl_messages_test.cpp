// What the SDL platform says when it cannot open a window: SDL's own message
// carries outside values (a whole SDL_VIDEODRIVER), which the line cuts short.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/sdl/sdl_platform.h"

namespace orvane {
namespace {

TEST(SdlMessages, AHugeVideoDriverNameIsEchoedCutShort) {
  const char* before = std::getenv("SDL_VIDEODRIVER");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  setenv("SDL_VIDEODRIVER", std::string(100000, 'x').c_str(), 1);
  std::string err;
  uint16_t status = 0;
  {
    SdlSettings settings;
    settings.programName = "orvane";
    SdlPlatform platform(settings);
    testing::internal::CaptureStderr();
    status = platform.setVesaMode(vesaModeHiColor320x200);
    err = testing::internal::GetCapturedStderr();
  }
  if (saved) {
    setenv("SDL_VIDEODRIVER", saved->c_str(), 1);
  } else {
    unsetenv("SDL_VIDEODRIVER");
  }
  EXPECT_EQ(status, vesaStatusFailed);
  EXPECT_EQ(err.rfind("orvane: no display (", 0), 0u) << err.substr(0, 200);
  EXPECT_LT(err.size(), 200u) << err.substr(0, 200);
  EXPECT_NE(err.find("xxx..."), std::string::npos) << err.substr(0, 200);
}

}  // namespace
}  // namespace orvane
