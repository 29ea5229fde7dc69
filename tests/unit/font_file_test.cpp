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
#include <utility>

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

// Allegro's glyph cache settings at their greediest, as an allegro5.cfg
// beside the program may give them: the largest pages, every printable
// character cached ahead of drawing, and .notdef cached ahead with every
// other character drawn as .notdef.
// clang-format off
const char *const greedy_settings[][2] = {
  { "min_page_size",     "8192" },
  { "max_page_size",     "8192" },
  { "skip_cache_misses", "true" },
  { "cache_text",        "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                         "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~" },
};
// clang-format on

// Puts the greedy settings into Allegro's own configuration, where it keeps
// what it read from an allegro5.cfg, or takes them all out.
void set_greedy_settings(bool greedy) {
  ALLEGRO_CONFIG *config = al_get_system_config();
  for (const auto &[key, value] : greedy_settings)
    if (greedy)
      al_set_config_value(config, "ttf", key, value);
    else
      al_remove_config_key(config, "ttf", key);
}

// The glyph cache pages holding the characters in text, cached as drawing
// caches them; characters without pixels are on none. A character the font
// does not map is drawn as its .notdef glyph, which is on a page too:
// Allegro 5.2.10 fills in that glyph but returns false for such a character
// (5.2.8 returns true), so the page is read from the glyph, cleared first as
// Allegro asks, whatever al_get_glyph returns.
std::set<ALLEGRO_BITMAP *> pages_of(const ALLEGRO_FONT *font, const char *text) {
  std::set<ALLEGRO_BITMAP *> pages;
  ALLEGRO_USTR_INFO info;
  const ALLEGRO_USTR *characters = al_ref_cstr(&info, text);
  int position = 0;
  for (int32_t code; (code = al_ustr_get_next(characters, &position)) >= 0;) {
    ALLEGRO_GLYPH glyph{};
    al_get_glyph(font, -1, code, &glyph);
    if (glyph.bitmap)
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

// The width and height of the one glyph cache page holding the characters
// the program draws, once each has been cached as drawing caches it; 0 and
// 0 if they are on no page or on more than one.
std::pair<int, int> drawn_page_size(const ALLEGRO_FONT *font) {
  const std::set<ALLEGRO_BITMAP *> pages = pages_of(font, drawn_characters());
  if (pages.size() != 1)
    return {0, 0};
  return {al_get_bitmap_width(*pages.begin()), al_get_bitmap_height(*pages.begin())};
}

// A font loads exactly when the rule accepts it, and a refusal says why.
// Loaded under the greediest settings, an accepted font draws each
// character it has been checked for, all from one glyph cache page the
// size of the page DejaVu Sans's characters take with no settings, however
// large its characters are and whatever it holds besides.
TEST_P(FontRuleTest, LoadsOnlyWhatTheRuleAccepts) {
  const auto &[c, scale] = GetParam();
  display_scale = scale;
  set_greedy_settings(true);
  const char *why = nullptr;
  ALLEGRO_FONT *loaded = load(c.path, &why);
  EXPECT_EQ(std::string(loaded ? accepted : why), c.why);
  if (!loaded)
    return;
  EXPECT_GT(al_get_text_width(loaded, drawn_characters()), 0);
  const std::pair<int, int> page = drawn_page_size(loaded);
  al_destroy_font(loaded);

  set_greedy_settings(false);
  ALLEGRO_FONT *ordinary = load(STAGED_FONT, &why);
  ASSERT_TRUE(ordinary) << why;
  const std::pair<int, int> ordinary_page = drawn_page_size(ordinary);
  al_destroy_font(ordinary);
  ASSERT_GT(ordinary_page.first, 0);
  EXPECT_EQ(page, ordinary_page) << "the drawn characters are not on one page of "
                                 << ordinary_page.first << " x " << ordinary_page.second;

  // That page is at most one power of two larger each way than the page
  // Allegro gives DejaVu Sans by itself, with none of the program's
  // settings: room for 81 characters of two ems, not a page that costs
  // many times the memory.
  set_greedy_settings(false);
  ALLEGRO_FONT *allegros = al_load_ttf_font(STAGED_FONT, scaled_size(font_size), 0);
  ASSERT_TRUE(allegros);
  const std::pair<int, int> allegros_page = drawn_page_size(allegros);
  al_destroy_font(allegros);
  EXPECT_LE(ordinary_page.first, 2 * allegros_page.first);
  EXPECT_LE(ordinary_page.second, 2 * allegros_page.second);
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
