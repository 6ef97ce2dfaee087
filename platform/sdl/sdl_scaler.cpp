/*
 * Places the 320x200 picture in an output of a given size and paints it there, either as an image
 * computed on the CPU or as a texture scaled in one or two steps. The path is chosen again at each
 * draw, while the intermediate textures are kept between draws and remade when the size or factors
 * they were built for change. The read-back at the end sends one frame through the same drawing
 * code on a hidden window and returns the pixels. The renderer must outlive the textures made from
 * it.
 */
#include "platform/sdl/sdl_scaler.h"

#include <SDL.h>

namespace orvane {

SdlScaler::~SdlScaler() { releaseTextures(); }

// Leaves null pointers and zero factors behind, so it can run repeatedly and the next draw builds
// what it needs.
void SdlScaler::releaseTextures() {
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  prescaled_ = nullptr;
  prescaledFactors_ = {0, 0};
  if (crtTexture_) SDL_DestroyTexture(crtTexture_);
  crtTexture_ = nullptr;
  // Goes together with its texture: drawCrt judges by the filter's size alone whether the texture
  // still fits.
  crt_.reset();
}

bool SdlScaler::drawCrt(SDL_Renderer* renderer, const SDL_Rect& dest) {
  if (!crt_ || crt_->width() != dest.w || crt_->height() != dest.h) {
    if (crtTexture_) SDL_DestroyTexture(crtTexture_);
    // BGR888 keeps each word's bytes R, G, B, unused in memory: the filter's order.
    crtTexture_ =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_BGR888, SDL_TEXTUREACCESS_STREAMING, dest.w, dest.h);
    if (!crtTexture_) return false;
    crt_ = std::make_unique<CrtFilter>(dest.w, dest.h, settings_.crtCurvature);
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(crtTexture_, nullptr, &pixels, &pitch) != 0) return false;
  // The pitch is in bytes and may exceed 4 * dest.w, so the row stride is passed in 4-byte pixels.
  crt_->render(frame_, static_cast<uint32_t*>(pixels), static_cast<size_t>(pitch / 4), settings_.crtThreads);
  SDL_UnlockTexture(crtTexture_);
  return SDL_RenderCopy(renderer, crtTexture_, nullptr, &dest) == 0;
}

bool SdlScaler::draw(SDL_Renderer* renderer, SDL_Texture* source, SDL_Texture* output, int outW, int outH) {
  const PictureRect rect = pictureRect(outW, outH, settings_.squarePixels, settings_.integer);
  last_ = rect;
  const SDL_Rect dest{rect.x, rect.y, rect.w, rect.h};
  const ScaleFactors pre = sharpPrescale(rect.w, rect.h);
  // With factors 3 and 4, for example, a 960x800 picture is exactly 3 x 320 by 4 x 200, and one
  // nearest-neighbour copy is enough.
  const bool wholeFactors = rect.w == pre.x * sourceWidth && rect.h == pre.y * sourceHeight;

  showedCrt_ = settings_.filter == ScaleFilter::crt && frame_ && crtHasRoom(rect.w, rect.h);
  if (showedCrt_) {
    if (SDL_SetRenderTarget(renderer, output) != 0) return false;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    if (SDL_RenderClear(renderer) != 0) return false;
    return drawCrt(renderer, dest);
  }
  const ScaleFilter filter = settings_.filter == ScaleFilter::crt ? ScaleFilter::sharp : settings_.filter;

  SDL_Texture* drawn = source;
  if (filter == ScaleFilter::smooth) {
    // The scale mode stays with the caller's texture, so it is set at each draw; a linear mode
    // left from smooth would blur the sharp prescale.
    SDL_SetTextureScaleMode(source, SDL_ScaleModeLinear);
  } else {
    SDL_SetTextureScaleMode(source, SDL_ScaleModeNearest);
  }
  if (filter == ScaleFilter::sharp && !wholeFactors) {
    if (!prescaled_ || prescaledFactors_.x != pre.x || prescaledFactors_.y != pre.y) {
      releaseTextures();
      prescaled_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     pre.x * sourceWidth, pre.y * sourceHeight);
      if (!prescaled_) return false;
      // Recorded only once the texture exists, so a failed creation is tried again at the next
      // draw.
      prescaledFactors_ = pre;
      SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
    if (SDL_SetRenderTarget(renderer, prescaled_) != 0) return false;
    if (SDL_RenderCopy(renderer, source, nullptr, nullptr) != 0) return false;
    drawn = prescaled_;
  }
  if (SDL_SetRenderTarget(renderer, output) != 0) return false;
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  if (SDL_RenderClear(renderer) != 0) return false;
  return SDL_RenderCopy(renderer, drawn, nullptr, &dest) == 0;
}

namespace {

// SDL objects of one read-back, released in reverse order of creation.
struct ReadBackRig {
  bool videoUp = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* source = nullptr;
  SDL_Texture* output = nullptr;

  // The checks let an early return release a half-built rig. SDL counts subsystem starts, so video
  // that the caller had already started stays up.
  ~ReadBackRig() {
    if (output) SDL_DestroyTexture(output);
    if (source) SDL_DestroyTexture(source);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

}  // namespace

PictureReadBack readBackPicture(const uint8_t* frame, int outW, int outH, const ScaleSettings& settings) {
  PictureReadBack result;
  // Copies SDL's message into the result before the rig's cleanup can replace it, and drops pixels
  // already allocated.
  const auto fail = [&result](const char* what) {
    result.rgb.clear();
    result.error = std::string(what) + ": " + SDL_GetError();
    return result;
  };
  ReadBackRig rig;
  rig.videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (!rig.videoUp) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    rig.videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  if (!rig.videoUp) return fail("no video driver");
  rig.window = SDL_CreateWindow("Orvane read-back", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  if (!rig.window) return fail("no window");
  rig.renderer = SDL_CreateRenderer(rig.window, -1, SDL_RENDERER_TARGETTEXTURE);
  if (!rig.renderer) return fail("no renderer");
  rig.source = SDL_CreateTexture(rig.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                 sourceWidth, sourceHeight);
  rig.output =
      SDL_CreateTexture(rig.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, outW, outH);
  if (!rig.source || !rig.output) return fail("no texture");
  if (SDL_UpdateTexture(rig.source, nullptr, frame, 2 * sourceWidth) != 0) return fail("no upload");
  // Declared after the rig and so destroyed before it, while the renderer its textures need still
  // exists, even when drawing fails.
  SdlScaler scaler(settings);
  scaler.setFrame(frame);
  if (!scaler.draw(rig.renderer, rig.source, rig.output, outW, outH)) return fail("cannot draw");
  result.rgb.resize(static_cast<size_t>(outW) * static_cast<size_t>(outH));
  // Reads the current render target, which draw has left set to the output texture; the 64x64
  // window plays no part.
  if (SDL_RenderReadPixels(rig.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, result.rgb.data(), 4 * outW) != 0)
    return fail("cannot read back");
  // Drops the alpha byte: 0xFF102030 becomes 0x102030.
  for (uint32_t& pixel : result.rgb) pixel &= 0xFFFFFF;
  scaler.releaseTextures();
  return result;
}

}  // namespace orvane
