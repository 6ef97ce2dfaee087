/*
 * Tests the characters from left to right, so a short string is never read past its end.
 */
#include "music/ultrasnd_port.h"

namespace orvane {

uint16_t ultrasndPort(const char* value) {
  if (!value || value[0] != '2' || value[1] == '\0' || value[2] != '0' || value[3] != ',') return 0;
  const int digit = static_cast<unsigned char>(value[1]) - '0';
  return static_cast<uint16_t>(0x200 + 0x10 * digit);
}

}  // namespace orvane
