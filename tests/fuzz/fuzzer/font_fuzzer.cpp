// Fuzz target for the font path. The input is taken as the font file: it
// goes through the program's own checks and loader at the font sizes of
// scales 1, 2 and 4, and each font that loads draws the first frame and then
// every value of every field onto a memory bitmap of the window's size, as
// the program draws them onto its window. No display is needed.
//
// Besides crashes and sanitizer reports, an input fails when the font path
// holds more heap at any moment than DejaVu Sans does on the same path at the
// same scale (measured here at start-up from DATECOLOR_REFERENCE_FONT), plus
// a margin. The program may take at most half as much again as it takes
// with DejaVu Sans, whose smallest peak, at scale 1, is about 88 MB: the
// margin stays well inside that half, since the font path is the only part
// of the program that depends on the font.
#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_memfile.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sanitizer/allocator_interface.h>
#include <vector>

#include "date_fields.h"
#include "font_file.h"
#include "screen.h"

// The state the program's entry module owns.
ALLEGRO_FONT *font;
int click_x, click_y, click_button;
float month, day, year;

namespace {

// The scales tried, in the order a user meets them, and the heap the font
// path may hold beyond DejaVu Sans's at each.
constexpr double scales[] = {1, 2, 4};
constexpr int scale_count = sizeof scales / sizeof scales[0];
constexpr int64_t memory_margin = int64_t{32} << 20;

// Heap bytes the process holds now and the most it has held since the last
// reset, kept by the allocator's hooks.
// Signed, since memory allocated before the hooks may be freed after.
int64_t held_bytes;
int64_t peak_bytes;
int64_t reference_peak[scale_count];

void on_malloc(const volatile void *, size_t size) {
  held_bytes += static_cast<int64_t>(size);
  if (held_bytes > peak_bytes)
    peak_bytes = held_bytes;
}

void on_free(const volatile void *pointer) {
  held_bytes -=
      static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void *>(pointer)));
}

// A memory bitmap of the window's size at each scale, made once, since
// mapping a new one for every input would take most of the fuzzer's time.
ALLEGRO_BITMAP *windows[scale_count];

// Destroys the window bitmaps, at exit before Allegro shuts down: Allegro
// destroys what is still alive then through a function pointer of another
// type (void (*)(void *)), which UndefinedBehaviorSanitizer reports in the
// sanitizer build of Allegro with clang 17 and later, as for C code it
// checks such calls.
void destroy_windows() {
  for (ALLEGRO_BITMAP *&window : windows) {
    al_destroy_bitmap(window);
    window = nullptr;
  }
}

// Draws the first frame, then every value of every field, onto the window
// of scale i.
void draw_everything(int i) {
  al_set_target_bitmap(windows[i]);
  init_fields();
  paint_frame();
  for (const date_field &field : fields)
    for (float value = field.smallest; value <= field.largest; ++value) {
      *field.value = value;
      draw_value(field);
    }
  al_set_target_bitmap(nullptr);
}

// Runs the font path on the bytes at scale i; returns the most heap it held
// above what was held before, or 0 if the font was refused.
int64_t run_at_scale(const uint8_t *data, size_t size, int i) {
  display_scale = scales[i];
  const int64_t before = held_bytes;
  peak_bytes = held_bytes;
  ALLEGRO_FILE *file =
      al_open_memfile(const_cast<uint8_t *>(data), static_cast<int64_t>(size), "r");
  if (!file)
    return 0;
  const char *why = nullptr;
  font = load_font_file(file, "DejaVuSans.ttf", scaled_size(font_size), drawn_characters(), &why);
  if (!font)
    return 0;
  draw_everything(i);
  al_destroy_font(font);
  font = nullptr;
  return peak_bytes - before;
}

// Reads a whole file, or gives up the run: the bound cannot be known
// without the reference font.
std::vector<uint8_t> read_reference(const char *path) {
  std::vector<uint8_t> bytes;
  FILE *in = path ? std::fopen(path, "rb") : nullptr;
  if (!in) {
    std::fprintf(stderr, "font_fuzzer: set DATECOLOR_REFERENCE_FONT to DejaVuSans.ttf\n");
    std::exit(2);
  }
  for (int c; (c = std::fgetc(in)) != EOF;)
    bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(in);
  return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!al_init() || !al_init_font_addon() || !al_init_ttf_addon() || !al_init_primitives_addon()) {
    std::fprintf(stderr, "font_fuzzer: cannot start Allegro\n");
    std::exit(2);
  }
  // al_init registered Allegro's shutdown with atexit; this runs before it.
  std::atexit(destroy_windows);
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  for (int i = 0; i < scale_count; ++i) {
    display_scale = scales[i];
    windows[i] = al_create_bitmap(scaled_size(display_width), scaled_size(display_height));
    if (!windows[i]) {
      std::fprintf(stderr, "font_fuzzer: cannot make the memory bitmaps\n");
      std::exit(2);
    }
  }
  __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
  const std::vector<uint8_t> reference = read_reference(std::getenv("DATECOLOR_REFERENCE_FONT"));
  for (int i = 0; i < scale_count; ++i) {
    reference_peak[i] = run_at_scale(reference.data(), reference.size(), i);
    if (reference_peak[i] == 0) {
      std::fprintf(stderr, "font_fuzzer: the reference font was refused at scale %g\n", scales[i]);
      std::exit(2);
    }
  }
  std::fprintf(stderr, "font_fuzzer: DejaVu Sans's font path peaks at %lld, %lld and %lld bytes\n",
               static_cast<long long>(reference_peak[0]), static_cast<long long>(reference_peak[1]),
               static_cast<long long>(reference_peak[2]));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  for (int i = 0; i < scale_count; ++i) {
    const int64_t peak = run_at_scale(data, size, i);
    if (peak > reference_peak[i] + memory_margin) {
      std::fprintf(stderr,
                   "font_fuzzer: memory over the bound at scale %g: %lld bytes at peak, against "
                   "%lld for DejaVu Sans\n",
                   scales[i], static_cast<long long>(peak),
                   static_cast<long long>(reference_peak[i]));
      std::abort();
    }
  }
  return 0;
}
