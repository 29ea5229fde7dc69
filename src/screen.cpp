#include "screen.h"

#include <allegro5/allegro_primitives.h>
#include <cmath>
#include <cstdio>
#include <string>

double display_scale = 1;

namespace {

// Palette.
// clang-format off
constexpr rgb8 black        = {  0,   0,   0 };
constexpr rgb8 panel_color  = { 15,  30,  40 };
constexpr rgb8 accent_color = { 60, 120, 160 };
// clang-format on

// Channel factors: month 12 gives full red, day 31 full green, year 99 blue 252.
constexpr double red_factor = 21.25;
constexpr double green_factor = 8.23;
constexpr double blue_factor = 2.55;

constexpr const char *caption = "L or R click in field";
constexpr const char *digits = "0123456789";

// The left panel spans half the window; the swatch fills the rest but stops
// one pixel short of the right and bottom edges.
constexpr float panel_width = display_width / 2;
constexpr float swatch_x2 = display_width - 1;
constexpr float swatch_y2 = display_height - 1;

ALLEGRO_COLOR to_allegro(rgb8 c) { return al_map_rgb(c.r, c.g, c.b); }

// A layout coordinate in window pixels: its value times the scale, rounded
// to the nearest whole pixel, so that no edge falls on a pixel's centre,
// which OpenGL and Direct3D would fill differently (479 at 150% is 718.5).
// Every layout value is whole, so at scales 1 and 2 this is the product.
float at_scale(float layout) { return static_cast<float>(std::round(layout * display_scale)); }

// One channel: the value times the factor in double precision, truncated
// toward zero, low 8 bits kept.
int channel(float value, double factor) { return static_cast<int>(value * factor) & 0xff; }

// Fills the swatch with the current date's color.
void draw_swatch() {
  al_draw_filled_rectangle(at_scale(panel_width), 0, at_scale(swatch_x2), at_scale(swatch_y2),
                           date_color());
}

} // namespace

rgb8 date_rgb() {
  return {channel(month, red_factor), channel(day, green_factor), channel(year, blue_factor)};
}

ALLEGRO_COLOR date_color() { return to_allegro(date_rgb()); }

int scaled_size(int layout_length) {
  return static_cast<int>(std::lround(layout_length * display_scale));
}

const char *drawn_characters() {
  static const std::string characters = [] {
    std::string all = std::string(caption) + digits;
    for (const date_field &field : fields)
      all += field.label;
    std::string once;
    for (char c : all)
      if (once.find(c) == std::string::npos)
        once += c;
    return once;
  }();
  return characters.c_str();
}

void draw_value(const date_field &field) {
  char number[10];
  std::snprintf(number, sizeof number, "%d", static_cast<int>(*field.value));
  al_draw_text(font, to_allegro(panel_color), at_scale(value_text_x(field)), at_scale(field.box_y1),
               ALLEGRO_ALIGN_CENTRE, number);
}

void paint_frame() {
  const ALLEGRO_COLOR accent = to_allegro(accent_color);
  const ALLEGRO_COLOR panel = to_allegro(panel_color);

  // Every position is the layout's at the scale, to the pixel; the font was
  // loaded at the scale's size, so the text is drawn natively.
  al_clear_to_color(to_allegro(black));
  al_draw_filled_rectangle(0, 0, at_scale(panel_width), at_scale(display_height), panel);
  al_draw_text(font, accent, at_scale(panel_width / 2), 0, ALLEGRO_ALIGN_CENTRE, caption);
  for (const date_field &field : fields)
    al_draw_text(font, accent, at_scale(field.label_x), at_scale(field.box_y1), ALLEGRO_ALIGN_LEFT,
                 field.label);
  for (const date_field &field : fields)
    al_draw_filled_rectangle(at_scale(field.box_x1), at_scale(field.box_y1), at_scale(field.box_x2),
                             at_scale(field.box_y2), accent);
  for (const date_field &field : fields)
    draw_value(field);
  draw_swatch();
}

void draw_frame() {
  paint_frame();
  al_flip_display();
}
