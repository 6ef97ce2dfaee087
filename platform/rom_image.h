// The 64 KB BIOS ROM segment at F0000h as the show reads it: only the 8x8
// character set of codes 0..127 at offset FA6Eh is filled (from the embedded
// IBM PC font); every other byte is FFh, as unprogrammed ROM reads.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace orvane {

using RomSegment = std::array<uint8_t, 65536>;

RomSegment makeRomSegment();

}  // namespace orvane
