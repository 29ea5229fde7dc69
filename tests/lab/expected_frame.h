// What the window should show, written down independently of the program:
// layout, palette and the date's swatch color.
#pragma once

#include <string>
#include <vector>

#include "window_harness.h"

namespace expected {

using harness::rgb;

constexpr rgb black{0, 0, 0};
constexpr rgb panel{15, 30, 40};
constexpr rgb accent{60, 120, 160};

struct rect {
  int x1, y1, x2, y2; // pixels x1..x2-1, y1..y2-1
  bool contains(int x, int y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }
};

// Field boxes as drawn (the pixels they cover) and a point inside each that
// clicks can aim at.
constexpr rect month_box{120, 68, 180, 98};
constexpr rect day_box{120, 136, 180, 166};
constexpr rect year_box{120, 204, 180, 234};
constexpr rect boxes[] = {month_box, day_box, year_box};
constexpr int box_x = 150;
constexpr int month_y = 80, day_y = 150, year_y = 220;
constexpr rect panel_area{0, 0, 240, 270};
constexpr rect swatch_area{240, 0, 479, 269};

// Where text may be drawn, its color and the color under it.
struct text_zone {
  const char *name;
  rect area;
  rgb ink, background;
};
// clang-format off
const text_zone text_zones[] = {
  { "caption",     {   0,   0, 240,  34 }, accent, panel },
  { "month_label", {   0,  68, 120, 102 }, accent, panel },
  { "day_label",   {   0, 136, 120, 170 }, accent, panel },
  { "year_label",  {   0, 204, 120, 238 }, accent, panel },
  { "month_value", month_box,              panel,  accent },
  { "day_value",   day_box,                panel,  accent },
  { "year_value",  year_box,               panel,  accent },
};
// clang-format on

// The swatch color of a date: red month*21.25, green day*8.23, blue
// year*2.55, each truncated; computed here in exact integer arithmetic.
inline rgb swatch(int month, int day, int year) {
  return {month * 2125 / 100, day * 823 / 100, year * 255 / 100};
}

// A point of the swatch to watch for the date's color.
constexpr int swatch_x = 360;
constexpr int swatch_y = 135;

// The color a pixel outside every text zone should have.
inline rgb background_at(int x, int y, rgb swatch_color) {
  if (swatch_area.contains(x, y))
    return swatch_color;
  for (const rect &b : boxes)
    if (b.contains(x, y))
      return accent;
  if (panel_area.contains(x, y))
    return panel;
  return black;
}

// The whole line the program writes when it cannot load its font: where
// follows "the working directory" as the program writes it (" /its/path",
// or ", which has been deleted"), and why is the reason in brackets.
inline std::string font_failure_line(const std::string &where, const std::string &why) {
  return "datecolor: cannot load font \"DejaVuSans.ttf\" from the working directory" + where +
         " (" + why +
         "); start datecolor in a directory that holds DejaVuSans.ttf (Debian package "
         "fonts-dejavu-core)\n";
}

// Whether c lies between a and b in every channel, as anti-aliased text does.
inline bool blends(rgb c, rgb a, rgb b) {
  auto between = [](int v, int p, int q) { return v >= std::min(p, q) && v <= std::max(p, q); };
  return between(c.r, a.r, b.r) && between(c.g, a.g, b.g) && between(c.b, a.b, b.b);
}

} // namespace expected
