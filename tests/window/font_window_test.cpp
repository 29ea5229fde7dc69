// The real program's peak memory with odd fonts as its DejaVuSans.ttf: one
// that the font rule accepts, with characters nearly as large as the rule
// allows, keeps it within half as much again as DejaVu Sans's once every
// digit has been shown, and so do Allegro settings beside the program.
// (The fonts the rule refuses are start-up failures, in window_test.cpp.)
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "window_fixture.h"

namespace {

std::string made(const char *file) { return std::string(MADE_FONTS_DIR "/") + file; }

// Puts the font file into dir under the name the program opens.
void put_font(const std::string &dir, const std::string &font) {
  std::filesystem::copy_file(font, dir + "/DejaVuSans.ttf",
                             std::filesystem::copy_options::overwrite_existing);
}

// The program at a desktop scale, on a screen with room for its window at
// four times its size.
class FontMemoryTest : public WindowTest, public testing::WithParamInterface<double> {
protected:
  void SetUp() override {
    ASSERT_TRUE(harness::start_x({}, harness::large_screen)) << "cannot start Xvfb";
    const int dpi = static_cast<int>(96 * GetParam());
    harness::set_resources("Xft.dpi:\t" + std::to_string(dpi) + "\n");
  }

  // A layout point's window pixel at the scale.
  int at(int layout) const { return harness::scaled(layout, GetParam()); }

  // Starts the program with the font, steps the year from 0 to 10 by real
  // clicks, so that every digit has been drawn, and returns its peak
  // resident memory in KiB before Escape ends it. With settings, a copy of
  // the program is started with an Allegro configuration file beside it.
  long peak_kib_with(const std::string &font, const char *settings = nullptr) {
    harness::launch_options options;
    options.scale = GetParam();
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

// Side by side in one run: DejaVu Sans, then a font whose drawn characters
// are twice DejaVu Sans's, just inside the rule.
TEST_P(FontMemoryTest, PeakStaysWithinHalfAgainDejaVuSans) {
  const long dejavu = peak_kib_with(harness::font_path());
  const long odd = peak_kib_with(made("dejavu-scaled-200.ttf"));
  ASSERT_GT(dejavu, 0);
  ASSERT_GT(odd, 0);
  RecordProperty("peak_kib_dejavu_sans", std::to_string(dejavu));
  RecordProperty("peak_kib_odd_font", std::to_string(odd));
  EXPECT_LE(odd * 2, dejavu * 3) << "peak " << odd << " KiB against DejaVu Sans's " << dejavu
                                 << " KiB";
}

// Allegro reads allegro5.cfg from the program's folder, such as a Downloads
// folder holding the unpacked program; its glyph cache settings there (the
// largest pages, and every printable character drawn ahead) must not swell
// the program either.
TEST_P(FontMemoryTest, AllegroSettingsBesideTheProgramCannotSwellIt) {
  const char *const settings = "[ttf]\nmin_page_size = 8192\nmax_page_size = 8192\n"
                               "cache_text = !\"#$%&'()*+,-./0123456789:;<=>?@"
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\n";
  const long plain = peak_kib_with(harness::font_path());
  const long set = peak_kib_with(harness::font_path(), settings);
  ASSERT_GT(plain, 0);
  ASSERT_GT(set, 0);
  EXPECT_LE(set * 2, plain * 3) << "peak " << set << " KiB with the settings against " << plain
                                << " KiB without";
}

INSTANTIATE_TEST_SUITE_P(Scales, FontMemoryTest, testing::Values(1.0, 4.0), [](const auto &info) {
  return "scale_" + std::to_string(static_cast<int>(info.param));
});

} // namespace
