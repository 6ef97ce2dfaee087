// The scene table: which scene draws the frame at a given show time.
//
// Rows are tested in order and both bounds of a row are inclusive, so a show
// time on a bound shared by two rows belongs to the earlier scene. Past
// showEndTime (6,100) no row matches and the timeline ends the show.
#pragma once

#include <array>
#include <cstdint>

#include "show/scenes.h"

namespace orvane {

struct SceneRow {
  uint32_t low, high;
  void (Scenes::*scene)();
};

inline constexpr std::array<SceneRow, 12> sceneTable{{
    {0, 1250, &Scenes::scene1},
    {1250, 1625, &Scenes::scene2},
    {1625, 1995, &Scenes::scene3},
    {1995, 2365, &Scenes::scene4},
    {2365, 2740, &Scenes::scene5},
    {2740, 3300, &Scenes::scene6},
    {3300, 4050, &Scenes::scene7},
    {4050, 4425, &Scenes::scene8},
    {4425, 4795, &Scenes::scene9},
    {4795, 5160, &Scenes::scene10},
    {5160, 5530, &Scenes::scene11},
    {5530, 6100, &Scenes::scene12},
}};

// The first row whose range holds showTime, or nullptr past the last scene.
constexpr const SceneRow* findSceneRow(uint32_t showTime) {
  for (const SceneRow& row : sceneTable)
    if (row.low <= showTime && showTime <= row.high) return &row;
  return nullptr;
}

}  // namespace orvane
