// Makes the README's screenshot: starts the program on the test harness's
// X server, sets a date by clicking, and writes the window to a PNG file.
#include <cstdio>
#include <png.h>
#include <vector>

#include "expected_frame.h"
#include "window_harness.h"

namespace {

// Writes the image as an 8-bit RGB PNG and returns false if the file cannot be opened, libpng
// reports an error or the final close fails.
bool write_png(const char *path, const harness::image &img) {
  FILE *out = std::fopen(path, "wb");
  if (!out)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler given, libpng reports a failure by jumping back here, where setjmp then
  // returns nonzero and the file is closed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, img.w, img.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One row buffer is reused for the whole image, three bytes per pixel: pixel x = 2 fills bytes
  // 6, 7 and 8.
  std::vector<png_byte> row(static_cast<size_t>(img.w) * 3);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const harness::rgb c = img.pixels[static_cast<size_t>(y) * img.w + x];
      row[x * 3] = c.r, row[x * 3 + 1] = c.g, row[x * 3 + 2] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what stdio still buffers, so a full disk may only show up here.
  return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screenshot OUT.png\n");
    return 2;
  }
  if (!harness::start_x()) {
    std::fprintf(stderr, "screenshot: cannot start Xvfb\n");
    return 1;
  }
  harness::program p = harness::launch(harness::make_workdir());
  // Failure is assumed until the PNG is written, so both outcomes pass through stop_x.
  int status = 1;
  if (harness::wait_window(p)) {
    // December 15, '26: month 1 -> 12, day 1 -> 15, year 0 -> 26.
    harness::click(p, 150, 80, harness::x_left);
    for (int i = 0; i < 14; ++i)
      harness::click(p, 150, 150, harness::x_right);
    for (int i = 0; i < 26; ++i)
      harness::click(p, 150, 220, harness::x_right);
    const harness::rgb want = expected::swatch(12, 15, 26);
    // The swatch takes this color only once the clicks have been handled and drawn, so the grab
    // must come after the wait.
    if (harness::wait_pixel(p, expected::swatch_x, expected::swatch_y, want) == want &&
        write_png(argv[1], harness::grab(p, 0, 0, harness::width, harness::height)))
      status = 0;
  }
  harness::stop_x();
  if (status != 0)
    std::fprintf(stderr, "screenshot: could not capture the window\n");
  return status;
}
