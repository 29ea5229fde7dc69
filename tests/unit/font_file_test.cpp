// The font rule without a display: which fonts load, at which scales, and
// why the others are refused. The made fonts come from
// tests/lab/make-test-fonts.py; the DejaVu family stands for ordinary text
// fonts.
#include "font_file.h"

#include <algorithm>
#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

#include "screen.h"

namespace {

constexpr const char *accepted = "";
constexpr const char *oversized = "a character it would draw is over twice the font size";
constexpr const char *not_outline = "not a scalable TrueType or OpenType font";

struct font_case {
  const char *name; // test name
  std::string path;
  const char *why; // accepted, or the reason given
};

void PrintTo(const font_case &c, std::ostream *os) { *os << c.name; }

std::string made(const char *file) { return std::string(MADE_FONTS_DIR "/") + file; }
std::string family(const char *file) { return std::string(DEJAVU_DIR "/") + file; }

// clang-format off
const font_case font_cases[] = {
  // Ordinary text fonts, and made fonts of odd but sane build.
  { "dejavu_sans",           STAGED_FONT,                        accepted    },
  { "dejavu_sans_bold",      family("DejaVuSans-Bold.ttf"),      accepted    },
  { "dejavu_sans_mono",      family("DejaVuSansMono.ttf"),       accepted    },
  { "dejavu_serif",          family("DejaVuSerif.ttf"),          accepted    },
  { "made_glyf",             made("seed-glyf.ttf"),              accepted    },
  { "made_composite",        made("seed-composite.ttf"),         accepted    },
  { "made_variable",         made("seed-variable.ttf"),          accepted    },
  { "made_cff",              made("seed-cff.otf"),               accepted    },
  { "made_units_per_em_16",  made("seed-upem16.ttf"),            accepted    },
  { "made_units_per_em_16k", made("seed-upem16384.ttf"),         accepted    },
  { "unmapped",              made("dejavu-unmapped.ttf"),        accepted    },
  { "huge_advances",         made("dejavu-huge-advances.ttf"),   accepted    },
  { "extreme_metrics",       made("dejavu-extreme-metrics.ttf"), accepted    },
  { "glyphs_150_percent",    made("dejavu-scaled-150.ttf"),      accepted    },
  { "glyphs_200_percent",    made("dejavu-scaled-200.ttf"),      accepted    },
  // Refused whatever the scale.
  { "made_bitmap_only",      made("seed-bitmap-only.ttf"),       not_outline },
  { "glyphs_300_percent",    made("dejavu-scaled-300.ttf"),      oversized   },
  { "glyphs_400_percent",    made("dejavu-scaled-400.ttf"),      oversized   },
  { "giant_outlines",        made("dejavu-giant.ttf"),           oversized   },
  { "units_per_em_64",       made("dejavu-upem64.ttf"),          oversized   },
  { "units_per_em_16",       made("dejavu-upem16.ttf"),          oversized   },
  { "units_per_em_16_giant", made("dejavu-upem16-giant.ttf"),    oversized   },
};
// clang-format on

// Every scale from 1 to 4, with 1.5 between.
const double scales[] = {1, 1.5, 2, 3, 4};

class FontRuleTest : public testing::TestWithParam<std::tuple<font_case, double>> {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(al_init() && al_init_font_addon() && al_init_ttf_addon());
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  }
};

// A font loads exactly when the rule accepts it, and a refusal says why; an
// accepted font draws each character it has been checked for.
TEST_P(FontRuleTest, LoadsOnlyWhatTheRuleAccepts) {
  const auto &[c, scale] = GetParam();
  ALLEGRO_FILE *file = al_fopen(c.path.c_str(), "rb");
  ASSERT_TRUE(file) << c.path;
  display_scale = scale;
  const char *why = nullptr;
  ALLEGRO_FONT *loaded =
      load_font_file(file, "DejaVuSans.ttf", scaled_size(font_size), drawn_characters(), &why);
  EXPECT_EQ(std::string(loaded ? accepted : why), c.why);
  if (loaded) {
    EXPECT_GT(al_get_text_width(loaded, drawn_characters()), 0);
    al_destroy_font(loaded);
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontRuleTest,
                         testing::Combine(testing::ValuesIn(font_cases), testing::ValuesIn(scales)),
                         [](const auto &info) {
                           std::string scale = std::to_string(std::get<1>(info.param));
                           scale = scale.substr(0, scale.find_last_not_of("0.") + 1);
                           std::replace(scale.begin(), scale.end(), '.', '_');
                           return std::string(std::get<0>(info.param).name) + "_at_" + scale;
                         });

} // namespace
