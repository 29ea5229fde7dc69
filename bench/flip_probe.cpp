#include "flip_probe.h"

#include <algorithm>
#include <allegro5/allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

int64_t flips_done;
int64_t flip_cpu_ns;

int64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int64_t thread_cpu_ns() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

extern "C" void __real_al_flip_display();

// With BENCH_FLIP_HZ set, waits for the next tick of a clock at that rate,
// as a flip does on a display that syncs to its refresh.
static void wait_for_refresh() {
  static const char *hz_text = std::getenv("BENCH_FLIP_HZ");
  static const int64_t period = hz_text ? 1000000000LL / std::atoll(hz_text) : 0;
  if (period <= 0)
    return;
  const int64_t next = (monotonic_ns() / period + 1) * period;
  const timespec at{static_cast<time_t>(next / 1000000000LL),
                    static_cast<long>(next % 1000000000LL)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// Times each flip, after the refresh wait if any. When BENCH_EXIT_AFTER_FLIPS is set, the process
// prints the moment its first flip was presented and exits after that many flips, so that start-up
// can be timed from outside without touching the program.
extern "C" void __wrap_al_flip_display() {
  static const char *exit_after = std::getenv("BENCH_EXIT_AFTER_FLIPS");
  wait_for_refresh();
  const int64_t cpu_before = thread_cpu_ns();
  __real_al_flip_display();
  flip_cpu_ns += thread_cpu_ns() - cpu_before;
  ++flips_done;
  if (!exit_after)
    return;
  if (flips_done == 1) {
    std::printf("first_flip_ns=%lld\n", static_cast<long long>(monotonic_ns()));
    std::fflush(stdout);
  }
  if (flips_done >= std::atoll(exit_after))
    std::exit(0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
