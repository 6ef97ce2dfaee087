// The viewer's controls of a show being watched: pause, single steps, seeks
// and mute. They belong to the machine the show runs on, not to the show:
// the show's keyboard port never sees them, and the show only notices that
// its clock stood still, went on, or started again from the beginning.
//
// Pausing freezes the platform's clock (and the sound); a step lets exactly
// one frame interval of the clock pass. A seek cannot run the show backwards
// or skip frames, since scenes build on what earlier frames left: the
// platform throws SeekRequest out of waitForRetrace, the program puts the
// show back to a snapshot of an earlier frame (or starts it again) and the
// platform computes the frames up to the target on its virtual clock without
// showing them, as for --start-at. The state lives in the platform, so it
// holds across those restarts.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/platform_clock.h"

namespace orvane {

enum class PlayerKey { pause, step, seekBack, seekForward, seekHome, mute };

// Out of waitForRetrace: start the show again, to be seen from `seconds`.
struct SeekRequest {
  double seconds;
};

// The frame the viewer sees, as the program knows it.
struct ShownFrame {
  double seconds = 0.0;  // show time in seconds
  int scene = 0;         // 1-based; 0 before the first frame
};

class PlayerTransport {
 public:
  static constexpr double seekStepSeconds = 5.0;

  // Seeks forward stop at `seconds` (the last moment of the show).
  void setEnd(double seconds) { end_ = seconds; }
  double end() const { return end_; }

  // One key of the viewer. A seek counts from the frame shown, or from the
  // target of a seek still being computed, so repeated presses add up.
  void press(PlayerKey key, const ShownFrame& shown);
  // A seek to a moment of the show (a click on a seek bar), kept within it.
  void seekTo(double seconds);

  bool paused() const { return paused_; }
  bool muted() const { return muted_; }
  // True once for each step pressed while paused.
  bool takeStep();
  // The target of a seek pressed since the last call.
  std::optional<double> takeSeek();

  // Called by the platform when a run starts that seeks to `seconds`, and
  // when that run reaches it.
  void seekStarted(double seconds) { seekTarget_ = seconds; }
  void seekEnded() { seekTarget_.reset(); }
  std::optional<double> seekTarget() const { return seekTarget_; }

 private:
  double end_ = std::numeric_limits<double>::infinity();
  bool paused_ = false;
  bool muted_ = false;
  int steps_ = 0;
  std::optional<double> pendingSeek_;
  std::optional<double> seekTarget_;
};

// The retrace of a run from virtual second 0 at `fps` after which the frame
// at `seconds` is in video memory: frame k is computed at k / fps and copied
// after retrace k + 1. Decimal seconds such as 10.1 land a hair above their
// frame in binary, hence the tolerance.
uint64_t seekEndRetrace(double seconds, uint32_t fps);

// What the program needs of a platform that offers the viewer's controls.
class PlayerPlatform {
 public:
  virtual ~PlayerPlatform() = default;
  virtual PlayerTransport& transport() = 0;
  // After each presented frame: what is now on screen.
  virtual void noteShownFrame(const ShownFrame& frame) = 0;
  // Before the show starts again for a seek: the clock back to 0, nothing
  // shown until `seconds`, the start-up's console lines not printed again
  // (they were printed once), the window left open. Every block the last run
  // allocated is freed, so the caller has destroyed everything that used them.
  virtual void restartAt(double seconds) = 0;
  // Before the show goes on from a snapshot for a seek: the clock as the
  // snapshot's run had it, virtual until `seconds`, nothing shown till then;
  // the show's memory and the window stay as they are.
  virtual void resumeAt(double seconds, const ClockState& clock) = 0;
  // False while the frames before a seek target are being computed.
  virtual bool presenting() const = 0;
};

}  // namespace orvane
