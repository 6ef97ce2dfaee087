#include "app/cli/stop_signal.h"

#include <iterator>

namespace orvane {

namespace {

// The one mutable global of the program: a signal handler can reach nothing
// else, and may only store into a volatile sig_atomic_t.
volatile std::sig_atomic_t stopRequest = 0;

extern "C" void recordStop(int signal) { stopRequest = signal; }

constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int ignoredSignals[] = {SIGPIPE, SIGXFSZ};

}  // namespace

StopSignals::StopSignals() {
  static_assert(std::size(stopSignals) + std::size(ignoredSignals) == handledSignals);
  stopRequest = 0;
  struct sigaction stop {};
  stop.sa_handler = recordStop;
  sigemptyset(&stop.sa_mask);
  // SA_RESETHAND: the second signal finds the default action again.
  stop.sa_flags = SA_RESTART | SA_RESETHAND;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  size_t slot = 0;
  for (const int signal : stopSignals) sigaction(signal, &stop, &previous_[slot++]);
  for (const int signal : ignoredSignals) sigaction(signal, &ignore, &previous_[slot++]);
}

StopSignals::~StopSignals() {
  size_t slot = 0;
  for (const int signal : stopSignals) sigaction(signal, &previous_[slot++], nullptr);
  for (const int signal : ignoredSignals) sigaction(signal, &previous_[slot++], nullptr);
}

int StopSignals::received() const { return stopRequest; }

std::string signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGPIPE:
      return "SIGPIPE";
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace orvane
