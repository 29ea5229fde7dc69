#include "date_fields.h"

// Field table: label, value, range, initial value, label x, box corners.
// clang-format off
const date_field fields[field_count] = {
  /* label    value   min max  init  lx   x1   y1   x2   y2 */
  { "Month",  &month, 1,  12,  1,    0,   120, 68,  180, 98  },
  { "Day",    &day,   1,  31,  1,    0,   120, 136, 180, 166 },
  { "Year",   &year,  0,  99,  0,    0,   120, 204, 180, 234 },
};
// clang-format on

float value_text_x(const date_field &field) { return (field.box_x1 + field.box_x2) / 2; }

void init_fields() {
  for (const date_field &field : fields)
    *field.value = field.initial;
}

// Returns the field whose box holds (x, y), edges included, or null.
static const date_field *field_at(int x, int y) {
  for (const date_field &field : fields)
    if (x >= field.box_x1 && x <= field.box_x2 && y >= field.box_y1 && y <= field.box_y2)
      return &field;
  return nullptr;
}

void apply_click() {
  if (click_button == 0)
    return;
  const date_field *field = field_at(click_x, click_y);
  if (!field)
    return;
  float &v = *field->value;
  if (click_button == button_left) {
    v = v - 1;
    if (v < field->smallest)
      v = field->largest;
  } else if (click_button == button_right) {
    v = v + 1;
    if (v > field->largest)
      v = field->smallest;
  }
}
