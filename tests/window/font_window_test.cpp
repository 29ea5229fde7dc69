// The real program's peak memory with odd fonts as its DejaVuSans.ttf: one
// that the font rule accepts, with characters nearly as large as the rule
// allows, keeps it within half as much again as DejaVu Sans's once every
// digit has been shown, and so do Allegro settings beside the program, even
// with a font whose characters the program never draws are giant.
// (The fonts the rule refuses are start-up failures, in window_test.cpp.)
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <tuple>

#include "window_fixture.h"

namespace {

std::string made(const char *file) { return std::string(MADE_FONTS_DIR "/") + file; }

// Allegro reads allegro5.cfg from the program's folder, such as a Downloads
// folder holding the unpacked program. These are its glyph cache settings
// at their greediest: the largest pages, every printable character cached
// ahead of drawing, and .notdef cached ahead with every other character
// drawn as .notdef.
const char *const greedy_settings =
    "[ttf]\nmin_page_size = 8192\nmax_page_size = 8192\n"
    "skip_cache_misses = true\n"
    "cache_text = !\"#$%&'()*+,-./0123456789:;<=>?@"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\n";

struct memory_case {
  const char *name;     // test name
  const char *font;     // a made font, or null for DejaVu Sans
  const char *settings; // an allegro5.cfg beside the program, or null
};

void PrintTo(const memory_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const memory_case memory_cases[] = {
  // Drawn characters twice DejaVu Sans's, just inside the rule.
  { "glyphs_200_percent",          "dejavu-scaled-200.ttf",     nullptr         },
  // The settings, with DejaVu Sans and with a font whose undrawn characters
  // are giant: each printable one that the program never draws 14 ems, on
  // a page of its own if cached, and .notdef 300 ems, tens to hundreds of
  // megabytes once rendered.
  { "settings_with_dejavu_sans",   nullptr,                     greedy_settings },
  { "settings_with_giant_undrawn", "scratch-giant-undrawn.ttf", greedy_settings },
};
// clang-format on

// Puts the font file into dir under the name the program opens.
void put_font(const std::string &dir, const std::string &font) {
  std::filesystem::copy_file(font, dir + "/DejaVuSans.ttf",
                             std::filesystem::copy_options::overwrite_existing);
}

// The program at a desktop scale, on a screen with room for its window at
// four times its size.
class FontMemoryTest : public WindowTest,
                       public testing::WithParamInterface<std::tuple<memory_case, double>> {
protected:
  void SetUp() override {
    ASSERT_TRUE(harness::start_x({}, harness::large_screen)) << "cannot start Xvfb";
    const int dpi = static_cast<int>(96 * scale());
    harness::set_resources("Xft.dpi:\t" + std::to_string(dpi) + "\n");
  }

  double scale() const { return std::get<1>(GetParam()); }

  // A layout point's window pixel at the scale.
  int at(int layout) const { return harness::scaled(layout, scale()); }

  // Starts the program with the font, steps the year from 0 to 10 by real
  // clicks, so that every digit has been drawn, and returns its peak
  // resident memory in KiB before Escape ends it. With settings, a copy of
  // the program is started with an Allegro configuration file beside it.
  long peak_kib_with(const std::string &font, const char *settings = nullptr) {
    harness::launch_options options;
    options.scale = scale();
    const std::string dir = harness::make_workdir();
    put_font(dir, font);
    if (settings) {
      options.executable = dir + "/datecolor";
      std::filesystem::copy_file(harness::program_path(), options.executable);
      std::ofstream(dir + "/allegro5.cfg") << settings;
    }
    p = harness::launch(dir, options);
    if (!harness::wait_window(p)) {
      ADD_FAILURE() << "no window with " << font << "; stderr: " << stderr_text();
      return -1;
    }
    constexpr int last_year = 10;
    for (int year = 1; year <= last_year; ++year)
      harness::click(p, at(150), at(220), harness::x_right);
    const harness::rgb want = expected::swatch(1, 1, last_year);
    EXPECT_EQ(harness::wait_pixel(p, at(expected::swatch_x), at(expected::swatch_y), want), want)
        << "the year did not reach " << last_year << " with " << font;
    const long peak = harness::peak_resident_kib(p);
    harness::key("Escape");
    EXPECT_EQ(harness::wait_exit(p), 0) << "with " << font;
    return peak;
  }
};

// Side by side in one run: DejaVu Sans with no settings, then the case's
// font with the case's settings.
TEST_P(FontMemoryTest, PeakStaysWithinHalfAgainDejaVuSans) {
  const memory_case &c = std::get<0>(GetParam());
  const long dejavu = peak_kib_with(harness::font_path());
  const long odd = peak_kib_with(c.font ? made(c.font) : harness::font_path(), c.settings);
  ASSERT_GT(dejavu, 0);
  ASSERT_GT(odd, 0);
  RecordProperty("peak_kib_dejavu_sans", std::to_string(dejavu));
  RecordProperty("peak_kib_odd_case", std::to_string(odd));
  EXPECT_LE(odd * 2, dejavu * 3) << "peak " << odd << " KiB against DejaVu Sans's " << dejavu
                                 << " KiB";
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontMemoryTest,
                         testing::Combine(testing::ValuesIn(memory_cases),
                                          testing::Values(1.0, 4.0)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) + "_at_scale_" +
                                  std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

} // namespace
