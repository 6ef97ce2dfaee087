/*
 * Copies the text by length, so NULs survive; each FEh makes the result two bytes longer.
 */
#include "platform/console_utf8.h"

namespace orvane {

std::string consoleUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + 8);
  for (const char c : cp437) {
    // Where plain char is signed, FEh reads as -2 and would never equal 0xFE without the cast.
    if (static_cast<unsigned char>(c) == 0xFE) {
      out += "\xE2\x96\xA0";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace orvane
