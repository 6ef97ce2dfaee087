// DOS prints a text up to its "$" terminator; both platforms keep or show
// exactly those bytes (NUL, CR and LF included).
#pragma once

#include <string>

namespace orvane {

// The bytes of a "$"-terminated DOS text, without the terminator. A text with
// no "$" in its first 64 KB is taken whole up to its NUL.
std::string dosText(const char* text);

}  // namespace orvane
