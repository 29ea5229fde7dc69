// Start-up time and peak memory of datecolor next to a minimal Allegro
// program, run alternately in the current directory. Each is timed from just
// before it is started to its first presented frame (both print that moment
// from their flip hook and exit), and its peak resident memory is read from
// wait4. Font files named after the two programs are each put as
// DejaVuSans.ttf in a folder of their own and datecolor is timed starting
// there too, in the same rounds; of those it accepts, the slowest is set
// against DejaVu Sans. Prints key=value medians.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "flip_probe.h"

namespace {

struct run_result {
  double startup_ms;
  long peak_kib;
};

// Runs the program, in dir unless that is empty, until it has presented
// `flips` frames.
bool run_once(const char *program, const char *arg, const std::string &dir, int flips,
              run_result &out) {
  int fds[2];
  if (pipe(fds) != 0)
    return false;
  const int64_t started = monotonic_ns();
  const pid_t pid = fork();
  if (pid == 0) {
    // A font folder's program may refuse the font, as it should; its line
    // would only clutter the table.
    if (!dir.empty() && (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stderr)))
      _exit(127);
    dup2(fds[1], 1);
    close(fds[0]);
    setenv("BENCH_EXIT_AFTER_FLIPS", std::to_string(flips).c_str(), 1);
    execl(program, program, arg, static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    text.append(buf, n);
  close(fds[0]);
  int status;
  rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return false;
  const size_t at = text.find("first_flip_ns=");
  if (at == std::string::npos)
    return false;
  out.startup_ms = (std::atoll(text.c_str() + at + 14) - started) / 1e6;
  out.peak_kib = usage.ru_maxrss;
  return true;
}

// A folder of its own holding the font as DejaVuSans.ttf.
std::string font_folder(const char *font) {
  char pattern[] = "/tmp/datecolor-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  std::filesystem::copy_file(font, dir + "/DejaVuSans.ttf");
  return dir;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_bench DATECOLOR_PROBE MINIMAL [FONT...]\n");
    return 2;
  }
  const int rounds = std::getenv("BENCH_ROUNDS") ? std::atoi(std::getenv("BENCH_ROUNDS")) : 9;
  const std::string probe = std::filesystem::absolute(argv[1]);
  struct subject {
    std::string name;
    const char *path, *arg;
    int flips;
    std::string dir;
    std::vector<double> ms, kib;
    bool refused = false;
  };
  std::vector<subject> subjects = {{"datecolor", probe.c_str(), nullptr, 1, "", {}, {}},
                                   {"datecolor_steady", probe.c_str(), nullptr, 300, "", {}, {}},
                                   {"minimal", argv[2], nullptr, 1, "", {}, {}},
                                   {"minimal_drawn", argv[2], "--draw", 1, "", {}, {}}};
  constexpr int programs = 4;
  for (int i = 3; i < argc; ++i)
    subjects.push_back({std::filesystem::path(argv[i]).filename().string(),
                        probe.c_str(),
                        nullptr,
                        1,
                        font_folder(argv[i]),
                        {},
                        {}});
  const int count = static_cast<int>(subjects.size());
  std::vector<double> startup_ratio, peak_ratio, drawn_startup_ratio, drawn_peak_ratio;
  for (int r = 0; r < rounds; ++r) {
    // Alternate which goes first, so that neither always meets a cold cache.
    for (int k = 0; k < count; ++k) {
      subject &s = subjects[(r + k) % count];
      if (s.refused)
        continue;
      run_result res;
      if (!run_once(s.path, s.arg, s.dir, s.flips, res)) {
        // A font the program refuses ends it with status 1, as it should.
        if (!s.dir.empty()) {
          s.refused = true;
          continue;
        }
        std::fprintf(stderr, "startup_bench: %s failed\n", s.path);
        return 1;
      }
      s.ms.push_back(res.startup_ms);
      s.kib.push_back(res.peak_kib);
    }
    startup_ratio.push_back(subjects[0].ms.back() / subjects[2].ms.back());
    peak_ratio.push_back(subjects[1].kib.back() / subjects[2].kib.back());
    drawn_startup_ratio.push_back(subjects[0].ms.back() / subjects[3].ms.back());
    drawn_peak_ratio.push_back(subjects[1].kib.back() / subjects[3].kib.back());
  }
  for (int i = 0; i < programs; ++i) {
    const subject &s = subjects[i];
    std::printf("%s_startup_ms=%.1f\n%s_peak_kib=%.0f\n", s.name.c_str(), median(s.ms),
                s.name.c_str(), median(s.kib));
  }
  std::printf("startup_ratio=%.3f\npeak_ratio=%.3f\n", median(startup_ratio), median(peak_ratio));
  std::printf("drawn_startup_ratio=%.3f\ndrawn_peak_ratio=%.3f\n", median(drawn_startup_ratio),
              median(drawn_peak_ratio));

  // The slowest font that the program accepted, against DejaVu Sans.
  const subject *slowest = nullptr;
  for (int i = programs; i < count; ++i) {
    const subject &s = subjects[i];
    if (!s.refused && (!slowest || median(s.ms) > median(slowest->ms)))
      slowest = &s;
  }
  if (slowest)
    std::printf("slowest_font=%s\nslowest_font_startup_ms=%.1f\nslowest_font_peak_kib=%.0f\n"
                "slowest_font_ratio=%.3f\n",
                slowest->name.c_str(), median(slowest->ms), median(slowest->kib),
                median(slowest->ms) / median(subjects[0].ms));
  for (int i = programs; i < count; ++i)
    std::filesystem::remove_all(subjects[i].dir);
  return 0;
}
