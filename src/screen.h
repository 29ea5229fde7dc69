// The window's contents: the field panel on the left and the date's color
// swatch on the right.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include "date_fields.h"

// The one font all text is drawn with; the entry module owns it.
extern ALLEGRO_FONT *font;

// The font's size in layout pixels per em.
constexpr int font_size = 25;

// The layout's size in pixels: the window's at scale 1.
constexpr int display_width = 480;
constexpr int display_height = 270;

// How many window pixels one layout pixel takes: 1 at the usual 96 dpi, the
// desktop's scale otherwise. Set before the window opens, and again when the
// desktop's scale changes; the field table stays in layout pixels, and the
// frame and the clicks are scaled where they meet the window.
extern double display_scale;

// A layout length in window pixels at the scale, rounded to the nearest: the
// window's width and height, and the font's size.
int scaled_size(int layout_length);

// An opaque color as three 8-bit channels.
struct rgb8 {
  int r, g, b;
};

// The current date's channels: red from the month, green from the day and
// blue from the year, each the field value times its factor, truncated.
rgb8 date_rgb();

// The current date's color, as drawn in the swatch.
ALLEGRO_COLOR date_color();

// Every character a frame can draw, once each: the caption's, the labels'
// and the ten digits of the values.
const char *drawn_characters();

// Draws one field's value as plain decimal, dark on its box.
void draw_value(const date_field &field);

// Draws one complete frame from the current field values onto the target
// bitmap.
void paint_frame();

// Draws one complete frame from the current field values and presents it.
void draw_frame();
