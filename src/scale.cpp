/*
 * Turns a screen density, given as a number or as text, into a bounded scale, falling back to 1.
 */
#include "scale.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

constexpr const char *blanks = " \t";

} // namespace

double scale_for_dpi(double dpi) {
  const double scale = dpi / layout_dpi;
  // Written so that a NaN fails both tests.
  if (!(scale > 0) || !(scale <= absurd_scale))
    return 1;
  // At 480 dpi the quotient 5 is lowered to 4.
  return std::clamp(scale, 1.0, largest_scale);
}

double scale_from_dpi(const char *text) {
  if (!text)
    return 1;
  const char *first = text + std::strspn(text, blanks);
  const char *last = first + std::strlen(first);
  while (last > first && std::strchr(blanks, last[-1]))
    --last;
  double dpi = 0;
  const std::from_chars_result read = std::from_chars(first, last, dpi);
  // Leftover text, as in "96dpi", is refused here; "inf" and "nan" do parse, and scale_for_dpi
  // turns them into 1.
  if (first == last || read.ec != std::errc() || read.ptr != last)
    return 1;
  return scale_for_dpi(dpi);
}
