// What a frame costs to compute, counted rather than timed, so that a grid
// placed by cost is the same bytes on every machine: each scene's heaviest
// stretch a frame, in microseconds, measured once natively (orvane-bench
// --benchmark_filter=BM_SeekSceneCost, the lower "peak" of two runs). The
// scenes cost unevenly (the rotozoom and bump scenes twice the plain
// tunnels), so points spaced evenly leave a seek in a heavy scene computing
// twice as long as one in a light scene.
#pragma once

#include <array>
#include <cstdint>

#include "show/timeline.h"

namespace orvane {

inline constexpr std::array<uint32_t, sceneTable.size()> sceneFrameCostUs{
    950, 920, 690, 790, 1450, 950, 1500, 830, 800, 720, 860, 1330,
};

// The cost of the frame drawn at `showTime`; past the last scene (the frames
// that end the show) the last scene's.
constexpr uint32_t frameCostUs(uint32_t showTime) {
  const SceneRow* row = findSceneRow(showTime);
  return sceneFrameCostUs[row ? static_cast<size_t>(row - sceneTable.data()) : sceneTable.size() - 1];
}

}  // namespace orvane
