#include "wine_session.h"

#include <algorithm>
#include <cstdio>

namespace wine {

namespace {

// Wine's DLL overrides for every program: no Mono or Gecko prompt, no menu
// entries copied to the host's desktop.
const std::string session_overrides = "mscoree,mshtml=;winemenubuilder.exe=d";

// The environment for Wine in the prefix, with Wine's debug output as
// WINEDEBUG says.
std::vector<std::string> env_with(const std::string &prefix, const std::string &debug) {
  return {"WINEPREFIX=" + prefix, "WINEDEBUG=" + debug, "WINEDLLOVERRIDES=" + session_overrides};
}

} // namespace

// The programs say nothing of Wine's own.
std::vector<std::string> env(const std::string &prefix) { return env_with(prefix, "-all"); }

std::string dll_overrides(const std::vector<std::string> &dlls, const std::string &order) {
  std::string names;
  for (const std::string &dll : dlls) {
    const size_t dot = dll.rfind('.');
    names += (names.empty() ? "" : ",") + dll.substr(0, dot);
  }
  return "WINEDLLOVERRIDES=" + session_overrides + ";" + names + "=" + order;
}

namespace {

// Where exit_status.exe writes the status, beside the program's stdout and
// stderr files.
std::string status_file(const std::string &dir) { return dir + "/exit-status"; }

} // namespace

harness::launch_options program(const std::string &exe, const std::string &prefix,
                                const std::vector<std::string> &args) {
  harness::launch_options options;
  options.executable = "wine";
  options.args = {exe};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env = env(prefix);
  options.window_name = window_title;
  options.place = false;
  return options;
}

result run(const std::vector<std::string> &argv, const std::vector<std::string> &env,
           double seconds, const std::string &dir) {
  harness::launch_options options;
  options.executable = argv.at(0);
  options.args.assign(argv.begin() + 1, argv.end());
  options.env = env;
  harness::program p = harness::launch(dir.empty() ? harness::make_workdir() : dir, options);
  const int status = harness::wait_exit(p, seconds);
  return {status, harness::read_file(p.dir + "/stdout"), harness::read_file(p.dir + "/stderr")};
}

harness::program launch(const std::string &dir, harness::launch_options options) {
  // A path is given in Windows' terms; a bare name (start) is looked up.
  std::string &exe = options.args.at(0);
  if (exe.find('/') != std::string::npos)
    exe = windows_path(exe);
  options.args.insert(options.args.begin(), {EXIT_STATUS_EXE, windows_path(status_file(dir))});
  return harness::launch(dir, options);
}

int wait_exit(harness::program &p, double seconds) {
  const int unix_status = harness::wait_exit(p, seconds);
  const std::string status = harness::read_file(status_file(p.dir));
  return status.empty() ? unix_status : std::stoi(status);
}

namespace {

// What a session step that failed did, for the test's message: the command,
// its status and its standard error.
std::string step_failure(const std::vector<std::string> &argv, const result &r) {
  std::string command;
  for (const std::string &word : argv)
    command += (command.empty() ? "" : " ") + word;
  return command + " ended with status " + std::to_string(r.status) + ": " + r.err;
}

// Runs a step of the session's start; returns "" or what failed. Wine's
// error messages are kept, since they are all that says why a step failed
// (a desktop process that cannot reach the X server, say), and the
// services the step starts write them to its own log.
std::string session_step(const std::vector<std::string> &argv, const std::string &prefix,
                         double seconds) {
  const result r = run(argv, env_with(prefix, "-all,err+all"), seconds);
  return r.status == 0 ? "" : step_failure(argv, r);
}

// Ends a wineserver still holding the prefix and waits until it has let go
// of its lock. wineserver -k gives up waiting after ten seconds and sends
// SIGKILL without waiting again, and a Wine process still starting when the
// server went starts a new one: either way a server can outlive end(), and
// wineserver -p then exits with 2, "a server is running".
std::string end_server(const std::string &prefix) {
  run({"wineserver", "-k"}, env(prefix), 30);
  return session_step({"wineserver", "-w"}, prefix, 30);
}

// Opens a window, which starts the desktop process with the rest. On a
// loaded machine the first start has now and then ended with status 1 and
// nothing said, so a failed start is told on stderr and tried once more.
std::string start_desktop(const std::string &prefix) {
  const std::vector<std::string> argv = {"wine", "rundll32.exe", "user32.dll,GetDesktopWindow"};
  const std::string failure = session_step(argv, prefix, start_limit);
  if (failure.empty())
    return "";
  std::fprintf(stderr, "wine session: %s; trying once more\n", failure.c_str());
  const std::string again = session_step(argv, prefix, start_limit);
  return again.empty() ? "" : failure + "; then " + again;
}

} // namespace

std::string start_session(const std::string &prefix, int dpi) {
  // A persistent server keeps the services up between the programs a test
  // runs one after another; rundll32 opens a window, which starts the
  // desktop process with the rest.
  std::string failure = end_server(prefix);
  if (failure.empty())
    failure = session_step({"wineserver", "-p"}, prefix, 30);
  if (failure.empty() && dpi != 0 && !set_desktop_dpi(prefix, dpi))
    failure = "cannot set the desktop to " + std::to_string(dpi) + " dpi";
  if (failure.empty())
    failure = start_desktop(prefix);
  return failure;
}

void end(const std::string &prefix) { end_server(prefix); }

namespace {

// Where Windows, and Wine, keep the desktop's density.
const std::string desktop_key = "HKCU\\Control Panel\\Desktop";

} // namespace

bool set_desktop_dpi(const std::string &prefix, int dpi) {
  return run({"wine", "reg", "add", desktop_key, "/v", "LogPixels", "/t", "REG_DWORD", "/d",
              std::to_string(dpi), "/f"},
             env(prefix), start_limit)
             .status == 0;
}

bool clear_desktop_dpi(const std::string &prefix) {
  return run({"wine", "reg", "delete", desktop_key, "/v", "LogPixels", "/f"}, env(prefix),
             start_limit)
             .status == 0;
}

bool make_prefix(const std::string &prefix) {
  return run({MAKE_WINE_PREFIX, prefix}, {}, 300).status == 0;
}

std::string windows_path(const std::string &unix_path) {
  std::string path = "Z:" + unix_path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

} // namespace wine
