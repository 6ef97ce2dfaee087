/*
 * Turns console bytes into UTF-8 and echoes them until a write or flush fails; callers get the
 * text either way.
 */
#include "app/export/console_echo.h"

#include "platform/console_utf8.h"

namespace orvane {

std::string ConsoleEcho::write(const std::string& cp437) {
  std::string text = consoleUtf8(cp437);
  if (broken_) return text;
  const bool written = std::fwrite(text.data(), 1, text.size(), stream_) == text.size();
  if (!written || std::fflush(stream_) != 0) {
    broken_ = true;
    std::clearerr(stream_);
  }
  return text;
}

}  // namespace orvane
