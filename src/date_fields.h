// The three date fields: their values, ranges, screen geometry and the
// click rule that steps them.
#pragma once

// The date being edited and the last mouse-button release, in the layout's
// pixels whatever the scale (take_events converts it). The entry module owns
// these; each field value always holds a whole number.
extern float month, day, year;
extern int click_x, click_y, click_button;

// Mouse buttons as Allegro numbers them.
constexpr int button_left = 1;
constexpr int button_right = 2;

// One field: its label, its range and where its label, box and value sit.
// Box edges are inclusive for hits. The label's top and the value text's top
// sit on the box's top edge; the value text is centred on the box.
struct date_field {
  const char *label;
  float *value;
  float smallest, largest, initial;
  float label_x;
  float box_x1, box_y1, box_x2, box_y2;
};

constexpr int field_count = 3;
extern const date_field fields[field_count];

// Horizontal centre of a field's box, where its value text is centred.
float value_text_x(const date_field &field);

// Sets every field to its initial value.
void init_fields();

// Steps the field under the last release, if any: the left button steps it
// down and the right button up, each wrapping at the field's ends.
void apply_click();
