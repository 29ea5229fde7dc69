/*
 * Checks how mouse releases change the date by calling init_fields and apply_click directly,
 * without a window. Input and result both travel through globals: a test stores a date, a position
 * and a button, calls apply_click, then reads month, day and year back. One test runs a table of
 * single releases with the date expected after each, and another turns every entry of fields
 * through its full range. Globals outlive a test, so each test sets the ones it depends on first.
 */
#include "date_fields.h"

#include <climits>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

constexpr int L = button_left;
constexpr int R = button_right;

// Comparing all three members at once means a release that steps the right field but disturbs
// another still fails. Exact float comparison works because the dates here are small whole
// numbers, which a float holds exactly.
struct date {
  float month, day, year;
  bool operator==(const date &o) const {
    return month == o.month && day == o.day && year == o.year;
  }
};

// gtest finds this through the argument's namespace and uses it in failure messages, so { 12, 9, 9
// } prints as 12/9/9.
std::ostream &operator<<(std::ostream &os, const date &d) {
  return os << d.month << "/" << d.day << "/" << d.year;
}

// One release at x, y with the given button; where it must be ignored, after repeats before. The
// rows place the boxes at x 120 to 180 and y 68 to 98, 136 to 166 and 204 to 234, both ends
// included: y = 98 still steps the month, y = 99 steps nothing.
struct release_case {
  const char *name;
  date before;
  int x, y, button;
  date after;
};

void PrintTo(const release_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const release_case release_cases[] = {
  // Stepping and wrap-around, both ways, for each field.
  { "month_left_steps_down",  { 5, 9, 9 },   150,  80, L, { 4, 9, 9 } },
  { "month_right_steps_up",   { 5, 9, 9 },   150,  80, R, { 6, 9, 9 } },
  { "month_left_wraps_1_12",  { 1, 9, 9 },   150,  80, L, { 12, 9, 9 } },
  { "month_right_wraps_12_1", { 12, 9, 9 },  150,  80, R, { 1, 9, 9 } },
  { "day_left_steps_down",    { 5, 9, 9 },   150, 150, L, { 5, 8, 9 } },
  { "day_right_steps_up",     { 5, 9, 9 },   150, 150, R, { 5, 10, 9 } },
  { "day_left_wraps_1_31",    { 5, 1, 9 },   150, 150, L, { 5, 31, 9 } },
  { "day_right_wraps_31_1",   { 5, 31, 9 },  150, 150, R, { 5, 1, 9 } },
  { "year_left_steps_down",   { 5, 9, 50 },  150, 220, L, { 5, 9, 49 } },
  { "year_right_steps_up",    { 5, 9, 50 },  150, 220, R, { 5, 9, 51 } },
  { "year_left_wraps_0_99",   { 5, 9, 0 },   150, 220, L, { 5, 9, 99 } },
  { "year_right_wraps_99_0",  { 5, 9, 99 },  150, 220, R, { 5, 9, 0 } },
  // Steps onto each field's smallest and largest value, without wrapping.
  { "month_left_onto_1",      { 2, 9, 9 },   150,  80, L, { 1, 9, 9 } },
  { "month_right_onto_12",    { 11, 9, 9 },  150,  80, R, { 12, 9, 9 } },
  { "day_left_onto_1",        { 5, 2, 9 },   150, 150, L, { 5, 1, 9 } },
  { "day_right_onto_31",      { 5, 30, 9 },  150, 150, R, { 5, 31, 9 } },
  { "year_left_onto_0",       { 5, 9, 1 },   150, 220, L, { 5, 9, 0 } },
  { "year_right_onto_99",     { 5, 9, 98 },  150, 220, R, { 5, 9, 99 } },
  // No calendar check: the day keeps 31 when the month becomes February.
  { "month_leaves_day_31",    { 3, 31, 9 },  150,  80, L, { 2, 31, 9 } },
  // Box edges are inside.
  { "month_top_left_corner",  { 5, 9, 9 },   120,  68, R, { 6, 9, 9 } },
  { "month_bottom_right",     { 5, 9, 9 },   180,  98, R, { 6, 9, 9 } },
  { "day_top_left_corner",    { 5, 9, 9 },   120, 136, R, { 5, 10, 9 } },
  { "day_bottom_right",       { 5, 9, 9 },   180, 166, R, { 5, 10, 9 } },
  { "year_top_left_corner",   { 5, 9, 9 },   120, 204, R, { 5, 9, 10 } },
  { "year_bottom_right",      { 5, 9, 9 },   180, 234, R, { 5, 9, 10 } },
  // Just outside the boxes: beside them, the gaps, the caption, below.
  { "left_of_box",            { 5, 9, 9 },   119,  80, R, { 5, 9, 9 } },
  { "right_of_box",           { 5, 9, 9 },   181,  80, R, { 5, 9, 9 } },
  { "caption",                { 5, 9, 9 },   150,  67, R, { 5, 9, 9 } },
  { "caption_top",            { 5, 9, 9 },   120,   0, R, { 5, 9, 9 } },
  { "gap_under_month",        { 5, 9, 9 },   150,  99, R, { 5, 9, 9 } },
  { "gap_over_day",           { 5, 9, 9 },   150, 135, R, { 5, 9, 9 } },
  { "gap_under_day",          { 5, 9, 9 },   150, 167, R, { 5, 9, 9 } },
  { "gap_over_year",          { 5, 9, 9 },   150, 203, R, { 5, 9, 9 } },
  { "under_year",             { 5, 9, 9 },   150, 235, R, { 5, 9, 9 } },
  { "label",                  { 5, 9, 9 },    30,  80, R, { 5, 9, 9 } },
  { "swatch",                 { 5, 9, 9 },   300, 150, R, { 5, 9, 9 } },
  // Coordinates outside the window.
  { "negative_x",             { 5, 9, 9 },    -1,  80, R, { 5, 9, 9 } },
  { "negative_y",             { 5, 9, 9 },   150, -80, R, { 5, 9, 9 } },
  { "beyond_right_edge",      { 5, 9, 9 },   600,  80, R, { 5, 9, 9 } },
  { "beyond_bottom_edge",     { 5, 9, 9 },   150, 300, R, { 5, 9, 9 } },
  { "int_min",                { 5, 9, 9 }, INT_MIN, INT_MIN, R, { 5, 9, 9 } },
  { "int_max",                { 5, 9, 9 }, INT_MAX, INT_MAX, L, { 5, 9, 9 } },
  // Only the left and right buttons step; 0 means no release this pass.
  { "no_release",             { 5, 9, 9 },   150,  80, 0, { 5, 9, 9 } },
  { "middle_button",          { 5, 9, 9 },   150,  80, 3, { 5, 9, 9 } },
  { "extra_button_4",         { 5, 9, 9 },   150, 150, 4, { 5, 9, 9 } },
  { "extra_button_5",         { 5, 9, 9 },   150, 220, 5, { 5, 9, 9 } },
};
// clang-format on

class ReleaseTest : public testing::TestWithParam<release_case> {};

// Runs once per row of release_cases.
TEST_P(ReleaseTest, StepsOnlyTheFieldUnderTheRelease) {
  const release_case &c = GetParam();
  // All six globals are overwritten, since an earlier case in the same process may have left its
  // own date and click behind.
  month = c.before.month;
  day = c.before.day;
  year = c.before.year;
  click_x = c.x;
  click_y = c.y;
  click_button = c.button;

  apply_click();

  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // separate macro arguments.
  EXPECT_EQ((date{month, day, year}), c.after);
}

// The row's name becomes the end of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Releases, ReleaseTest, testing::ValuesIn(release_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(InitFields, StartsAtJanuaryFirstYearZero) {
  // 7 differs from each expected value, so a field that init_fields failed to set would show.
  month = day = year = 7;
  init_fields();
  EXPECT_EQ((date{month, day, year}), (date{1, 1, 0}));
}

// A full turn of right releases brings each field back to where it started,
// passing every value of its range once.
TEST(ApplyClick, RightReleasesCycleThroughWholeRange) {
  // Gives the fields a known start within their ranges; the loop below then moves one field at a
  // time.
  init_fields();
  for (const date_field &field : fields) {
    const float start = *field.value;
    // The box's first corner counts as inside, so it is a valid place to release. Position and
    // button are set once per field, and the loop relies on apply_click leaving them unchanged:
    // were the button cleared, the second pass would not step.
    click_x = static_cast<int>(field.box_x1);
    click_y = static_cast<int>(field.box_y1);
    click_button = R;
    float expected = start;
    // Both ends belong to the range, hence the extra one: 1 to 12 takes 12 releases, 0 to 99 takes
    // 100.
    const int range = static_cast<int>(field.largest - field.smallest) + 1;
    for (int i = 0; i < range; ++i) {
      apply_click();
      // Predicts the next value independently of apply_click: a month at 11 goes to 12, then back
      // to 1.
      expected = expected == field.largest ? field.smallest : expected + 1;
      // Stops at the first mismatch, because the prediction and the field would stay out of step
      // for the remaining releases.
      ASSERT_EQ(*field.value, expected) << field.label << " after " << i + 1 << " releases";
    }
    EXPECT_EQ(*field.value, start) << field.label;
  }
}

} // namespace
