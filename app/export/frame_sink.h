// What a run on the virtual clock hands on, and to whom: a FrameSink.
//
// For every presented frame k the run first hands the sink the device's
// sound due by that frame's retrace (the frames the sound card would have
// consumed by then, none before the music starts), then the picture. When no
// frame follows (the show ended, a stop signal came, a sink call failed) the
// run calls end() once, and the sink finishes its output and says what it
// holds; the run prints the one line that says so and chooses the exit code
// (VirtualRunner). A run of the start-up only (the asset dump) hands no frame
// and calls end() after the start-up, before the show's own end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/platform.h"

namespace orvane {

struct Show;
class StopSignals;

struct PresentedFrame {
  uint64_t index = 0;                // k, from 0
  double seconds = 0.0;              // k / fps: the virtual second it is shown at
  bool inRange = false;              // from <= k / fps <= to
  const uint8_t* picture = nullptr;  // presentedBytes of Pixel565, as the card shows them
  const Show* show = nullptr;        // its clocks as this frame read them
};

struct SoundBlock {
  const int16_t* samples = nullptr;  // interleaved
  size_t frames = 0;
  AudioFormat format{0, 1};
};

struct RunEnd {
  const Show& show;
  bool failed;    // a call of this sink threw a SinkFailure
  int stoppedBy;  // the stop signal, 0 if none came
  const StopSignals& signals;
};

// What the output holds once finished.
struct SinkReport {
  std::string failure;  // what could not be written (no program name), empty when all was
  std::string extent;   // "the first 12 frames (0.17 s of the show)"; empty: nothing is kept
};

// Thrown by a sink whose output cannot be written; what() is the report's
// failure line.
struct SinkFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void sound(const SoundBlock& block) = 0;
  virtual void picture(const PresentedFrame& frame) = 0;
  virtual SinkReport end(const RunEnd& how) = 0;
};

}  // namespace orvane
