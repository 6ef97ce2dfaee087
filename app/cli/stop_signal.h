// Ctrl+C, a kill or a closed terminal during a run that writes files
// (capture, video export, asset dump) must not leave half-written files; in
// the window they end the show as ESC does (see window.cpp).
//
// While a StopSignals object lives, SIGINT, SIGTERM and SIGHUP only record
// that a stop was asked for; the run looks at received() where every file it
// writes is whole (a frame boundary), finishes them and exits with
// exitCodeFor(signal), so the files are usable and the run still counts as
// interrupted. A second signal of the same kind ends the process at once, as
// if there were no handler, for a run that does not get to its next check.
// SIGPIPE and SIGXFSZ are ignored meanwhile, so a closed stdout or a file size
// limit shows as a failed write (EPIPE, EFBIG) that the run handles, instead
// of killing it in the middle of a file. The destructor puts back the handling
// that was there before. One object at a time.
#pragma once

#include <csignal>
#include <string>

namespace orvane {

class StopSignals {
 public:
  StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals();

  // The signal that asked to stop, 0 while none did.
  int received() const;

 private:
  static constexpr int handledSignals = 5;
  struct sigaction previous_[handledSignals];
};

// 128 + the signal: what a shell shows for a process a signal ended.
constexpr int exitCodeFor(int signal) { return 128 + signal; }

// "SIGINT", "SIGTERM", ...
std::string signalName(int signal);

}  // namespace orvane
