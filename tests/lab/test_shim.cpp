// Preloaded into the real program by the window tests (LD_PRELOAD) to watch
// and pace it from inside. Each feature is on when its variable is set:
//   TEST_SHIM_FLIP_HZ=N        al_flip_display waits for the next tick of a
//                              1/N s clock before flipping, as a display that
//                              flips on its refresh does;
//   TEST_SHIM_FLIP_COUNTER=F   F holds a native long counting finished flips;
//   TEST_SHIM_CALL_LOG=F       F gets one line per call the program itself
//                              makes to al_destroy_font, al_destroy_display or
//                              al_destroy_event_queue, in order.
#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr long nanoseconds_per_second = 1000000000L;

long flip_period_ns; // 0: flips are not paced
long *flip_counter;  // null: flips are not counted
int call_log = -1;   // -1: calls are not logged
// The main executable's loaded segments, [start, end). Plain arrays, so that
// they are set before any constructor runs and outlive every destructor.
constexpr int max_segments = 16;
uintptr_t segment_start[max_segments], segment_end[max_segments];
int segment_count;

// Records where the main executable's loaded segments lie; the first object
// dl_iterate_phdr reports is the main executable.
int note_program_segments(dl_phdr_info *info, size_t, void *) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD && segment_count < max_segments) {
      segment_start[segment_count] = info->dlpi_addr + ph.p_vaddr;
      segment_end[segment_count] = info->dlpi_addr + ph.p_vaddr + ph.p_memsz;
      ++segment_count;
    }
  }
  return 1;
}

// Maps the counter file, creating it if needed, and returns its long.
long *map_counter(const char *path) {
  const int fd = open(path, O_RDWR | O_CREAT, 0644);
  if (fd < 0)
    return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 ||
      (st.st_size < static_cast<off_t>(sizeof(long)) && ftruncate(fd, sizeof(long)) != 0)) {
    close(fd);
    return nullptr;
  }
  void *mapped = mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return mapped == MAP_FAILED ? nullptr : static_cast<long *>(mapped);
}

// Reads the variables once, as the library loads.
__attribute__((constructor)) void set_up() {
  if (const char *hz = std::getenv("TEST_SHIM_FLIP_HZ"); hz && std::atol(hz) > 0)
    flip_period_ns = nanoseconds_per_second / std::atol(hz);
  if (const char *path = std::getenv("TEST_SHIM_FLIP_COUNTER"))
    flip_counter = map_counter(path);
  if (const char *path = std::getenv("TEST_SHIM_CALL_LOG"))
    call_log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_TRUNC, 0644);
  dl_iterate_phdr(note_program_segments, nullptr);
}

// Whether a return address lies in the main executable rather than a library.
bool called_by_program(void *return_address) {
  const auto a = reinterpret_cast<uintptr_t>(return_address);
  for (int i = 0; i < segment_count; ++i)
    if (a >= segment_start[i] && a < segment_end[i])
      return true;
  return false;
}

// Appends the call's name to the log when the program itself made it.
void log_call(const char *name, void *return_address) {
  if (call_log < 0 || !called_by_program(return_address))
    return;
  char line[64];
  const size_t n = std::strlen(name);
  std::memcpy(line, name, n);
  line[n] = '\n';
  // A failed write leaves the log short, which the test reading it reports.
  [[maybe_unused]] const ssize_t written = write(call_log, line, n + 1);
}

// Sleeps until the next whole tick of the flip clock.
void wait_for_tick() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long now_ns =
      now.tv_sec * static_cast<long long>(nanoseconds_per_second) + now.tv_nsec;
  const long long next = (now_ns / flip_period_ns + 1) * flip_period_ns;
  const timespec at{static_cast<time_t>(next / nanoseconds_per_second),
                    static_cast<long>(next % nanoseconds_per_second)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
  }
}

// The library's own definition of a function this file replaces.
template <typename F> F real(const char *name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

void al_flip_display(void) {
  static const auto flip = real<void (*)(void)>("al_flip_display");
  if (flip_period_ns > 0)
    wait_for_tick();
  flip();
  if (flip_counter)
    __atomic_add_fetch(flip_counter, 1, __ATOMIC_SEQ_CST);
}

void al_destroy_font(ALLEGRO_FONT *f) {
  static const auto destroy = real<void (*)(ALLEGRO_FONT *)>("al_destroy_font");
  log_call("al_destroy_font", __builtin_return_address(0));
  destroy(f);
}

void al_destroy_display(ALLEGRO_DISPLAY *d) {
  static const auto destroy = real<void (*)(ALLEGRO_DISPLAY *)>("al_destroy_display");
  log_call("al_destroy_display", __builtin_return_address(0));
  destroy(d);
}

void al_destroy_event_queue(ALLEGRO_EVENT_QUEUE *q) {
  static const auto destroy = real<void (*)(ALLEGRO_EVENT_QUEUE *)>("al_destroy_event_queue");
  log_call("al_destroy_event_queue", __builtin_return_address(0));
  destroy(q);
}

} // extern "C"
