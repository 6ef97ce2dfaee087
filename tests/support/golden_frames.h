// The golden captures: tests/golden/frames-<program>.tsv, each frame of that
// build at 70 fps with the tick and show time it read and its CRC-32.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/source_dir.h"

namespace orvane::testing {

struct GoldenFrame {
  uint64_t frame, tick;
  uint32_t showTime, crc;
};

inline std::vector<GoldenFrame> readGolden(const std::string& program) {
  std::ifstream in(testing_support::sourceDir() / "tests/golden" / ("frames-" + program + ".tsv"));
  std::string line;
  std::getline(in, line);
  std::vector<GoldenFrame> frames;
  while (std::getline(in, line)) {
    GoldenFrame f{};
    char seconds[32];
    if (std::sscanf(line.c_str(), "%" SCNu64 " %31s %" SCNu64 " %" SCNu32 " %" SCNx32, &f.frame, seconds,
                    &f.tick, &f.showTime, &f.crc) == 5)
      frames.push_back(f);
  }
  return frames;
}

}  // namespace orvane::testing
