// Preloaded into Wine by the Windows tests: every process takes three
// seconds to finish its Unix exit, as datecolor.exe's OpenGL teardown can on
// a loaded machine, longer than Wine's server waits before it kills it.
#include <chrono>
#include <thread>

namespace {

struct slow_exit {
  ~slow_exit() { std::this_thread::sleep_for(std::chrono::seconds(3)); }
} at_exit;

} // namespace
