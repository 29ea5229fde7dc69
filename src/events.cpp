#include "events.h"

#include <cmath>

#include "date_fields.h"
#include "screen.h"

namespace {

// A window pixel as the layout pixel it falls in: floor(pixel / scale), so
// that each layout pixel takes the scale's run of window pixels and the
// boxes' inclusive edges hold at every scale. Negative pixels stay negative.
int layout_pixel(int window_pixel) {
  return static_cast<int>(std::floor(window_pixel / display_scale));
}

} // namespace

bool take_events() {
  for (int taken = 0; taken < max_events_per_pass; ++taken) {
    if (!al_get_next_event(event_queue, &event))
      return true;
    switch (event.type) {
    case ALLEGRO_EVENT_KEY_DOWN:
      if (event.keyboard.keycode == ALLEGRO_KEY_ESCAPE)
        return false;
      break;
    case ALLEGRO_EVENT_MOUSE_BUTTON_UP:
      // The release's window pixel becomes the layout pixel it falls in
      // here, and only here: click_x and click_y are in the layout's pixels.
      click_x = layout_pixel(event.mouse.x);
      click_y = layout_pixel(event.mouse.y);
      click_button = event.mouse.button;
      return true;
    case ALLEGRO_EVENT_DISPLAY_CLOSE:
      return false;
    case ALLEGRO_EVENT_DISPLAY_RESIZE:
      // Some window managers resize even a fixed-size window. Taking the new
      // size keeps the frame at the top-left corner, where clicks are
      // measured from, with black beyond it.
      al_acknowledge_resize(display);
      break;
    default:
      break;
    }
  }
  return true;
}
