// Console bytes of the show (code page 437) as a host terminal shows them.
//
// The texts use ASCII plus one CP437 byte, FEh (the small square "■"), which
// becomes U+25A0 in UTF-8. Every other byte passes unchanged: CR, LF and NUL
// are part of the texts' exact output.
#pragma once

#include <string>
#include <string_view>

namespace orvane {

std::string consoleUtf8(std::string_view cp437);

}  // namespace orvane
