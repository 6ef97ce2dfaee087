/*
 * Checks the lookups from show time to scene and to credit lines. Two helpers turn their results
 * into numbers counted from 1, which the tests compare at times on and next to the window edges.
 */
#include "show/timeline.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "show/credit_lines.h"

namespace orvane {
namespace {

int sceneAt(uint32_t showTime) {
  const SceneRow* row = findSceneRow(showTime);
  // The distance from the table's start gives the number, so the first row is scene 1.
  return row ? static_cast<int>(row - sceneTable.data()) + 1 : 0;
}

TEST(SceneTable, SharedBoundsBelongToTheEarlierScene) {
  struct Case {
    uint32_t showTime;
    int scene;  // 0: past the last scene
  };
  const Case cases[] = {
      {0, 1},     {1250, 1},  {1251, 2},  {1625, 2}, {1626, 3},       {1995, 3},  {1996, 4},
      {2365, 4},  {2366, 5},  {2740, 5},  {2741, 6}, {3300, 6},       {3301, 7},  {4050, 7},
      {4051, 8},  {4425, 8},  {4426, 9},  {4795, 9}, {4796, 10},      {5160, 10}, {5161, 11},
      {5530, 11}, {5531, 12}, {6100, 12}, {6101, 0}, {UINT32_MAX, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(sceneAt(c.showTime), c.scene) << "show time " << c.showTime;
}

std::vector<int> linesAt(uint32_t showTime) {
  std::vector<int> shown;
  for (size_t i = 0; i < creditLines.size(); ++i)
    if (creditLines[i].shownAt(showTime)) shown.push_back(static_cast<int>(i) + 1);
  return shown;
}

TEST(CreditLines, WindowsIncludeBothEndsAndOverlap) {
  struct Case {
    uint32_t showTime;
    std::vector<int> lines;
  };
  const Case cases[] = {
      {0, {}},          {149, {}},         {150, {1}},     {289, {1}},       {290, {1, 3}}, {430, {1, 3, 4}},
      {431, {1, 4}},    {565, {1, 2, 4}},  {566, {2, 4}},  {710, {2, 4, 5}}, {849, {5}},    {850, {5, 6}},
      {990, {5, 6, 7}}, {1000, {5, 6, 7}}, {1001, {6, 7}}, {1250, {6, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(linesAt(c.showTime), c.lines) << "show time " << c.showTime;
  // The hex escape ends at the O, which is no hex digit.
  EXPECT_STREQ(creditLines[3].text, "\x22Orvane\x22");
}

}  // namespace
}  // namespace orvane
