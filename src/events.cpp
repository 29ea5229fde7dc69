#include "events.h"

#include "date_fields.h"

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
      click_x = event.mouse.x;
      click_y = event.mouse.y;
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
