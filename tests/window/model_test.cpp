// A seeded random stream of presses and releases sent to the real program,
// checked against a small model of the stepping rule. Set
// DATECOLOR_MODEL_SEED to replay another stream.
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "window_fixture.h"

using harness::program;

namespace {

// One gesture: press an X button at one point, release it at another, in
// window coordinates (outside the window too).
struct gesture {
  int press_x, press_y, release_x, release_y, button;
};

std::string describe(const gesture &g) {
  std::ostringstream os;
  os << "button " << g.button << " press (" << g.press_x << "," << g.press_y << ") release ("
     << g.release_x << "," << g.release_y << ")";
  return os.str();
}

// The model: three values with their ranges and boxes, stepped by releases
// delivered to the window.
struct model_field {
  int lo, hi, top;
};
const model_field model_fields[] = {{1, 12, 68}, {1, 31, 136}, {0, 99, 204}};

struct model {
  int value[3] = {1, 1, 0};

  void apply(const gesture &g) {
    // A press inside the window grabs the pointer, so its release reaches
    // the window wherever it happens. A press outside grabs nothing (no other
    // client listens on this server), so its release reaches the window only
    // if it happens over it.
    auto inside = [](int x, int y) {
      return x >= 0 && x < harness::width && y >= 0 && y < harness::height;
    };
    const bool delivered = inside(g.press_x, g.press_y) || inside(g.release_x, g.release_y);
    const int step = g.button == harness::x_left ? -1 : g.button == harness::x_right ? 1 : 0;
    if (!delivered || step == 0 || g.release_x < 120 || g.release_x > 180)
      return;
    for (int i = 0; i < 3; ++i) {
      const model_field &f = model_fields[i];
      if (g.release_y < f.top || g.release_y > f.top + 30)
        continue;
      int &v = value[i];
      v += step;
      if (v < f.lo)
        v = f.hi;
      if (v > f.hi)
        v = f.lo;
      return;
    }
  }
};

// Random points of interest: inside boxes, on and just beyond their edges,
// in the gaps and on the labels, caption and swatch, and outside the window
// (the screen leaves 80 pixels around it).
struct point {
  int x, y;
};

point random_point(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int top = model_fields[pick(0, 2)].top;
  switch (pick(0, 6)) {
  case 0:
  case 1:
    return {pick(120, 180), pick(top, top + 30)}; // inside a box
  case 2:
    return pick(0, 1) ? point{pick(0, 1) ? 120 : 180, pick(top, top + 30)}
                      : point{pick(120, 180), pick(0, 1) ? top : top + 30}; // on an edge
  case 3:
    return pick(0, 1) ? point{pick(0, 1) ? 119 : 181, pick(top, top + 30)}
                      : point{pick(120, 180), pick(0, 1) ? top - 1 : top + 31}; // just beyond
  case 4:
    return {pick(0, harness::width - 1), pick(0, harness::height - 1)}; // anywhere inside
  default:
    // Outside the window, on any side.
    return pick(0, 1)
               ? point{pick(0, 1) ? pick(-80, -1) : pick(harness::width, 559), pick(-80, 399)}
               : point{pick(-80, 559), pick(0, 1) ? pick(-80, -1) : pick(harness::height, 399)};
  }
}

std::vector<gesture> random_gestures(unsigned seed, int count) {
  std::mt19937 rng(seed);
  // Mostly left and right; also the middle button, the wheel and extra buttons.
  const int buttons[] = {harness::x_left,
                         harness::x_left,
                         harness::x_left,
                         harness::x_right,
                         harness::x_right,
                         harness::x_right,
                         harness::x_middle,
                         4,
                         5,
                         8,
                         9};
  std::vector<gesture> out;
  for (int i = 0; i < count; ++i) {
    const point press = random_point(rng);
    // Usually released where pressed; sometimes dragged somewhere else.
    const point rel = std::uniform_int_distribution<int>(0, 3)(rng) ? press : random_point(rng);
    const int button =
        buttons[std::uniform_int_distribution<size_t>(0, std::size(buttons) - 1)(rng)];
    out.push_back({press.x, press.y, rel.x, rel.y, button});
  }
  return out;
}

class ModelTest : public WindowTest {
protected:
  // The value box images for 0..99, read off the year box while stepping it
  // through its range; each is checked against the swatch's blue first.
  void read_value_images() {
    ASSERT_NO_FATAL_FAILURE(start());
    for (int v = 0; v < 100; ++v) {
      ASSERT_EQ(wait_date(1, 1, v), expected::swatch(1, 1, v));
      value_images.push_back(box_image(2));
      harness::click(p, 150, 220, harness::x_right);
    }
    harness::kill_program(p);
  }

  // A value box; images compare by size and pixels, not position.
  harness::image box_image(int field) {
    const expected::rect &b = expected::boxes[field];
    return harness::grab(p, b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1);
  }

  std::vector<harness::image> value_images;
};

TEST_F(ModelTest, RandomGesturesMatchTheModel) {
  const char *seed_text = std::getenv("DATECOLOR_MODEL_SEED");
  const unsigned seed = seed_text ? std::strtoul(seed_text, nullptr, 10) : 20261215u;
  const std::vector<gesture> gestures = random_gestures(seed, 400);
  ASSERT_NO_FATAL_FAILURE(read_value_images());

  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(wait_date(1, 1, 0), expected::swatch(1, 1, 0));
  model m;
  auto failing_prefix = [&](size_t n) {
    std::ostringstream os;
    os << "seed " << seed << "; shortest failing prefix found: the first " << n
       << " gestures, ending with:\n";
    for (size_t i = n > 8 ? n - 8 : 0; i < n; ++i)
      os << "  #" << i + 1 << " " << describe(gestures[i]) << "\n";
    return os.str();
  };

  for (size_t i = 0; i < gestures.size(); ++i) {
    const gesture &g = gestures[i];
    harness::move(p, g.press_x, g.press_y);
    harness::press(g.button);
    harness::move(p, g.release_x, g.release_y);
    harness::release(g.button);
    const model before = m;
    m.apply(g);
    // Each change is awaited; since events are taken in order, seeing it
    // also confirms every gesture before it.
    if (std::equal(m.value, m.value + 3, before.value))
      continue;
    ASSERT_EQ(wait_date(m.value[0], m.value[1], m.value[2]),
              expected::swatch(m.value[0], m.value[1], m.value[2]))
        << "want " << m.value[0] << "/" << m.value[1] << "/" << m.value[2] << "\n"
        << failing_prefix(i + 1);
  }
  // A last mark confirms the trailing gestures that changed nothing.
  harness::click(p, 150, 80, harness::x_right);
  m.apply({150, 80, 150, 80, harness::x_right});
  ASSERT_EQ(wait_date(m.value[0], m.value[1], m.value[2]),
            expected::swatch(m.value[0], m.value[1], m.value[2]))
      << failing_prefix(gestures.size());

  for (int field = 0; field < 3; ++field)
    EXPECT_TRUE(box_image(field) == value_images[m.value[field]])
        << "field " << field << " does not show " << m.value[field] << "\n"
        << failing_prefix(gestures.size());
}

} // namespace
