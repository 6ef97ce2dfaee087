/*
 * Cuts a text at its first "$", keeping any NUL before it.
 */
#include "platform/dos_text.h"

#include <cstring>

namespace orvane {

std::string dosText(const char* text) {
  const char* end = static_cast<const char*>(std::memchr(text, '$', 1 << 16));
  return end ? std::string(text, end) : std::string(text);
}

}  // namespace orvane
