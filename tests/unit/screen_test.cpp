#include "screen.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

#include "date_fields.h"

namespace {

struct color_case {
  float month, day, year;
  int red, green, blue;
};

void PrintTo(const color_case &c, std::ostream *os) {
  *os << c.month << "/" << c.day << "/" << c.year;
}

// Every month's red, and the telling values of green and blue: truncation,
// never rounding (month 3 gives 63, day 13 gives 106), day 31 just reaching
// 255 and year 99 stopping at 252.
// clang-format off
const color_case color_cases[] = {
  {  1,  1,  0,   21,   8,   0 },
  {  2,  5,  1,   42,  41,   2 },
  {  3, 10, 20,   63,  82,  51 },
  {  4, 13, 50,   85, 106, 127 },
  {  5, 20, 99,  106, 164, 252 },
  {  6, 25,  0,  127, 205,   0 },
  {  7, 31,  1,  148, 255,   2 },
  {  8,  1, 20,  170,   8,  51 },
  {  9,  5, 50,  191,  41, 127 },
  { 10, 10, 99,  212,  82, 252 },
  { 11, 13,  0,  233, 106,   0 },
  { 12, 20,  1,  255, 164,   2 },
  { 12, 31, 99,  255, 255, 252 },
};
// clang-format on

class DateColorTest : public testing::TestWithParam<color_case> {};

TEST_P(DateColorTest, ChannelsFollowMonthDayYear) {
  const color_case &c = GetParam();
  month = c.month;
  day = c.day;
  year = c.year;
  const rgb8 got = date_rgb();
  EXPECT_EQ(got.r, c.red);
  EXPECT_EQ(got.g, c.green);
  EXPECT_EQ(got.b, c.blue);
}

INSTANTIATE_TEST_SUITE_P(Dates, DateColorTest, testing::ValuesIn(color_cases),
                         [](const auto &info) {
                           const color_case &c = info.param;
                           return "m" + std::to_string(int(c.month)) + "_d" +
                                  std::to_string(int(c.day)) + "_y" + std::to_string(int(c.year));
                         });

// Over every date in range, each channel stays within 0..255, depends on its
// own field only, and no date is pure black or pure white.
TEST(DateColor, EveryDateInRangeKeepsChannelsApart) {
  for (int m = 1; m <= 12; ++m)
    for (int d = 1; d <= 31; ++d)
      for (int y = 0; y <= 99; ++y) {
        month = m, day = d, year = y;
        const rgb8 c = date_rgb();
        month = m, day = 1, year = 0;
        const int r_alone = date_rgb().r;
        month = 1, day = d, year = 0;
        const int g_alone = date_rgb().g;
        month = 1, day = 1, year = y;
        const int b_alone = date_rgb().b;
        ASSERT_EQ(c.r, r_alone);
        ASSERT_EQ(c.g, g_alone);
        ASSERT_EQ(c.b, b_alone);
        ASSERT_TRUE(c.r >= 21 && c.r <= 255 && c.g >= 8 && c.g <= 255 && c.b >= 0 && c.b <= 252)
            << m << "/" << d << "/" << y;
      }
}

} // namespace
