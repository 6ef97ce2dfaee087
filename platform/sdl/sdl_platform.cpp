#include "platform/sdl/sdl_platform.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "base/echoed_text.h"
#include "platform/console_utf8.h"
#include "platform/dos_text.h"
#include "platform/sdl/alsa_messages.h"
#include "platform/sdl/sdl_scaler.h"

namespace orvane {

namespace {

constexpr uint8_t releaseBit = 0x80;
constexpr uint32_t retraceHz = SdlPlatform::virtualFps;
constexpr uint64_t nsPerSecond = PlatformClock::nsPerSecond;
// A display that "vsyncs" faster than this is not waiting at all (a hidden
// or minimised window, a virtual display); then the 70 Hz clock takes over.
constexpr uint64_t shortestVsyncNs = 2000000;
constexpr int fastPresentsBeforeFallback = 8;

struct ScanCodePair {
  SDL_Scancode sdl;
  uint8_t setOne;
};

// Extended keys (arrows, the right-hand modifiers, the navigation block) send
// E0h first; the port is left holding the second byte, which is listed here.
constexpr ScanCodePair scanCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},      {SDL_SCANCODE_1, 0x02},           {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},           {SDL_SCANCODE_4, 0x05},           {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},           {SDL_SCANCODE_7, 0x08},           {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},           {SDL_SCANCODE_0, 0x0B},           {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},      {SDL_SCANCODE_BACKSPACE, 0x0E},   {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},           {SDL_SCANCODE_W, 0x11},           {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},           {SDL_SCANCODE_T, 0x14},           {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},           {SDL_SCANCODE_I, 0x17},           {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},           {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},      {SDL_SCANCODE_LCTRL, 0x1D},       {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},           {SDL_SCANCODE_D, 0x20},           {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},           {SDL_SCANCODE_H, 0x23},           {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},           {SDL_SCANCODE_L, 0x26},           {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},  {SDL_SCANCODE_GRAVE, 0x29},       {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},   {SDL_SCANCODE_Z, 0x2C},           {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},           {SDL_SCANCODE_V, 0x2F},           {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},           {SDL_SCANCODE_M, 0x32},           {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},      {SDL_SCANCODE_SLASH, 0x35},       {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},        {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},    {SDL_SCANCODE_F1, 0x3B},          {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},          {SDL_SCANCODE_F4, 0x3E},          {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},          {SDL_SCANCODE_F7, 0x41},          {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},          {SDL_SCANCODE_F10, 0x44},         {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},  {SDL_SCANCODE_KP_7, 0x47},        {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},        {SDL_SCANCODE_KP_MINUS, 0x4A},    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},        {SDL_SCANCODE_KP_6, 0x4D},        {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},        {SDL_SCANCODE_KP_2, 0x50},        {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},        {SDL_SCANCODE_KP_PERIOD, 0x53},   {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},         {SDL_SCANCODE_KP_ENTER, 0x1C},    {SDL_SCANCODE_RCTRL, 0x1D},
    {SDL_SCANCODE_KP_DIVIDE, 0x35},   {SDL_SCANCODE_RALT, 0x38},        {SDL_SCANCODE_HOME, 0x47},
    {SDL_SCANCODE_UP, 0x48},          {SDL_SCANCODE_PAGEUP, 0x49},      {SDL_SCANCODE_LEFT, 0x4B},
    {SDL_SCANCODE_RIGHT, 0x4D},       {SDL_SCANCODE_END, 0x4F},         {SDL_SCANCODE_DOWN, 0x50},
    {SDL_SCANCODE_PAGEDOWN, 0x51},    {SDL_SCANCODE_INSERT, 0x52},      {SDL_SCANCODE_DELETE, 0x53},
};

void audioCallback(void* userdata, Uint8* stream, int len) {
  auto* target = static_cast<SdlAudioTarget*>(userdata);
  const auto frames = static_cast<size_t>(len) / (2u * static_cast<unsigned>(target->channels));
  auto* samples = reinterpret_cast<int16_t*>(stream);
  target->source->renderAudio(samples, frames);
  const int volume = target->volume.load(std::memory_order_relaxed);
  if (volume != maxVolumePercent)
    scaleVolume(samples, frames * static_cast<unsigned>(target->channels), volume);
  // Muted, the song still moves on, so unmuting finds it where the picture is.
  if (target->muted.load(std::memory_order_relaxed)) std::memset(stream, 0, static_cast<size_t>(len));
}

// The volume keys, by symbol: + is = unshifted on many layouts.
int volumeStep(SDL_Keycode key) {
  switch (key) {
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
      return volumeStepPercent;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      return -volumeStepPercent;
    default:
      return 0;
  }
}

// The viewer's keys, by the symbol on the key so that P and M follow the layout.
std::optional<PlayerKey> playerKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_SPACE:
    case SDLK_p:
      return PlayerKey::pause;
    case SDLK_PERIOD:
      return PlayerKey::step;
    case SDLK_LEFT:
      return PlayerKey::seekBack;
    case SDLK_RIGHT:
      return PlayerKey::seekForward;
    case SDLK_HOME:
      return PlayerKey::seekHome;
    case SDLK_m:
      return PlayerKey::mute;
    default:
      return std::nullopt;
  }
}

// SDL falls back to drivers that draw nowhere when there is no display; a
// show nobody can see should end at the mode set, unless they were asked for.
bool realDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return false;
  const std::string name = driver;
  if (name != "offscreen" && name != "dummy") return true;
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  return requested && name == requested;
}

// The pointer would sit over the picture in fullscreen; in a window it is the user's.
void showPointerFor(SDL_Window* window) {
  const bool full = SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_DISABLE : SDL_ENABLE);
}

// The console is the show's by-product: a stream that cannot take it (a
// closed pipe, `orvane | head -n 1`) is given up and the show plays on.
void writeConsole(std::FILE* stream, const char* text, bool& broken) {
  if (broken) return;
  const std::string bytes = consoleUtf8(dosText(text));
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() || std::fflush(stream) != 0) {
    broken = true;
    std::clearerr(stream);
  }
}

}  // namespace

void scaleVolume(int16_t* samples, size_t count, int percent) {
  for (size_t i = 0; i < count; ++i)
    samples[i] = static_cast<int16_t>(samples[i] * percent / maxVolumePercent);
}

uint8_t setOneScanCode(int sdlScancode) {
  for (const auto& pair : scanCodes) {
    if (pair.sdl == sdlScancode) return pair.setOne;
  }
  return 0;
}

namespace {

ScaleSettings scaleSettingsFor(const SdlSettings& settings, ScaleFilter filter) {
  ScaleSettings s{filter, settings.squarePixels, settings.integer};
  s.crtCurvature = settings.crtCurvature;
  // Half the cores: the show's own thread and the sound keep theirs.
  s.crtThreads = std::clamp(SDL_GetCPUCount() / 2, 1, 8);
  return s;
}

}  // namespace

struct SdlPlatform::Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool vsync = false;
  int fastPresents = 0;
  uint64_t lastRetraceNs = 0;

  std::optional<SdlScaler> scaler;

  ~Window() {
    if (scaler) scaler->releaseTextures();
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
  }
};

SdlPlatform::SdlPlatform(SdlSettings settings)
    : PlayerHost(retraceHz, true, settings.startAtSeconds),
      settings_(std::move(settings)),
      startCounter_(SDL_GetPerformanceCounter()),
      counterHz_(SDL_GetPerformanceFrequency()),
      audioTarget_(std::make_unique<SdlAudioTarget>()) {
  if (settings_.stopRequested) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  audioTarget_->volume.store(std::clamp(settings_.volume, 0, maxVolumePercent), std::memory_order_relaxed);
}

SdlPlatform::~SdlPlatform() {
  stopAudio();
  closeWindow();
  SDL_Quit();
}

uint64_t SdlPlatform::wallNs() const {
  const uint64_t elapsed = SDL_GetPerformanceCounter() - startCounter_;
  return static_cast<uint64_t>(static_cast<TickProduct>(elapsed) * nsPerSecond / counterHz_);
}

uint32_t SdlPlatform::readTickCount() { return clock_.ticks(wallNs()); }

void SdlPlatform::setTimerDoubled(bool doubled) { clock_.setDoubled(doubled, wallNs()); }

void SdlPlatform::print(const char* text) {
  if (!quiet_) writeConsole(stdout, text, stdoutBroken_);
}

void SdlPlatform::printError(const char* text) { writeConsole(stderr, text, stderrBroken_); }

const char* SdlPlatform::environment(const char* name) {
  if (!settings_.environment) return std::getenv(name);
  const auto it = settings_.environment->find(name);
  return it == settings_.environment->end() ? nullptr : it->second.c_str();
}

uint16_t SdlPlatform::setVesaMode(uint16_t mode) {
  quiet_ = false;
  if (pc().setVesaMode(mode) != vesaStatusSuccess) return vesaStatusFailed;
  // The show started again for a seek: the window it had is still there.
  if (window_ && window_->texture) return vesaStatusSuccess;
  const auto fail = [this](const char* what) {
    // SDL's message can carry a whole environment variable (SDL_VIDEODRIVER).
    std::fprintf(stderr, "%s: %s (%s)\n", settings_.programName.c_str(), what,
                 echoedText(SDL_GetError()).c_str());
    std::fflush(stderr);
    closeWindow();
    return vesaStatusFailed;
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("no display");
  if (!realDisplay()) {
    SDL_SetError("only the %s video driver", SDL_GetCurrentVideoDriver());
    return fail("no display");
  }

  const int displays = SDL_GetNumVideoDisplays();
  if (settings_.display >= displays) {
    SDL_SetError("there is no display %d, only 0..%d", settings_.display, displays - 1);
    return fail("cannot open a window");
  }
  const int baseW = sourceWidth;
  const int baseH = settings_.squarePixels ? sourceHeight : sourceWidth * 3 / 4;
  int scale = settings_.scale;
  if (scale == 0) {
    scale = 3;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(settings_.display, &usable) == 0) {
      while (scale > 1 && (scale * baseW > usable.w || scale * baseH > usable.h)) --scale;
    }
  }

  window_ = std::make_unique<Window>();
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const int position = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(settings_.display));
  window_->window = SDL_CreateWindow("Orvane", position, position, scale * baseW, scale * baseH, flags);
  if (!window_->window) return fail("cannot open a window");
  // Render targets serve the sharp filter; a renderer without them still shows the picture.
  constexpr Uint32 vsync = SDL_RENDERER_PRESENTVSYNC;
  constexpr Uint32 targets = SDL_RENDERER_TARGETTEXTURE;
  for (const Uint32 rendererFlags : {vsync | targets, vsync, targets, Uint32{0}}) {
    window_->renderer = SDL_CreateRenderer(window_->window, -1, rendererFlags);
    if (window_->renderer) break;
  }
  if (!window_->renderer) return fail("cannot draw into the window");
  SDL_RendererInfo info;
  window_->vsync =
      SDL_GetRendererInfo(window_->renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);

  window_->scaler.emplace(scaleSettingsFor(settings_, settings_.filter));
  showPointerFor(window_->window);
  window_->texture = SDL_CreateTexture(window_->renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                       sourceWidth, sourceHeight);
  if (!window_->texture) return fail("cannot make the picture texture");
  present();
  window_->lastRetraceNs = wallNs();
  return vesaStatusSuccess;
}

void SdlPlatform::closeWindow() { window_.reset(); }

void SdlPlatform::pumpEvents() {
  if (settings_.stopRequested && settings_.stopRequested()) quit_ = true;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_KEYDOWN: {
        const SDL_Scancode key = event.key.keysym.scancode;
        const bool altEnter =
            (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER) && (event.key.keysym.mod & KMOD_ALT);
        const bool fullscreenKey = altEnter || key == SDL_SCANCODE_F11;
        const std::optional<PlayerKey> player = playerKey(event.key.keysym.sym);
        const bool filterKey = key == SDL_SCANCODE_F && !(event.key.keysym.mod & (KMOD_CTRL | KMOD_ALT));
        const int volume = altEnter ? 0 : volumeStep(event.key.keysym.sym);
        if (fullscreenKey || key == SDL_SCANCODE_F12 || filterKey || player || volume) {
          if (std::find(swallowed_.begin(), swallowed_.end(), key) == swallowed_.end())
            swallowed_.push_back(key);
          // Held, only the step key repeats; a held seek key would restart the show at every repeat.
          if (event.key.repeat && player != PlayerKey::step && !volume) break;
          if (player && !fullscreenKey) {
            pressPlayerKey(*player);
          } else if (volume) {
            changeVolume(volume);
          } else if (key == SDL_SCANCODE_F12) {
            screenshotWanted_ = true;
          } else if (filterKey) {
            nextFilter();
          } else if (window_ && window_->window) {
            const bool full = SDL_GetWindowFlags(window_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(window_->window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            showPointerFor(window_->window);
          }
          break;
        }
        if (const uint8_t code = setOneScanCode(key)) lastScanCode_ = code;
        // Paused, the show reads no port until the pause ends, and a tap's
        // release would be all it saw: ESC then ends it as closing the window does.
        if (key == SDL_SCANCODE_ESCAPE && transport_.paused()) quit_ = true;
        break;
      }
      case SDL_KEYUP: {
        const SDL_Scancode key = event.key.keysym.scancode;
        const auto it = std::find(swallowed_.begin(), swallowed_.end(), key);
        if (it != swallowed_.end()) {
          swallowed_.erase(it);
          break;
        }
        if (const uint8_t code = setOneScanCode(key)) lastScanCode_ = code | releaseBit;
        break;
      }
      default:
        break;
    }
  }
}

uint8_t SdlPlatform::readKeyboardPort() { return quit_ ? escScanCode : lastScanCode_; }

void SdlPlatform::pressPlayerKey(PlayerKey key) {
  pressKey(key);
  audioTarget_->muted.store(transport_.muted(), std::memory_order_relaxed);
  updateAudioPause();
  updateTitle();
}

void SdlPlatform::changeVolume(int stepPercent) {
  const int now = audioTarget_->volume.load(std::memory_order_relaxed);
  audioTarget_->volume.store(std::clamp(now + stepPercent, 0, maxVolumePercent), std::memory_order_relaxed);
  updateTitle();
}

void SdlPlatform::updateAudioPause() {
  if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, clock_.seeking() || transport_.paused() ? 1 : 0);
}

void SdlPlatform::updateTitle() {
  if (!window_ || !window_->window) return;
  char text[128];
  if (const auto target = transport_.seekTarget()) {
    const double done = 100.0 * seekProgress();
    // The scene and time of the frame being recomputed show the seek moving.
    std::snprintf(text, sizeof text, "Orvane - seeking to %.2f s (%.0f%%) - scene %d, %.2f s", *target, done,
                  shown_.scene, shown_.seconds);
  } else if (transport_.paused()) {
    std::snprintf(text, sizeof text, "Orvane - paused - scene %d, %.2f s", shown_.scene, shown_.seconds);
  } else {
    std::snprintf(text, sizeof text, "Orvane");
  }
  std::string title = text;
  if (transport_.muted()) title += " (muted)";
  if (const int volume = audioTarget_->volume.load(std::memory_order_relaxed); volume != maxVolumePercent)
    title += " (volume " + std::to_string(volume) + "%)";
  if (title != SDL_GetWindowTitle(window_->window)) SDL_SetWindowTitle(window_->window, title.c_str());
}

// While a seek recomputes: the last picture shown, a bar of the seek's
// progress across its foot, a few times a second (each present may wait for
// the display, which would slow the seek down).
void SdlPlatform::showSeekProgress() {
  constexpr uint64_t progressIntervalNs = 100000000;
  if (!window_ || !window_->texture) return;
  const uint64_t now = wallNs();
  if (now - lastProgressNs_ < progressIntervalNs) return;
  lastProgressNs_ = now;
  updateTitle();
  int outW = 0;
  int outH = 0;
  SDL_GetRendererOutputSize(window_->renderer, &outW, &outH);
  if (!drawPicture(false, outW, outH)) return;
  drawSeekBar();
  SDL_RenderPresent(window_->renderer);
}

double SdlPlatform::seekProgress() const {
  const uint64_t from = clock_.seekStartRetrace();
  const uint64_t to = clock_.seekEndRetrace();
  if (to <= from) return 1.0;
  return static_cast<double>(clock_.retraces() - from) / static_cast<double>(to - from);
}

// The show's timeline across the foot of the picture, drawn by the renderer
// over the scaled picture, so video memory and screenshots stay the show's:
// the part played up to the frame last computed, a notch where each scene
// begins, a mark at that frame, or at the target of a seek being computed.
void SdlPlatform::drawSeekBar() {
  const double end = transport_.end();
  if (!(end > 0.0) || end == std::numeric_limits<double>::infinity()) return;
  const PictureRect picture = window_->scaler->lastPicture();
  const int barH = std::max(4, picture.h / 50);
  const SDL_Rect track{picture.x, picture.y + picture.h - barH, picture.w, barH};
  const auto xOf = [&](double seconds) {
    return picture.x + static_cast<int>(static_cast<double>(picture.w) * std::clamp(seconds / end, 0.0, 1.0));
  };
  SDL_Renderer* renderer = window_->renderer;
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer, 20, 20, 20, 170);
  SDL_RenderFillRect(renderer, &track);
  const int shownX = xOf(shown_.seconds);
  SDL_SetRenderDrawColor(renderer, 200, 200, 200, 220);
  const SDL_Rect played{track.x, track.y, shownX - track.x, barH};
  SDL_RenderFillRect(renderer, &played);
  SDL_SetRenderDrawColor(renderer, 90, 90, 90, 230);
  for (const double scene : settings_.sceneMarks) {
    const SDL_Rect notch{xOf(scene), track.y, std::max(1, barH / 3), barH};
    SDL_RenderFillRect(renderer, &notch);
  }
  const auto target = transport_.seekTarget();
  if (target) {
    SDL_SetRenderDrawColor(renderer, 255, 200, 60, 240);
  } else {
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
  }
  const SDL_Rect mark{(target ? xOf(*target) : shownX) - 1, track.y - barH, 3, 3 * barH};
  SDL_RenderFillRect(renderer, &mark);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
}

// Holds the show in waitForRetrace while paused, showing the same picture
// (redrawn, so resizes and exposes look right) until resumed or stepped.
void SdlPlatform::holdWhilePaused() {
  constexpr int pollMs = 15;
  // ESC and closing the window still end the show: it sees them on its next frame.
  while (transport_.paused() && !quit_) {
    updateTitle();
    SDL_WaitEventTimeout(nullptr, pollMs);
    pumpEvents();
    throwIfSeek();
    if (transport_.takeStep()) {
      clock_.step();
      return;
    }
    present();
  }
}

void SdlPlatform::nextFilter() {
  settings_.filter =
      nextScaleFilter(window_ && window_->scaler ? window_->scaler->settings().filter : settings_.filter);
  crtTooSmallSaid_ = false;
  const std::string line = settings_.programName + ": filter " + scaleFilterName(settings_.filter) + "\n";
  printError(line.c_str());
  if (!window_ || !window_->scaler) return;
  window_->scaler.emplace(scaleSettingsFor(settings_, settings_.filter));
  if (transport_.paused()) present();
}

bool SdlPlatform::drawPicture(bool upload, int outW, int outH) {
  if (upload) SDL_UpdateTexture(window_->texture, nullptr, pc().videoMemory(), static_cast<int>(framePitch));
  window_->scaler->setFrame(pc().videoMemory());
  const bool drawn = window_->scaler->draw(window_->renderer, window_->texture, nullptr, outW, outH);
  if (window_->scaler->settings().filter == ScaleFilter::crt && !window_->scaler->showedCrt() &&
      !crtTooSmallSaid_) {
    crtTooSmallSaid_ = true;
    const std::string line = settings_.programName + ": " + crtTooSmallText() + "\n";
    printError(line.c_str());
  }
  if (drawn) return true;
  if (window_->scaler->settings().filter != ScaleFilter::sharp) return false;
  // Without render targets the sharp filter degrades to nearest, still uniform within a pixel.
  window_->scaler.emplace(scaleSettingsFor(settings_, ScaleFilter::nearest));
  return window_->scaler->draw(window_->renderer, window_->texture, nullptr, outW, outH);
}

void SdlPlatform::present() {
  if (!window_ || !window_->texture) return;
  int outW = 0;
  int outH = 0;
  SDL_GetRendererOutputSize(window_->renderer, &outW, &outH);
  drawPicture(true, outW, outH);
  if (transport_.paused()) drawSeekBar();
  if (screenshotWanted_) {
    screenshotWanted_ = false;
    if (settings_.saveScreenshot) settings_.saveScreenshot(pc().videoMemory(), window_->scaler->showedCrt());
  }
  SDL_RenderPresent(window_->renderer);
}

void SdlPlatform::sleepToNextRetrace() {
  const uint64_t now = wallNs();
  const uint64_t next = (now * retraceHz / nsPerSecond + 1) * nsPerSecond / retraceHz;
  const uint64_t waitMs = (next - now + 999999) / 1000000;
  SDL_Delay(static_cast<Uint32>(waitMs));
}

void SdlPlatform::leaveSeek() {
  endSeek();
  updateAudioPause();
  updateTitle();
}

void SdlPlatform::waitForRetrace() {
  const bool wasSeeking = clock_.seeking();
  const bool landed = clock_.retrace();
  pumpEvents();
  throwIfSeek();
  if (wasSeeking) {
    // The seek's frame is copied to video memory after the last of these
    // retraces and shown at the next one.
    if (landed) {
      leaveSeek();
    } else {
      showSeekProgress();
    }
    return;
  }
  if (!window_ || !window_->texture) {
    sleepToNextRetrace();
    return;
  }
  if (window_->vsync) {
    present();
    const uint64_t now = wallNs();
    if (now - window_->lastRetraceNs < shortestVsyncNs) {
      if (++window_->fastPresents >= fastPresentsBeforeFallback) window_->vsync = false;
    } else {
      window_->fastPresents = 0;
    }
    window_->lastRetraceNs = now;
  } else {
    sleepToNextRetrace();
    present();
  }
  if (transport_.paused()) holdWhilePaused();
}

bool SdlPlatform::startAudio(const AudioFormat& format, AudioSource& source) {
  stopAudio();
  if (!settings_.audioOutput) return false;
  const auto fail = [this]() {
    // A restarted show asks again; once is enough to know.
    if (!audioFailureReported_) {
      std::fprintf(stderr, "%s: no audio output (%s); playing silently\n", settings_.programName.c_str(),
                   echoedText(SDL_GetError()).c_str());
      std::fflush(stderr);
    }
    audioFailureReported_ = true;
    return false;
  };
  if (format.channels != 1 && format.channels != 2) {
    SDL_SetError("%d channels", format.channels);
    return fail();
  }
  const AlsaMessagesMuted alsaQuiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail();
  audioTarget_->source = &source;
  audioTarget_->channels = format.channels;
  SDL_AudioSpec want{};
  want.freq = format.sampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(format.channels);
  want.samples = 1024;
  want.callback = audioCallback;
  want.userdata = audioTarget_.get();
  SDL_AudioSpec have{};
  audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audioDevice_ == 0) return fail();
  updateAudioPause();
  return true;
}

void SdlPlatform::stopAudio() {
  if (audioDevice_ == 0) return;
  SDL_CloseAudioDevice(audioDevice_);
  audioDevice_ = 0;
}

}  // namespace orvane
