// The font rule without a display: which fonts load, at which scales, and
// why the others are refused, and that an accepted font's characters share
// one glyph cache page of the one size. The made fonts come from
// tests/lab/make-test-fonts.py; the DejaVu family stands for ordinary text
// fonts.
#define ALLEGRO_UNSTABLE // al_get_glyph, to see which page a glyph is on
#include "font_file.h"

#include <algorithm>
#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <string>

#include "screen.h"

namespace {

constexpr const char *accepted = "";
constexpr const char *oversized = "a character it would draw is over twice the font size";
constexpr const char *not_outline = "not a scalable TrueType or OpenType font";
constexpr const char *unrenderable = "a character it would draw cannot be rendered";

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
  { "dejavu_sans",           STAGED_FONT,                          accepted     },
  { "dejavu_sans_bold",      family("DejaVuSans-Bold.ttf"),        accepted     },
  { "dejavu_sans_mono",      family("DejaVuSansMono.ttf"),         accepted     },
  { "dejavu_serif",          family("DejaVuSerif.ttf"),            accepted     },
  { "made_glyf",             made("seed-glyf.ttf"),                accepted     },
  { "made_composite",        made("seed-composite.ttf"),           accepted     },
  { "made_variable",         made("seed-variable.ttf"),            accepted     },
  { "made_cff",              made("seed-cff.otf"),                 accepted     },
  { "made_units_per_em_16",  made("seed-upem16.ttf"),              accepted     },
  { "made_units_per_em_16k", made("seed-upem16384.ttf"),           accepted     },
  { "unmapped",              made("dejavu-unmapped.ttf"),          accepted     },
  { "huge_advances",         made("dejavu-huge-advances.ttf"),     accepted     },
  { "extreme_metrics",       made("dejavu-extreme-metrics.ttf"),   accepted     },
  { "glyphs_150_percent",    made("dejavu-scaled-150.ttf"),        accepted     },
  { "glyphs_200_percent",    made("dejavu-scaled-200.ttf"),        accepted     },
  // Only characters it never draws are giant: nothing renders them.
  { "giant_undrawn",         made("scratch-giant-undrawn.ttf"),    accepted     },
  // Every drawn character a box of exactly two ems each way loads; one
  // font unit more, a pixel more once rendered, in either way does not.
  { "boxes_of_two_ems",      made("dejavu-box-2em.ttf"),           accepted     },
  { "boxes_a_pixel_taller",  made("dejavu-box-2em-taller.ttf"),    oversized    },
  { "boxes_a_pixel_wider",   made("dejavu-box-2em-wider.ttf"),     oversized    },
  // Too large one way only: each way is measured.
  { "tall_narrow_glyphs",    made("dejavu-tall.ttf"),              oversized    },
  { "wide_flat_glyphs",      made("dejavu-wide.ttf"),              oversized    },
  // One character too large, the others sane: the caption's, a label's, a
  // digit no value shows at start, and the space are all checked.
  { "giant_caption_letter",  made("dejavu-giant-L.ttf"),           oversized    },
  { "giant_label_letter",    made("dejavu-giant-Y.ttf"),           oversized    },
  { "giant_digit",           made("dejavu-giant-9.ttf"),           oversized    },
  { "giant_space",           made("dejavu-giant-space.ttf"),       oversized    },
  // Small glyphs beyond the reach of FreeType's rasteriser.
  { "far_glyphs",            made("scratch-far-glyphs.ttf"),       unrenderable },
  // Refused whatever the scale.
  { "made_bitmap_only",      made("seed-bitmap-only.ttf"),         not_outline  },
  { "glyphs_300_percent",    made("dejavu-scaled-300.ttf"),        oversized    },
  { "glyphs_400_percent",    made("dejavu-scaled-400.ttf"),        oversized    },
  { "giant_outlines",        made("dejavu-giant.ttf"),             oversized    },
  { "units_per_em_64",       made("dejavu-upem64.ttf"),            oversized    },
  { "units_per_em_16",       made("dejavu-upem16.ttf"),            oversized    },
  { "units_per_em_16_giant", made("dejavu-upem16-giant.ttf"),      oversized    },
};
// clang-format on

// Every scale from 1 to 4, with 1.5 between.
const double scales[] = {1, 1.5, 2, 3, 4};

// Loads the font at path through the rule at the program's size for the
// current scale; returns it, or null with *why set.
ALLEGRO_FONT *load(const std::string &path, const char **why) {
  ALLEGRO_FILE *file = al_fopen(path.c_str(), "rb");
  if (!file) {
    *why = "cannot open the file";
    return nullptr;
  }
  return load_font_file(file, "DejaVuSans.ttf", scaled_size(font_size), drawn_characters(), why);
}

// The glyph cache pages holding the characters in text, cached as drawing
// caches them; characters without pixels are on none.
std::set<ALLEGRO_BITMAP *> pages_of(const ALLEGRO_FONT *font, const char *text) {
  std::set<ALLEGRO_BITMAP *> pages;
  ALLEGRO_USTR_INFO info;
  const ALLEGRO_USTR *characters = al_ref_cstr(&info, text);
  int position = 0;
  for (int32_t code; (code = al_ustr_get_next(characters, &position)) >= 0;) {
    ALLEGRO_GLYPH glyph;
    if (al_get_glyph(font, -1, code, &glyph) && glyph.bitmap)
      pages.insert(glyph.bitmap);
  }
  return pages;
}

class FontRuleTest : public testing::TestWithParam<std::tuple<font_case, double>> {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(al_init() && al_init_font_addon() && al_init_ttf_addon());
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  }
};

// A font loads exactly when the rule accepts it, and a refusal says why; an
// accepted font draws each character it has been checked for, all from one
// glyph cache page, as large as the one DejaVu Sans's characters take at
// the same scale, however large its characters are.
TEST_P(FontRuleTest, LoadsOnlyWhatTheRuleAccepts) {
  const auto &[c, scale] = GetParam();
  display_scale = scale;
  const char *why = nullptr;
  ALLEGRO_FONT *loaded = load(c.path, &why);
  EXPECT_EQ(std::string(loaded ? accepted : why), c.why);
  if (!loaded)
    return;
  EXPECT_GT(al_get_text_width(loaded, drawn_characters()), 0);
  const std::set<ALLEGRO_BITMAP *> pages = pages_of(loaded, drawn_characters());
  ALLEGRO_FONT *ordinary = load(STAGED_FONT, &why);
  ASSERT_TRUE(ordinary) << why;
  const std::set<ALLEGRO_BITMAP *> ordinary_pages = pages_of(ordinary, drawn_characters());
  ASSERT_EQ(ordinary_pages.size(), 1u);
  ASSERT_EQ(pages.size(), 1u) << "the drawn characters take " << pages.size() << " pages";
  EXPECT_EQ(al_get_bitmap_width(*pages.begin()), al_get_bitmap_width(*ordinary_pages.begin()));
  EXPECT_EQ(al_get_bitmap_height(*pages.begin()), al_get_bitmap_height(*ordinary_pages.begin()));
  al_destroy_font(ordinary);
  al_destroy_font(loaded);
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
