// Draws the 320x200 picture into a window or render target of any size, by
// one of the filters of picture_geometry.h.
//
// The crt filter is drawn by the CPU (picture/crt_filter.h) at the picture's
// size into a streaming texture, copied 1:1: SDL's renderer runs no shader of
// ours. Where the picture is smaller than the look needs it draws sharp.
//
// The sharp filter keeps one render target (the source scaled up by whole
// factors, nearest-neighbour) and linearly scales only that target's
// remainder, so pixel edges blur by at most one output pixel whatever the
// size. The target is remade when the picture size calls for other factors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/picture/crt_filter.h"
#include "base/picture/picture_geometry.h"

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Texture;

namespace orvane {

struct ScaleSettings {
  ScaleFilter filter = ScaleFilter::sharp;
  bool squarePixels = false;
  bool integer = false;
  float crtCurvature = defaultCrtCurvature;
  int crtThreads = 1;
};

class SdlScaler {
 public:
  explicit SdlScaler(ScaleSettings settings) : settings_(settings) {}
  ~SdlScaler();
  SdlScaler(const SdlScaler&) = delete;
  SdlScaler& operator=(const SdlScaler&) = delete;

  // The 320x200 Pixel565 frame (640 bytes a row) the crt filter reads; the
  // source texture must hold the same picture. Without one crt draws sharp.
  void setFrame(const uint8_t* frame) { frame_ = frame; }

  // Clears `output` (nullptr: the window) of outW x outH to black and draws
  // `source` as the picture. False on an SDL error, which SDL_GetError names.
  bool draw(SDL_Renderer* renderer, SDL_Texture* source, SDL_Texture* output, int outW, int outH);

  const ScaleSettings& settings() const { return settings_; }
  PictureRect lastPicture() const { return last_; }
  // Whether the last draw showed the crt look (false: it fell back to sharp).
  bool showedCrt() const { return showedCrt_; }

  // Textures belong to their renderer: call before destroying it.
  void releaseTextures();

 private:
  ScaleSettings settings_;
  SDL_Texture* prescaled_ = nullptr;
  ScaleFactors prescaledFactors_{0, 0};
  PictureRect last_{0, 0, 0, 0};
  const uint8_t* frame_ = nullptr;
  std::unique_ptr<CrtFilter> crt_;
  SDL_Texture* crtTexture_ = nullptr;
  bool showedCrt_ = false;

  bool drawCrt(SDL_Renderer* renderer, const SDL_Rect& dest);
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
