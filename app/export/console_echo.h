// The show's console, echoed to the real stdout or stderr by the runs on the
// virtual platform (capture, asset dump), in UTF-8 and flushed at once.
//
// The console is a by-product of those runs; their files are the work. So a
// stream that fails (a closed pipe: `orvane --capture d | head`, EPIPE) is
// given up for the rest of the run instead of ending it.
#pragma once

#include <cstdio>
#include <string>

namespace orvane {

class ConsoleEcho {
 public:
  explicit ConsoleEcho(std::FILE* stream) : stream_(stream) {}

  // Writes the console bytes (code page 437); returns their UTF-8 text.
  std::string write(const std::string& cp437);
  bool broken() const { return broken_; }

 private:
  std::FILE* stream_;
  bool broken_ = false;
};

}  // namespace orvane
