// The desktop's scale: how many of the window's pixels one pixel of the
// 480 x 270 layout takes, from the density the desktop is set to.
#pragma once

// The density the layout is drawn for; a desktop at this many dots per inch
// has scale 1.
constexpr double layout_dpi = 96;

// The largest scale taken: a denser desktop gets this one.
constexpr double largest_scale = 4;

// Beyond this a desktop's setting is taken for nonsense, not for a dense
// screen: no desktop runs at ten times the usual density.
constexpr double absurd_scale = 10;

// The scale for a desktop at `dpi` dots per inch: dpi / 96, kept within 1 to
// 4 (a desktop below 96 dpi keeps 1); 1 for a setting that makes no sense
// (zero, negative, not a number, infinite or absurdly large).
double scale_for_dpi(double dpi);

// The same for a density given as text, as X's Xft.dpi resource gives it: a
// decimal number, blanks around it allowed; 1 for null, empty or any other
// text. The reading does not depend on the locale.
double scale_from_dpi(const char *text);
