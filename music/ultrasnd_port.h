// The Gravis UltraSound's I/O port as DOS users set it in "ULTRASND"
// (e.g. "220,1,1,5,7"): the value must begin with '2', one character c, '0'
// and a comma, and the port is 200h + 10h x (c - '0'), computed in 16 bits
// as the player did. Anything else, or no variable, is 0: no card.
#pragma once

#include <cstdint>

namespace orvane {

uint16_t ultrasndPort(const char* value);

}  // namespace orvane
