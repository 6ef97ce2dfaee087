// Draws the 320x200 picture into a window or render target of any size, by
// one of the filters of picture_geometry.h.
//
// The sharp filter keeps one render target (the source scaled up by whole
// factors, nearest-neighbour) and linearly scales only that target's
// remainder, so pixel edges blur by at most one output pixel whatever the
// size. The target is remade when the picture size calls for other factors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdl/picture_geometry.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace orvane {

struct ScaleSettings {
  ScaleFilter filter = ScaleFilter::sharp;
  bool squarePixels = false;
  bool integer = false;
};

class SdlScaler {
 public:
  explicit SdlScaler(ScaleSettings settings) : settings_(settings) {}
  ~SdlScaler();
  SdlScaler(const SdlScaler&) = delete;
  SdlScaler& operator=(const SdlScaler&) = delete;

  // Clears `output` (nullptr: the window) of outW x outH to black and draws
  // `source` as the picture. False on an SDL error, which SDL_GetError names.
  bool draw(SDL_Renderer* renderer, SDL_Texture* source, SDL_Texture* output, int outW, int outH);

  const ScaleSettings& settings() const { return settings_; }
  PictureRect lastPicture() const { return last_; }

  // Textures belong to their renderer: call before destroying it.
  void releaseTextures();

 private:
  ScaleSettings settings_;
  SDL_Texture* prescaled_ = nullptr;
  ScaleFactors prescaledFactors_{0, 0};
  PictureRect last_{0, 0, 0, 0};
};

// The picture of `frame` (320x200 Pixel565, 640 bytes a row) as the window
// draws it into an output of outW x outH: 0xRRGGBB per pixel, row by row.
// Uses the host's display, else SDL's offscreen driver; `error` says why
// neither opened (then `rgb` is empty).
struct PictureReadBack {
  std::vector<uint32_t> rgb;
  std::string error;
};
PictureReadBack readBackPicture(const uint8_t* frame, int outW, int outH, const ScaleSettings& settings);

}  // namespace orvane
