// Running the Windows build under Wine for the tests: the environment that
// keeps Wine quiet and to itself, commands run under the harness's watch,
// and Windows' names for this machine's paths.
#pragma once

#include <string>
#include <vector>

#include "window_harness.h"

namespace wine {

// The title Allegro gives the window on Windows: the program's file name.
inline const std::string window_title = "datecolor.exe";

// Wine's start-up, a first frame included, is slower than a native one.
constexpr double start_limit = 60;

// The environment for Wine in the prefix: quiet, no Mono or Gecko prompt,
// no menu entries copied to the host's desktop.
std::vector<std::string> env(const std::string &prefix);

// The entry of that environment that sets Wine's DLL overrides, with the
// load order (such as "n,b", native first) for the DLLs named ("winmm.dll")
// added to them.
std::string dll_overrides(const std::vector<std::string> &dlls, const std::string &order);

// The options that start a Windows program under Wine in the prefix, its
// window found by the program's title.
harness::launch_options program(const std::string &exe, const std::string &prefix,
                                const std::vector<std::string> &args = {});

// Starts the program as harness::launch does, through exit_status.exe,
// which keeps its exit status in dir for wait_exit.
harness::program launch(const std::string &dir, harness::launch_options options);

// Waits for a program started with launch() to end, killing it on time-out,
// and returns its exit status as Windows reports it, or -1 if it did not
// end. Wine's own status can be lost: its server kills a process still
// finishing its Unix exit a second after its Windows side ended.
int wait_exit(harness::program &p, double seconds = start_limit);

// What a command did: its exit status (-1 if it had to be killed) and its
// stdout and stderr.
struct result {
  int status;
  std::string out, err;
};

// Runs a command in a fresh working directory (or in dir) and waits for it
// under the harness's watch, for at most the time given.
result run(const std::vector<std::string> &argv, const std::vector<std::string> &env,
           double seconds, const std::string &dir = "");

// Starts the prefix's Wine session on the test's X server before any
// program of the test: a wineserver that stays until end(), Wine's services
// and its desktop process. Those inherit the standard error of the program
// that starts the session, and they write there what they meet, such as the
// fault that Wine 8's device host (winedevice.exe, in ntoskrnl.exe's
// IoCreateDevice) hits at times while it starts; started here, they write
// to a log of their own, and a program's stderr holds only its own lines.
// A dpi other than 0 sets the desktop's density (set_desktop_dpi) before
// the desktop process starts: Wine 10 takes the density the desktop started
// with. A server left running from before is ended first. Returns "", or
// the step that failed with its status and standard error.
std::string start_session(const std::string &prefix, int dpi = 0);

// Ends every Wine process of the prefix, its wineserver included, and waits
// until the server has gone, so that the next test's programs start afresh
// on their own X server.
void end(const std::string &prefix);

// Sets the density of the prefix's desktop in dots per inch, where winecfg
// sets it (LogPixels under HKCU\Control Panel\Desktop); programs started
// afterwards take it. Returns whether it could.
bool set_desktop_dpi(const std::string &prefix, int dpi);

// Takes that setting out again, leaving the desktop at the prefix's own
// density, 96 dpi. Returns whether it could.
bool clear_desktop_dpi(const std::string &prefix);

// Makes a new prefix (wineboot, some ten seconds); returns whether it could.
bool make_prefix(const std::string &prefix);

// Windows' name for a path of this machine, through Wine's Z: drive.
std::string windows_path(const std::string &unix_path);

} // namespace wine
