// The desktop scale's rule, without a display: what a desktop's density
// setting gives, and the window and font sizes at a scale.
#include "scale.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

#include "screen.h"

namespace {

struct dpi_case {
  const char *name;
  const char *text; // as Xft.dpi gives it; null for no setting
  double scale;
};

void PrintTo(const dpi_case &c, std::ostream *os) { *os << c.name; }

// Settings that make no sense give 1; sensible ones give dpi / 96 within 1 to
// 4.
// clang-format off
const dpi_case dpi_cases[] = {
  { "unset",              nullptr,     1           },
  { "empty",              "",          1           },
  { "blank",              "  \t",      1           },
  { "letters",            "abc",       1           },
  { "number_then_letters","144abc",    1           },
  { "two_numbers",        "144 96",    1           },
  { "zero",               "0",         1           },
  { "negative",           "-96",       1           },
  { "absurdly_large",     "1e9",       1           },
  { "past_ten_times",     "961",       1           },
  { "out_of_range",       "1e999",     1           },
  { "nan",                "nan",       1           },
  { "infinite",           "inf",       1           },
  { "below_96",           "95",        1           },
  { "96",                 "96",        1           },
  { "120",                "120",       1.25        },
  { "144",                "144",       1.5         },
  { "fraction",           "144.5",     144.5 / 96  },
  { "blanks_around",      " 144\t",    1.5         },
  { "192",                "192",       2           },
  { "384",                "384",       4           },
  { "500_clamped",        "500",       4           },
  { "960_clamped",        "960",       4           },
};
// clang-format on

class ScaleFromDpiTest : public testing::TestWithParam<dpi_case> {};

TEST_P(ScaleFromDpiTest, GivesTheScale) {
  EXPECT_DOUBLE_EQ(scale_from_dpi(GetParam().text), GetParam().scale);
}

INSTANTIATE_TEST_SUITE_P(Dpi, ScaleFromDpiTest, testing::ValuesIn(dpi_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct size_case {
  const char *name;
  double scale;
  int width, height, font_size;
};

void PrintTo(const size_case &c, std::ostream *os) { *os << c.name; }

// round(480 s) x round(270 s) and round(25 s), halves rounded up.
// clang-format off
const size_case size_cases[] = {
  { "scale_1",    1,           480,  270,  25 },
  { "scale_1_25", 1.25,        600,  338,  31 },
  { "scale_1_5",  1.5,         720,  405,  38 },
  { "scale_2",    2,           960,  540,  50 },
  { "scale_4",    4,           1920, 1080, 100 },
  { "dpi_100",    100.0 / 96,  500,  281,  26 },
};
// clang-format on

class ScaledSizeTest : public testing::TestWithParam<size_case> {
protected:
  void TearDown() override { display_scale = 1; }
};

TEST_P(ScaledSizeTest, RoundsToTheNearestPixel) {
  display_scale = GetParam().scale;
  EXPECT_EQ(scaled_size(display_width), GetParam().width);
  EXPECT_EQ(scaled_size(display_height), GetParam().height);
  EXPECT_EQ(scaled_size(25), GetParam().font_size);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledSizeTest, testing::ValuesIn(size_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
