#include "flip_probe.h"

#include <allegro5/allegro.h>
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

// Times each flip. When BENCH_EXIT_AFTER_FLIPS is set, the process prints the
// moment its first flip was presented and exits after that many flips, so
// that start-up can be timed from outside without touching the program.
extern "C" void __wrap_al_flip_display() {
  static const char *exit_after = std::getenv("BENCH_EXIT_AFTER_FLIPS");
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
