// A value from outside the program (an argument, an environment variable, a
// library's message) as an error line echoes it.
//
// At most `limit` bytes, cut before a UTF-8 continuation byte and marked
// with "...", and every control byte shown as '?': a 100 KB variable or a
// value with a newline in it still gives one short line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

constexpr size_t echoedTextLimit = 64;

inline std::string echoedText(std::string_view value, size_t limit = echoedTextLimit) {
  bool cut = false;
  if (value.size() > limit) {
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
    value = value.substr(0, end);
    cut = true;
  }
  std::string text(value);
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  if (cut) text += "...";
  return text;
}

}  // namespace orvane
