// A step of a script fails when any command inside it fails, even where
// bash switches set -e off (the condition of if, !, || or &&): the step
// runner (scripts/lib/run-step.sh) on its own, the step of each by-hand Debian
// check, and the vendored library build (scripts/lib/vendor-libs.sh) with a fake
// recipe in a scratch cache. A signal to a script during a step ends the
// step's every process before the script's cleanup runs, and leaves the
// library build's lock free. And a package build's log shows whether its
// tests ran (tests/packaging/check_build_tests.sh), on logs made like one.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "shell_command.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

// Runs a bash script written to dir/NAME from dir, with the tree's top as
// its first argument.
shell::result run_bash(const fs::path &dir, const std::string &name, const std::string &text) {
  std::ofstream(dir / name) << text;
  return shell::run("cd " + shell::quoted(dir.string()) + " && bash " + name + " " +
                    shell::quoted(SOURCE_DIR));
}

// The start of every script here: the tree's top and the step runner.
constexpr const char *prelude = "set -euo pipefail\n"
                                "here=$1\n"
                                ". \"$here/scripts/lib/run-step.sh\"\n";

struct step_case {
  const char *name;
  const char *body; // the step function's body
  int status;       // step_rc
  const char *said; // what the step's output ends with, the command that failed
};

void PrintTo(const step_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const step_case step_cases[] = {
  // name                     body                                                           status  said
  { "AllPass",                "echo one\necho two",                                          0,      "two\n" },
  { "FailsInTheMiddle",       "echo one\nls /nonexistent-datecolor\necho two",               2,      "status 2 from ls /nonexistent-datecolor (script.sh line 6, in the_step)\n" },
  { "FailsInAFunction",       "inner() { false; echo inner went on; }\ninner\necho two",     1,      "status 1 from false (script.sh line 5, in inner)\n" },
  { "FailsInASubshell",       "(cd / && ls /nonexistent-datecolor; true)\necho two",         2,      "status 2 from ( cd / && ls /nonexistent-datecolor; true ) (script.sh line 5, in the_step)\n" },
  // bash names a pipeline by its last command.
  { "FailsInAPipeline",       "echo one | grep -q two | cat\necho two",                      1,      "status 1 from cat (script.sh line 5, in the_step)\n" },
  // Its own last command failing needs no line of the runner's.
  { "LastCommandFails",       "echo one\nreturn 3",                                          3,      "one\n" },
};
// clang-format on

class RunStepTest : public testing::TestWithParam<step_case> {};

TEST_P(RunStepTest, FailsWhenAnyCommandInItFails) {
  const step_case &c = GetParam();
  shell::scratch tmp;
  const shell::result r =
      run_bash(tmp.path, "script.sh",
               std::string(prelude) + "the_step() {\n" + c.body + "\n}\n" +
                   "run_step the_step >log 2>&1\necho \"step_rc=$step_rc\"\ncat log\n");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.rfind("step_rc=" + std::to_string(c.status) + "\n", 0), 0u) << r.output;
  const std::string said = c.said;
  EXPECT_TRUE(r.output.size() >= said.size() &&
              r.output.compare(r.output.size() - said.size(), said.size(), said) == 0)
      << r.output;
  EXPECT_EQ(r.output.find("went on"), std::string::npos) << r.output;
  if (c.status != 0) {
    EXPECT_EQ(r.output.find("two\n"), std::string::npos) << r.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, RunStepTest, testing::ValuesIn(step_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Where set -e is off, the runner could not make it hold in the step: it
// refuses to run there, and the script ends.
struct context_case {
  const char *name;
  const char *call;
};

void PrintTo(const context_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const context_case context_cases[] = {
  { "If",               "if run_step the_step; then :; fi" },
  { "Not",              "! run_step the_step" },
  { "Or",               "run_step the_step || true" },
  { "And",              "run_step the_step && true" },
  { "FunctionInAnOr",   "caller() { run_step the_step; }\ncaller || true" },
};
// clang-format on

class ConditionTest : public testing::TestWithParam<context_case> {};

TEST_P(ConditionTest, RefusesToRunAStep) {
  shell::scratch tmp;
  const shell::result r =
      run_bash(tmp.path, "script.sh",
               std::string(prelude) + "the_step() { false; echo the step went on; }\n" +
                   GetParam().call + "\necho the script went on\n");
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("script: run_step the_step was called where set -e is off"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("went on"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Conditions, ConditionTest, testing::ValuesIn(context_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The step function of each by-hand Debian check, taken from its script, on
// a step whose last command passes.
struct check_case {
  const char *name;
  const char *script;  // the check, under the tree's top
  const char *globals; // what its step function reads and writes
  const char *report;  // prints what the step left
  const char *body;    // the step's commands
  const char *shown;   // what the check shows of the step
  const char *left;    // what report prints
};

void PrintTo(const check_case &c, std::ostream *os) { *os << c.name; }

constexpr const char *debian13_globals = "log=$(dirname \"$0\"); status=0; timings=()";
constexpr const char *debian13_report = "printf '%s\\n' \"${timings[@]}\"; echo \"status=$status\"";
constexpr const char *archive_globals =
    "log=$(dirname \"$0\"); work=$log; me=check; status=0; passed=0; failed=0";
constexpr const char *archive_report = "echo \"status=$status passed=$passed failed=$failed\"";
constexpr const char *mount_fails = "echo mounting\nls /nonexistent-datecolor/proc\necho mounted";

// clang-format off
const check_case check_cases[] = {
  // name                script                                    globals           report           body                  shown                                   left
  { "Debian13Fails",     "scripts/checks/check-debian13.sh",       debian13_globals, debian13_report, mount_fails,          "  | check: status 2 from ls",          "FAILED (2)\nstatus=1\n" },
  { "Debian13Passes",    "scripts/checks/check-debian13.sh",       debian13_globals, debian13_report, "echo one\necho two", "check-debian13: prepare-root (log: ", "passed\nstatus=0\n" },
  { "ChecksLibFails",    "scripts/lib/check-steps.sh",             archive_globals,  archive_report,  mount_fails,          "  | check: status 2 from ls",          "status=1 passed=0 failed=1\n" },
  { "ChecksLibPasses",   "scripts/lib/check-steps.sh",             archive_globals,  archive_report,  "echo one\necho two", "s  passed\n",                          "status=0 passed=1 failed=0\n" },
};
// clang-format on

class CheckStepTest : public testing::TestWithParam<check_case> {};

TEST_P(CheckStepTest, ReportsTheStepFailedWhenACommandInItFailed) {
  const check_case &c = GetParam();
  shell::scratch tmp;
  // The script is named check.sh, as its messages then name it.
  const shell::result r = run_bash(tmp.path, "check.sh",
                                   std::string(prelude) + c.globals + "\n" +
                                       "eval \"$(sed -n '/^step() {/,/^}/p' \"$here/" + c.script +
                                       "\")\"\n" + "prepare_root() {\n" + c.body + "\n}\n" +
                                       "step prepare-root prepare_root\n" + c.report + "\n");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(c.shown), std::string::npos) << r.output;
  const std::string left = c.left;
  EXPECT_TRUE(r.output.size() >= left.size() &&
              r.output.compare(r.output.size() - left.size(), left.size(), left) == 0)
      << r.output;
}

INSTANTIATE_TEST_SUITE_P(Checks, CheckStepTest, testing::ValuesIn(check_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The vendored library build with a fake library and recipe: unpack,
// patch, configure, build, install, as the Windows and fuzzer recipes do.
constexpr const char *fake_build = R"sh(#!/usr/bin/env bash
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
say() { echo "build-fake: $*"; }
die() {
  echo "build-fake: $*" >&2
  exit 1
}
. "$here/scripts/lib/vendor-libs.sh"
build_deps() {
  local prefix=$1 work=$2
  mkdir -p "$work/fake-1.0"
  printf 'one\ntwo\nthree\n' >"$work/fake-1.0/fake.c"
  apply_patches "$work/fake-1.0" fake
  $CONFIGURE >"$work/fake.log" 2>&1
  $BUILD >>"$work/fake.log" 2>&1
  mkdir -p "$work/stage$prefix/lib"
  cp "$work/fake-1.0/fake.c" "$work/stage$prefix/lib/libfake.a"
}
cached_prefix fake-deps build_deps <<<"the fake recipe"
cat "$deps/lib/libfake.a"
)sh";

constexpr const char *patch_applies = "--- a/fake.c\n+++ b/fake.c\n@@ -1,3 +1,3 @@\n"
                                      " one\n-two\n+TWO\n three\n";
constexpr const char *patch_stale = "--- a/fake.c\n+++ b/fake.c\n@@ -1,3 +1,3 @@\n"
                                    " one\n-deux\n+TWO\n three\n";

struct recipe_case {
  const char *name;
  const char *patch;     // packaging/windows/patches/fake-1-fix.patch
  const char *configure; // the recipe's configure step
  const char *build;     // its build step
  const char *said;      // in its output: the library, or why it was not made
  bool built;
};

void PrintTo(const recipe_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const recipe_case recipe_cases[] = {
  // name                 patch          configure                             build                        said                                                                     built
  { "AllStepsPass",       patch_applies, "true",                               "true",                      "one\nTWO\nthree\n",                                                     true },
  { "PatchDoesNotApply",  patch_stale,   "true",                               "true",                      "build-fake: packaging/windows/patches/fake-1-fix.patch does not apply to fake-1.0", false },
  { "ConfigureFails",     patch_applies, "cmake -S /nonexistent-datecolor",    "true",                      "build-fake: status 1 from $CONFIGURE > \"$work/fake.log\" 2>&1 (build-fake.sh line 15, in build_deps)", false },
  { "BuildStepFails",     patch_applies, "true",                               "make -C /nonexistent-datecolor", "build-fake: status 2 from $BUILD >> \"$work/fake.log\" 2>&1 (build-fake.sh line 16, in build_deps)", false },
};
// clang-format on

// Lays out a tree for the fake build at TREE: the scripts it sources, the
// patch PATCH and build-fake.sh with the text BUILD.
void make_fake_tree(const fs::path &tree, const char *patch, const std::string &build) {
  const fs::path patches = tree / "packaging/windows/patches";
  fs::create_directories(patches);
  for (const char *script : {"scripts/lib/vendor-libs.sh", "scripts/lib/run-step.sh",
                             "scripts/helpers/packages-state.sh"}) {
    fs::create_directories((tree / script).parent_path());
    fs::copy(fs::path(SOURCE_DIR) / script, tree / script);
  }
  std::ofstream(patches / "fake-1-fix.patch") << patch;
  std::ofstream(tree / "build-fake.sh") << build;
}

class VendorRecipeTest : public testing::TestWithParam<recipe_case> {};

TEST_P(VendorRecipeTest, MarksOnlyACompleteBuildComplete) {
  const recipe_case &c = GetParam();
  shell::scratch tmp;
  const fs::path tree = fs::path(tmp.path) / "tree";
  make_fake_tree(tree, c.patch, fake_build);

  const fs::path cache = fs::path(tmp.path) / "cache";
  const shell::result r =
      shell::run("XDG_CACHE_HOME=" + shell::quoted(cache.string()) +
                 " CONFIGURE=" + shell::quoted(c.configure) + " BUILD=" + shell::quoted(c.build) +
                 " bash " + shell::quoted((tree / "build-fake.sh").string()));
  EXPECT_EQ(r.status, c.built ? 0 : 1) << r.output;
  EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
  if (!c.built) {
    EXPECT_NE(r.output.find("build-fake: building the libraries failed; the logs are in"),
              std::string::npos)
        << r.output;
  }

  int complete = 0;
  for (const auto &entry : fs::recursive_directory_iterator(cache))
    complete += entry.path().filename() == ".complete";
  EXPECT_EQ(complete, c.built ? 1 : 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Recipes, VendorRecipeTest, testing::ValuesIn(recipe_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A signal to a script while a step runs: the step's command has started a
// sleep that notes its pid in $SCRATCH/sleep.pid, and the script's cleanup
// (its EXIT trap, as check-debian13.sh's unmounting) says whether the sleep
// still ran when it ran.

// How long a test polls for what it waits for.
constexpr std::chrono::seconds patience{30};

// Polls done() until it holds or the patience runs out; whether it held.
template <typename Done> bool poll_until(Done done) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The pid a file holds, or 0 while it holds none.
pid_t pid_in(const fs::path &file) {
  pid_t pid = 0;
  std::ifstream(file) >> pid;
  return pid;
}

// Whether process PID runs: it is there, and no zombie left to be reaped.
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text{std::istreambuf_iterator<char>(stat), {}};
  const size_t end = text.rfind(") ");
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'Z' &&
         text[end + 2] != 'X';
}

// Starts a command with bash -c, its output to the file OUT, with the
// signals the tests send at their default actions; its pid, or -1.
pid_t start(const std::string &command, const fs::path &out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGHUP, SIGTERM})
    sigaddset(&signals, signal);
  posix_spawnattr_setsigdefault(&attr, &signals);
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attr, &signals);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::string bash = "bash", c = "-c", text = command;
  char *argv[] = {bash.data(), c.data(), text.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, "/bin/bash", &actions, &attr, argv, environ) != 0)
    pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for the child PID to end, within the patience, killing it if it
// does not; its wait status, or -1 when it had to be killed.
int wait_for(pid_t pid) {
  int status = 0;
  if (poll_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
    return status;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// How a wait status says the process ended, for the failure messages.
std::string ended(int status) {
  if (status == -1)
    return "did not end in time";
  if (WIFSIGNALED(status))
    return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exited " + std::to_string(WEXITSTATUS(status));
}

// The whole text of a file.
std::string text_of(const fs::path &file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The step's command, $SCRATCH/sleeper.sh: starts a sleep as $SLEEP says,
// notes its pid, and waits for it.
constexpr const char *sleeper = R"sh(noted() { mv "$SCRATCH/sleep.pid.new" "$SCRATCH/sleep.pid"; }
export -f noted
case $SLEEP in
  # A background job ignores SIGINT where job control is off.
  background) sleep 120 & echo $! >"$SCRATCH/sleep.pid.new" && noted ;;
  foreground) echo $$ >"$SCRATCH/sleep.pid.new" && noted && exec sleep 120 ;;
  # It leaves the step's process group, as a daemon does, and notes its pid
  # only once it has left: a signal sent before would still reach it.
  escaping) setsid bash -c 'echo $$ >"$SCRATCH/sleep.pid.new" && noted && exec sleep 120' \
    </dev/null >/dev/null 2>&1 & ;;
esac
wait
)sh";

// The script's cleanup, run by its EXIT trap.
constexpr const char *cleanup = R"sh(cleanup() {
  local state=gone
  read -r _ _ state _ 2>/dev/null <"/proc/$(<"$SCRATCH/sleep.pid")/stat" || true
  if [[ $state == [ZX] || $state == gone ]]; then
    echo "cleanup: the sleep had ended"
  else
    echo "cleanup: the sleep still ran"
  fi
}
trap cleanup EXIT
)sh";

// Each script writes itself into the scratch folder DIR and returns the
// command that runs it from there: the step runner alone, a Debian check's
// step function, and the library build, which holds its lock.
std::string plain_script(const fs::path &dir) {
  std::ofstream(dir / "script.sh")
      << prelude << cleanup << "the_step() { bash \"$SCRATCH/sleeper.sh\"; }\n"
      << "run_step the_step\necho the script went on\n";
  return "bash script.sh " + shell::quoted(SOURCE_DIR);
}
std::string check_script(const fs::path &dir, const char *script, const char *globals) {
  std::ofstream(dir / "check.sh") << prelude << globals << "\n"
                                  << "eval \"$(sed -n '/^step() {/,/^}/p' \"$here/" << script
                                  << "\")\"\n"
                                  << cleanup << "prepare_root() { bash \"$SCRATCH/sleeper.sh\"; }\n"
                                  << "step prepare-root prepare_root\necho the check went on\n";
  return "bash check.sh " + shell::quoted(SOURCE_DIR);
}
std::string debian13_script(const fs::path &dir) {
  return check_script(dir, "scripts/checks/check-debian13.sh", debian13_globals);
}
std::string checks_lib_script(const fs::path &dir) {
  return check_script(dir, "scripts/lib/check-steps.sh", archive_globals);
}
std::string vendor_script(const fs::path &dir) {
  std::string build = fake_build;
  const std::string strict = "set -euo pipefail\n";
  build.insert(build.find(strict) + strict.size(), cleanup);
  make_fake_tree(dir / "tree", patch_applies, build);
  return "bash tree/build-fake.sh";
}

struct interrupt_case {
  const char *name;
  std::string (*script)(const fs::path &dir);
  const char *sleep; // how the step's command starts its sleep
  int signal;
  bool locked; // the script holds the library build's lock during the step
};

void PrintTo(const interrupt_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const interrupt_case interrupt_cases[] = {
  // name                    script             sleep         signal   locked
  { "Int",                   plain_script,      "background", SIGINT,  false },
  { "Term",                  plain_script,      "background", SIGTERM, false },
  { "Hup",                   plain_script,      "background", SIGHUP,  false },
  { "IntForeground",         plain_script,      "foreground", SIGINT,  false },
  { "Debian13Int",           debian13_script,   "background", SIGINT,  false },
  { "ChecksLibTerm",         checks_lib_script, "background", SIGTERM, false },
  { "LibraryBuildInt",       vendor_script,     "background", SIGINT,  true  },
  { "LibraryBuildTerm",      vendor_script,     "foreground", SIGTERM, true  },
  // What left the step's group outlives it, but not holding the lock.
  { "LibraryBuildEscapes",   vendor_script,     "escaping",   SIGINT,  true  },
};
// clang-format on

class InterruptTest : public testing::TestWithParam<interrupt_case> {};

TEST_P(InterruptTest, EndsTheStepBeforeTheCleanupAndFreesTheLock) {
  const interrupt_case &c = GetParam();
  const bool escapes = std::string(c.sleep) == "escaping";
  shell::scratch tmp;
  const fs::path dir = tmp.path;
  std::ofstream(dir / "sleeper.sh") << sleeper;
  const std::string env =
      "SCRATCH=" + shell::quoted(dir) + " XDG_CACHE_HOME=" + shell::quoted(dir / "cache") +
      " CONFIGURE=true BUILD=" + shell::quoted("bash " + (dir / "sleeper.sh").string());
  const pid_t script = start("cd " + shell::quoted(dir) + " && export " + env +
                                 " SLEEP=" + c.sleep + " && exec " + c.script(dir),
                             dir / "output");
  ASSERT_GT(script, 0);
  const bool started = poll_until([&] { return pid_in(dir / "sleep.pid") != 0; });
  const pid_t sleep = pid_in(dir / "sleep.pid");
  if (started)
    kill(script, c.signal);
  const int status = wait_for(script);
  // The cleanup runs where the signal found the script: in a Debian check,
  // inside the step's redirection to its log.
  const std::string output = text_of(dir / "output") + text_of(dir / "prepare-root.log");
  ASSERT_TRUE(started) << output;

  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal)
      << ended(status) << "\n"
      << output;
  EXPECT_NE(output.find(escapes ? "cleanup: the sleep still ran" : "cleanup: the sleep had ended"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("went on"), std::string::npos) << output;
  if (escapes) {
    EXPECT_TRUE(running(sleep)) << "the sleep did not leave the step's group";
  } else {
    EXPECT_TRUE(poll_until([&] { return !running(sleep); })) << "the step's sleep still runs";
  }
  if (c.locked) {
    // The lock is free at once, and the next build runs through.
    const std::string lock = (dir / "cache/datecolor/fake-deps.lock").string();
    const shell::result free = shell::run("flock -n -E 75 " + shell::quoted(lock) + " true");
    EXPECT_EQ(free.status, 0) << "the lock is held after the build was interrupted";
    if (free.status == 0) {
      const shell::result next = shell::run("cd " + shell::quoted(dir) + " && export " + env +
                                            " BUILD=true && timeout 60 bash tree/build-fake.sh");
      EXPECT_EQ(next.status, 0) << next.output;
      EXPECT_NE(next.output.find("one\nTWO\nthree\n"), std::string::npos) << next.output;
    }
  }
  if (sleep != 0 && running(sleep))
    kill(sleep, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest, testing::ValuesIn(interrupt_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A package build's log, as dpkg-buildpackage writes it, around what its
// dh_auto_test ran.
struct log_case {
  const char *name;
  const char *tested; // what the log holds where the tests run
  int expected;       // what the display-free label holds
  bool passes;
  const char *said;
};

void PrintTo(const log_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const log_case log_cases[] = {
  // name            tested                                                                  expected passes said
  { "AllRan",        "100% tests passed, 0 tests failed out of 64\n\nTotal Test time (real) = 9.01 sec\n", 64, true,  "64 tests ran during the build, all passed" },
  { "MoreRan",       "100% tests passed, 0 tests failed out of 65\n",                        64,      true,  "65 tests ran during the build" },
  { "NoneRan",       "make[1]: Leaving directory '/build/datecolor-1.0'\n",                  64,      false, "no ctest summary: the build ran no tests" },
  { "NoneFound",     "No tests were found!!!\n",                                             64,      false, "no ctest summary: the build ran no tests" },
  { "FewerRan",      "100% tests passed, 0 tests failed out of 40\n",                        64,      false, "40 tests ran, fewer than the 64 of the display-free label" },
  { "SomeFailed",    "97% tests passed, 2 tests failed out of 64\n",                         64,      false, "2 of the 64 tests failed" },
  { "TwoRuns",       "100% tests passed, 0 tests failed out of 64\n"
                     "100% tests passed, 0 tests failed out of 64\n",                        64,      false, "2 ctest summaries" },
};
// clang-format on

class BuildLogTest : public testing::TestWithParam<log_case> {};

TEST_P(BuildLogTest, ShowsWhetherTheBuildRanItsTests) {
  const log_case &c = GetParam();
  shell::scratch tmp;
  const std::string log = tmp.path + "/build-amd64.log";
  std::ofstream(log) << "dpkg-buildpackage: info: source package datecolor\n"
                     << "   dh_auto_test -O--buildsystem=cmake\n"
                     << c.tested << "   create-stamp debian/debhelper-build-stamp\n";
  const shell::result r = shell::run(std::string(CHECK_BUILD_TESTS) + " " + shell::quoted(log) +
                                     " " + std::to_string(c.expected));
  EXPECT_EQ(r.status, c.passes ? 0 : 1) << r.output;
  EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Logs, BuildLogTest, testing::ValuesIn(log_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
