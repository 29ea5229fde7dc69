// Taking the queued input for one pass of the main loop.
#pragma once

#include <allegro5/allegro.h>

// The queue, the window and the event record; the entry module owns them.
extern ALLEGRO_EVENT_QUEUE *event_queue;
extern ALLEGRO_DISPLAY *display;
extern ALLEGRO_EVENT event;

// Most events one pass takes: far more than any pointer sends in a frame,
// few enough that a pass stays short however many are queued.
constexpr int max_events_per_pass = 4096;

// Takes pending events until one that acts: a button release (recorded as
// the pass's click), Escape pressed, or the close control. Events that do
// nothing, pointer motion above all, are dropped in the same pass, so input
// never waits behind them for frames; a pass takes at most
// max_events_per_pass, so a flood of them cannot stall the drawing.
// Returns false when the program is asked to end.
bool take_events();
