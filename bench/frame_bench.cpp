// Frame cost of the real program on a real display: the real pass
// (draw_frame, event poll, apply_click) side by side with a replay of the
// same Allegro calls without the program's logic and with a floor loop that
// only clears and flips. Prints key=value medians over several rounds.
// Usage: frame_bench [SCALE], SCALE 1 (the default) or 2: at 2 the window,
// the font and every drawn value are twice the layout's, as on a desktop at
// 192 dpi, and the replay draws the doubled values.
#include <algorithm>
#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "alloc_count.h"
#include "date_fields.h"
#include "events.h"
#include "flip_probe.h"
#include "platform.h"
#include "screen.h"

// The state the program's entry module owns.
ALLEGRO_EVENT_QUEUE *event_queue;
ALLEGRO_DISPLAY *display;
ALLEGRO_FONT *font;
ALLEGRO_EVENT event;
int click_x, click_y, click_button;
float month, day, year;

namespace {

// One pass of the program's loop, as its main runs it.
void real_pass() {
  changed_desktop_scale(); // asked as main asks it; X11 never reports a change
  draw_frame();
  click_button = 0;
  take_events();
  apply_click();
}

// The same Allegro calls as a pass at the start-up date at scale s, written
// out flat; the products are constants, as the literal values are at 1.
template <int s> void replay_pass() {
  al_clear_to_color(al_map_rgb(0, 0, 0));
  al_draw_filled_rectangle(0, 0, 240 * s, 270 * s, al_map_rgb(15, 30, 40));
  const ALLEGRO_COLOR accent = al_map_rgb(60, 120, 160);
  const ALLEGRO_COLOR panel = al_map_rgb(15, 30, 40);
  al_draw_text(font, accent, 120 * s, 0, ALLEGRO_ALIGN_CENTRE, "L or R click in field");
  al_draw_text(font, accent, 0, 68 * s, ALLEGRO_ALIGN_LEFT, "Month");
  al_draw_text(font, accent, 0, 136 * s, ALLEGRO_ALIGN_LEFT, "Day");
  al_draw_text(font, accent, 0, 204 * s, ALLEGRO_ALIGN_LEFT, "Year");
  al_draw_filled_rectangle(120 * s, 68 * s, 180 * s, 98 * s, accent);
  al_draw_filled_rectangle(120 * s, 136 * s, 180 * s, 166 * s, accent);
  al_draw_filled_rectangle(120 * s, 204 * s, 180 * s, 234 * s, accent);
  al_draw_text(font, panel, 150 * s, 68 * s, ALLEGRO_ALIGN_CENTRE, "1");
  al_draw_text(font, panel, 150 * s, 136 * s, ALLEGRO_ALIGN_CENTRE, "1");
  al_draw_text(font, panel, 150 * s, 204 * s, ALLEGRO_ALIGN_CENTRE, "0");
  al_draw_filled_rectangle(240 * s, 0, 479 * s, 269 * s, al_map_rgb(21, 8, 0));
  al_flip_display();
  al_get_next_event(event_queue, &event);
}

// The scales measured: the layout's own and the desktop at 200%.
constexpr int doubled = 2;

// Clear and flip: what any frame costs at least.
void floor_pass() {
  al_clear_to_color(al_map_rgb(0, 0, 0));
  al_flip_display();
}

struct sample {
  double fps, cpu_us_apart_from_flip, allocations_all, allocations_own;
};

sample run(void (*pass)(), int frames) {
  const int64_t flip_cpu_before = flip_cpu_ns;
  allocations_all = allocations_own = 0;
  const int64_t wall = monotonic_ns(), cpu = thread_cpu_ns();
  counting_allocations = true;
  for (int i = 0; i < frames; ++i)
    pass();
  counting_allocations = false;
  const double wall_s = (monotonic_ns() - wall) / 1e9;
  const double cpu_ns = thread_cpu_ns() - cpu - (flip_cpu_ns - flip_cpu_before);
  return {frames / wall_s, cpu_ns / frames / 1000.0, double(allocations_all) / frames,
          double(allocations_own) / frames};
}

} // namespace

int main(int argc, char **argv) {
  const int scale = argc > 1 ? std::atoi(argv[1]) : 1;
  if (scale != 1 && scale != doubled) {
    std::fprintf(stderr, "usage: frame_bench [1|%d]\n", doubled);
    return 2;
  }
  display_scale = scale;
  al_init();
  al_install_keyboard();
  al_install_mouse();
  event_queue = al_create_event_queue();
  display = al_create_display(scaled_size(display_width), scaled_size(display_height));
  al_init_font_addon();
  al_init_ttf_addon();
  font = al_load_font("DejaVuSans.ttf", scaled_size(25), 0);
  al_init_primitives_addon();
  if (!event_queue || !display || !font) {
    std::fprintf(stderr, "frame_bench: cannot start (display or font missing)\n");
    return 1;
  }
  init_fields();

  const int frames = std::getenv("BENCH_FRAMES") ? std::atoi(std::getenv("BENCH_FRAMES")) : 400;
  const int rounds = std::getenv("BENCH_ROUNDS") ? std::atoi(std::getenv("BENCH_ROUNDS")) : 9;
  struct variant {
    const char *name;
    void (*pass)();
    std::vector<sample> samples;
  } variants[] = {{"real", real_pass, {}},
                  {"replay", scale == 1 ? replay_pass<1> : replay_pass<doubled>, {}},
                  {"floor", floor_pass, {}}};

  // Warm up caches (glyphs, shaders) first; then rotate the order each round
  // so that no variant always runs first.
  for (variant &v : variants)
    run(v.pass, frames / 4);
  for (int r = 0; r < rounds; ++r)
    for (int k = 0; k < 3; ++k) {
      variant &v = variants[(r + k) % 3];
      v.samples.push_back(run(v.pass, frames));
    }

  for (variant &v : variants) {
    std::vector<double> fps, cpu, all, own;
    for (const sample &s : v.samples) {
      fps.push_back(s.fps);
      cpu.push_back(s.cpu_us_apart_from_flip);
      all.push_back(s.allocations_all);
      own.push_back(s.allocations_own);
    }
    std::printf("%s_fps=%.1f\n%s_cpu_us=%.2f\n%s_allocs_all=%.3f\n%s_allocs_own=%.3f\n", v.name,
                median(fps), v.name, median(cpu), v.name, median(all), v.name, median(own));
  }
  // The ratio per round, then its median: both loops saw the same machine load.
  std::vector<double> real_vs_replay, real_vs_floor;
  for (int r = 0; r < rounds; ++r) {
    real_vs_replay.push_back(variants[0].samples[r].fps / variants[1].samples[r].fps);
    real_vs_floor.push_back(variants[0].samples[r].fps / variants[2].samples[r].fps);
  }
  std::printf("real_vs_replay=%.3f\nreal_vs_floor=%.3f\n", median(real_vs_replay),
              median(real_vs_floor));

  al_destroy_font(font);
  al_destroy_display(display);
  al_destroy_event_queue(event_queue);
  return 0;
}
