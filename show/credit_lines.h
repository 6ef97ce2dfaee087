// The credit lines that scene 1 writes over its opening, in drawing order.
//
// Each line is drawn on every frame whose show time lies in its window, both
// ends included. The windows overlap on purpose: at a shared bound two lines
// are drawn in the same place, and since text adds light both show through.
#pragma once

#include <array>
#include <cstdint>

namespace orvane {

struct CreditLine {
  uint32_t from, to;
  int32_t x, y;  // textX, textY of the first character window
  const char* text;

  constexpr bool shownAt(uint32_t showTime) const { return from <= showTime && showTime <= to; }
};

inline constexpr std::array<CreditLine, 7> creditLines{{
    {150, 565, 20, 20, "Kettrin presents"},
    {565, 845, 40, 20, "code Zelkaran"},
    {290, 430, 50, 160, "intro called"},
    {430, 710, 70, 160, "\"Orvane\""},
    {710, 1000, 70, 160, "msx Morvik"},
    // These two reach past the end of scene 1 and are drawn until it ends.
    {850, 2000, 45, 20, "presented at"},
    {990, 2000, 70, 160, "Pyrrane'98"},
}};

}  // namespace orvane
