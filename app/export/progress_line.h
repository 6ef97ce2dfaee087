// The one-line progress indicator of the runs on the virtual clock, on stderr.
//
// Frames done, seconds of the show, speed as a multiple of real time, and the
// time left when the run knows how many show seconds it will cover. When
// stdout is the same terminal and its last line is unfinished ("Wait....."),
// the progress goes on the line below and clearing it puts the cursor back
// where the console text left it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace orvane {

// ", M:SS left" at the rate the show went since its first frame; empty until
// that rate rests on a second of work (the start-up before the first frame
// has none to give) or when the run is past `endSeconds`.
std::string timeLeftText(double virtualSeconds, double endSeconds, double virtualAtFirst,
                         double wallSinceFirst);

class ProgressLine {
 public:
  // endSeconds: the show second at which the run will end, for the time-left
  // estimate (none when <= 0).
  explicit ProgressLine(bool enabled, double endSeconds = 0.0);

  void update(uint64_t frames, double virtualSeconds);
  void clear();
  // Follows the cursor column of what was echoed to stdout (UTF-8 text).
  void sawStdout(const std::string& utf8);

 private:
  bool enabled_;
  double endSeconds_;
  bool sharesTerminal_;
  bool shown_ = false;
  bool movedDown_ = false;
  unsigned stdoutColumn_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
  bool started_ = false;  // the first frame came
  std::chrono::steady_clock::time_point firstWall_;
  double firstVirtual_ = 0.0;
};

}  // namespace orvane
