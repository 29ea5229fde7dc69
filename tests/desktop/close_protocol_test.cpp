// Closing the program through a window manager that learns the window's
// WM_PROTOCOLS late, as fluxbox can: the manager must find WM_DELETE_WINDOW
// announced and ask the program to close, rather than kill its connection.
//
// fluxbox reads WM_PROTOCOLS when it takes a window on, at its MapRequest,
// and watches the window's properties only once it has mapped it. Allegro
// writes WM_PROTOCOLS just after asking for the map, so that write can land
// in between, where fluxbox neither reads nor watches; fluxbox then kills
// the program when asked to close it. The manager here loses that write
// every time: it holds the map until the program's own write has landed,
// takes no notice of what the window announced before it was mapped, and
// counts only the changes that the server orders after the map.
#include <gtest/gtest.h>
#include <ostream>
#include <string>

#include "desktop_session.h"
#include "expected_frame.h"
#include "window_harness.h"

namespace {

// How long the manager waits for the program's own announcement before it
// maps the window anyway, and how long the test waits for a drawn window
// and for the manager to act on the close.
constexpr double announce_limit = 10;
constexpr double window_limit = 20;
constexpr double close_limit = 10;

// What the manager did when asked to close the window.
enum class closing { not_asked, asked_to_close, killed_client };

// How test failures print what the manager did.
void PrintTo(closing c, std::ostream *os) {
  *os << (c == closing::asked_to_close  ? "asked it to close"
          : c == closing::killed_client ? "killed its client"
                                        : "not asked");
}

// The manager's connection and what it knows of the program's window.
struct late_manager {
  Display *x = nullptr;
  Window client = 0;
  // The window's MapNotify has come: changes count from here on.
  bool watching = false;
  // WM_DELETE_WINDOW was named before the map, where the manager does not
  // look, and named again in a change it saw while watching.
  bool announced_unseen = false;
  bool announced = false;
  closing close = closing::not_asked;
};

// Whether the window's WM_PROTOCOLS names WM_DELETE_WINDOW.
bool names_delete_window(Display *x, Window w) {
  const Atom delete_window = XInternAtom(x, "WM_DELETE_WINDOW", False);
  Atom *protocols = nullptr;
  int count = 0;
  bool named = false;
  if (XGetWMProtocols(x, w, &protocols, &count)) {
    for (int i = 0; i < count; ++i)
      named = named || protocols[i] == delete_window;
    XFree(protocols);
  }
  return named;
}

// Takes the program's window on: watches its properties, so that the server
// orders every later change against the map, waits for the program's own
// WM_PROTOCOLS write, and only then maps the window.
void take_on(late_manager &m, Window w) {
  m.client = w;
  XSelectInput(m.x, w, PropertyChangeMask);
  m.announced_unseen =
      desktop::wait_for([&] { return names_delete_window(m.x, w); }, announce_limit);
  XMapWindow(m.x, w);
  XSync(m.x, False);
}

// Closes the window as fluxbox does: by the ICCCM message if the manager
// knows the window takes it, and otherwise by killing the window's client.
void close_client(late_manager &m) {
  if (m.announced) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = m.client;
    ev.xclient.message_type = XInternAtom(m.x, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(m.x, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(m.x, m.client, False, NoEventMask, &ev);
    m.close = closing::asked_to_close;
  } else {
    XKillClient(m.x, m.client);
    m.close = closing::killed_client;
  }
  XSync(m.x, False);
}

// Acts on one event the manager received.
void handle(late_manager &m, const XEvent &e) {
  switch (e.type) {
  case MapRequest:
    if (!m.client)
      take_on(m, e.xmaprequest.window);
    else
      XMapWindow(m.x, e.xmaprequest.window);
    break;
  case MapNotify:
    m.watching = m.watching || e.xmap.window == m.client;
    break;
  case PropertyNotify:
    if (m.watching && e.xproperty.window == m.client &&
        e.xproperty.atom == XInternAtom(m.x, "WM_PROTOCOLS", False))
      m.announced = m.announced || names_delete_window(m.x, m.client);
    break;
  case ClientMessage:
    if (e.xclient.window == m.client &&
        e.xclient.message_type == XInternAtom(m.x, "_NET_CLOSE_WINDOW", False))
      close_client(m);
    break;
  case ConfigureRequest: {
    XWindowChanges changes{};
    changes.x = e.xconfigurerequest.x;
    changes.y = e.xconfigurerequest.y;
    changes.width = e.xconfigurerequest.width;
    changes.height = e.xconfigurerequest.height;
    XConfigureWindow(m.x, e.xconfigurerequest.window,
                     e.xconfigurerequest.value_mask & (CWX | CWY | CWWidth | CWHeight), &changes);
    break;
  }
  }
}

// Handles the events the manager has received so far.
void serve(late_manager &m) {
  harness::watch("the test's window manager handling its events", [&] {
    while (XPending(m.x)) {
      XEvent e;
      XNextEvent(m.x, &e);
      handle(m, e);
    }
  });
}

// The program on the test's Xvfb under the late-watching manager.
class LateWatchingManagerTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(harness::start_x()) << "cannot start Xvfb";
    harness::watch("XOpenDisplay and XSelectInput for the test's window manager", [&] {
      m.x = XOpenDisplay(harness::display_name().c_str());
      if (!m.x)
        return;
      XSelectInput(m.x, DefaultRootWindow(m.x), SubstructureRedirectMask | SubstructureNotifyMask);
      XSync(m.x, False);
    });
    ASSERT_NE(m.x, nullptr) << "the manager cannot connect";
  }
  // The manager's connection is closed before its server goes.
  void TearDown() override {
    if (m.x)
      harness::watch("XCloseDisplay for the test's window manager", [&] { XCloseDisplay(m.x); });
    harness::stop_x();
  }

  late_manager m;
};

TEST_F(LateWatchingManagerTest, CloseAsksTheProgramToCloseAndItEndsWithStatusZero) {
  harness::program p = harness::launch(harness::make_workdir());
  Display *x = harness::connection();
  // The swatch is never black, so a non-black pixel there is a drawn frame.
  auto drawn = [&] {
    const harness::rgb c = desktop::pixel(x, m.client, expected::swatch_x, expected::swatch_y);
    return c.r > 0 || c.g > 0 || c.b > 0;
  };
  ASSERT_TRUE(desktop::wait_for(
      [&] {
        serve(m);
        return m.watching && desktop::viewable(x, m.client) && drawn();
      },
      window_limit))
      << "no drawn window under the manager; stderr: " << harness::read_file(p.dir + "/stderr");
  EXPECT_TRUE(m.announced_unseen)
      << "the program announced no WM_DELETE_WINDOW before it was mapped, so the manager's "
         "blind moment caught nothing";

  desktop::close_window(x, m.client);
  ASSERT_TRUE(desktop::wait_for(
      [&] {
        serve(m);
        return m.close != closing::not_asked;
      },
      close_limit))
      << "the manager was not asked to close the window";
  EXPECT_EQ(m.close, closing::asked_to_close)
      << "the manager killed the program: once it watched the window, it saw no WM_PROTOCOLS "
         "naming WM_DELETE_WINDOW";
  EXPECT_EQ(harness::wait_exit(p), 0);
  EXPECT_EQ(harness::read_file(p.dir + "/stderr"), "");
  EXPECT_EQ(harness::read_file(p.dir + "/stdout"), "");
}

} // namespace
