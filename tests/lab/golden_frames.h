// Whole frames to hold the program's window against: drawn by the reference
// painter (harness::reference_frame) from the layout's values written in it,
// under the same X server and GL driver as the program, and compared pixel
// for pixel.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "window_harness.h"

namespace golden {

// A date whose frame is compared in full.
struct date_case {
  const char *name;
  int month, day, year;
};
inline void PrintTo(const date_case &c, std::ostream *os) { *os << c.name; }

// Dates that show each kind of frame: the first one, every field at its
// largest, one- and two-digit values side by side, a one-digit year.
// clang-format off
constexpr date_case dates[] = {
  { "start_1_1_0",                      1,  1,  0 },
  { "largest_12_31_99",                12, 31, 99 },
  { "one_digit_month_two_digit_day",    7, 24, 50 },
  { "year_7",                          11,  3,  7 },
};
// clang-format on

// Steps the program's fields from 1/1/00 to the date with the fewest
// releases on each box, aiming at the boxes' middles at the program's scale.
void step_to(const harness::program &p, const date_case &c);

// Grabs the program's whole frame until it equals want or the time runs
// out; returns the last one grabbed.
harness::image wait_frame(const harness::program &p, const harness::image &want,
                          double seconds = 5);

// Says where two frames differ: the count, their bounds and the first
// differing pixels in reading order; and writes both frames as PNGs named
// after the case in the working directory, saying where.
std::string mismatch(const std::string &name, const harness::image &got,
                     const harness::image &want);

// The whole check: draws the reference frame for the date at the scale,
// calls start (which starts the program as p, expected at that scale, and
// waits for its first frame, failing the test if it cannot), steps the
// program to the date and expects its whole frame to equal the reference. On
// a mismatch it reports where, with both frames written as PNGs named after
// the case.
void expect_reference_frame(const date_case &c, harness::program &p,
                            const std::function<void()> &start, const std::string &name,
                            double scale = 1);

} // namespace golden
