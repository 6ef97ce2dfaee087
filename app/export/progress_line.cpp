/*
 * Redraws one status line in place on stderr and wipes it on request. The column gathered by
 * sawStdout() decides whether the line goes one row lower and where clear() puts the cursor back.
 * So clear() must run before new text is echoed and reported, or the cursor returns to the wrong
 * column.
 */
#include "app/export/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace orvane {

ProgressLine::ProgressLine(bool enabled, double endSeconds)
    : enabled_(enabled),
      endSeconds_(endSeconds),
      sharesTerminal_(isatty(STDOUT_FILENO) == 1),
      start_(std::chrono::steady_clock::now()) {}

std::string timeLeftText(double virtualSeconds, double endSeconds, double virtualAtFirst,
                         double wallSinceFirst) {
  constexpr double shortestMeasure = 1.0;
  if (endSeconds <= 0.0 || virtualSeconds >= endSeconds || wallSinceFirst < shortestMeasure) return {};
  const double rate = (virtualSeconds - virtualAtFirst) / wallSinceFirst;
  if (!(rate > 0.0)) return {};
  // Rounds to the nearest second: 10 of 70 show seconds done at rate 2 gives 30.5, shown as 0:30.
  const double seconds = (endSeconds - virtualSeconds) / rate + 0.5;
  if (seconds >= 100.0 * 3600.0) return {};
  const auto left = static_cast<unsigned>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, ", %u:%02u left", left / 60, left % 60);
  return text;
}

void ProgressLine::update(uint64_t frames, double virtualSeconds) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!started_) {
    started_ = true;
    firstWall_ = now;
    firstVirtual_ = virtualSeconds;
  }
  // Redraws are throttled only while the line is visible; after clear() the next update draws at
  // once.
  if (shown_ && now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  if (!shown_ && sharesTerminal_ && stdoutColumn_ > 0) {
    std::fputc('\n', stderr);
    movedDown_ = true;
  }
  const double wall = std::chrono::duration<double>(now - start_).count();
  const double speed = wall > 0.0 ? virtualSeconds / wall : 0.0;
  std::fprintf(stderr, "\r%llu frames, %.2f s of show, %.1fx real time",
               static_cast<unsigned long long>(frames), virtualSeconds, speed);
  const double sinceFirst = std::chrono::duration<double>(now - firstWall_).count();
  std::fputs(timeLeftText(virtualSeconds, endSeconds_, firstVirtual_, sinceFirst).c_str(), stderr);
  std::fputs("\x1b[K", stderr);
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::clear() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", stderr);
  if (movedDown_) {
    std::fputs("\x1b[A", stderr);
    // The carriage return left the cursor in column 0; a count of 0 would still move it by one.
    if (stdoutColumn_ > 0) std::fprintf(stderr, "\x1b[%uC", stdoutColumn_);
    movedDown_ = false;
  }
  std::fflush(stderr);
  shown_ = false;
}

void ProgressLine::sawStdout(const std::string& utf8) {
  for (const char c : utf8) {
    if (c == '\r' || c == '\n') {
      stdoutColumn_ = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++stdoutColumn_;
    }
  }
}

}  // namespace orvane
