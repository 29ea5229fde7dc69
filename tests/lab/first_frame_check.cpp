// Starts a command that opens datecolor's window (an installed launcher, say,
// or one run inside another system's root) on the test harness's X server,
// and checks what a user of it would first meet: the first frame equal pixel
// for pixel to the reference painter's frame for 1/1/00, and Escape ending it
// with status 0 and nothing on stderr.
//   first_frame_check SECONDS COMMAND [ARG...]
// SECONDS bounds the wait for the window. Prints one line a check and exits
// 0 when all hold, 1 when one does not, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "golden_frames.h"
#include "window_harness.h"

namespace {

// Prints a check's line and returns whether it held.
bool report(bool held, const std::string &what) {
  std::printf("%s  %s\n", held ? "ok    " : "FAILED", what.c_str());
  return held;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3 || std::atof(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: first_frame_check SECONDS COMMAND [ARG...]\n");
    return 2;
  }
  if (!harness::start_x()) {
    std::fprintf(stderr, "first_frame_check: cannot start Xvfb\n");
    return 1;
  }
  // The reference is drawn first, while no other window of its size is open.
  std::string error;
  const harness::image want = harness::reference_frame(1, 1, 0, error);
  if (!report(error.empty(), "the reference painter drew 1/1/00" + error))
    return 1;

  harness::launch_options options;
  options.executable = argv[2];
  options.args.assign(argv + 3, argv + argc);
  harness::program p = harness::launch(harness::make_workdir(), options);
  if (!report(harness::wait_window(p, std::atof(argv[1])), "the window showed a frame")) {
    harness::kill_program(p);
    std::printf("stderr: %s", harness::read_file(p.dir + "/stderr").c_str());
    return 1;
  }
  const harness::image got = golden::wait_frame(p, want);
  bool all = report(got == want, got == want ? "the first frame equals the reference frame"
                                             : golden::mismatch("first_frame", got, want));
  harness::key("Escape");
  const int status = harness::wait_exit(p);
  const std::string err = harness::read_file(p.dir + "/stderr");
  all &= report(status == 0, "Escape ended it with status " + std::to_string(status));
  all &= report(err.empty(), "nothing on stderr" + (err.empty() ? "" : ": " + err));
  return all ? 0 : 1;
}
