// ALSA's library prints its own lines on stderr ("ALSA lib pcm.c:... Unknown
// PCM default") while SDL probes for a sound device: eight of them on a host
// without one, before the program's own one-line notice, which already says
// that the device could not be opened and SDL's reason. While an
// AlsaMessagesMuted lives, those lines are dropped; afterwards ALSA prints as
// before, so no error of a device in use is lost.
//
// libasound is looked up at run time, as SDL itself does: without it there is
// nothing to mute and nothing changes.
#pragma once

namespace orvane {

class AlsaMessagesMuted {
 public:
  AlsaMessagesMuted();
  ~AlsaMessagesMuted();
  AlsaMessagesMuted(const AlsaMessagesMuted&) = delete;
  AlsaMessagesMuted& operator=(const AlsaMessagesMuted&) = delete;

 private:
  void* library_ = nullptr;
};

}  // namespace orvane
