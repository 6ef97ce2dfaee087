// What every host does alike for the viewer's controls: it keeps the
// PlatformClock and the PlayerTransport side by side and moves them together
// when a seek starts (from the beginning or from a snapshot), when it lands
// and when the pause is pressed. A host adds only what it does with them: its
// wall clock, its sound output, and how it shows the transport (the window's
// title, the page's controls).
#pragma once

#include <cstdint>

#include "platform/pc_platform.h"
#include "platform/platform_clock.h"
#include "platform/player_transport.h"

namespace orvane {

class PlayerHost : public PcPlatform, public PlayerPlatform {
 public:
  PlayerTransport& transport() final { return transport_; }
  void noteShownFrame(const ShownFrame& frame) override { shown_ = frame; }
  void restartAt(double seconds) final;
  void resumeAt(double seconds, const ClockState& clock) final;
  bool presenting() const final { return !clock_.seeking(); }

 protected:
  // See PlatformClock: a run from `startAtSeconds` above 0 starts as a seek.
  PlayerHost(uint32_t fps, bool wallAfterSeek, double startAtSeconds = 0.0);

  // The host's wall clock in ns since it was made (what the clock's wall and
  // frozen phases count from).
  virtual uint64_t wallNs() const = 0;
  // The PC as a fresh start finds it; a host with PC settings of its own
  // puts them back.
  virtual void resetPc() { pc() = EmulatedPc(); }
  // A seek has started: the host shows it.
  virtual void seekShown() {}

  // One of the viewer's keys on the frame shown; the clock freezes or goes
  // on with the pause. True when the key changed the pause.
  bool pressKey(PlayerKey key);
  // Out of waitForRetrace when a seek is pending.
  void throwIfSeek();
  // The seek's frame is in video memory: on to the wall clock (frozen if
  // paused), the transport told.
  void endSeek();

  PlatformClock clock_;
  PlayerTransport transport_;
  ShownFrame shown_;
  bool quiet_ = false;  // a restarted start-up: its lines were printed the first time
};

}  // namespace orvane
