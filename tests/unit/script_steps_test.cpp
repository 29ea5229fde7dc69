// A step of a script fails when any command inside it fails, even where
// bash switches set -e off (the condition of if, !, || or &&): the step
// runner (scripts/lib/run-step.sh) on its own, the step of each by-hand Debian
// check, and the vendored library build (scripts/lib/vendor-libs.sh) with a fake
// recipe in a scratch cache. And a package build's log shows whether its
// tests ran (tests/packaging/check_build_tests.sh), on logs made like one.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "shell_command.h"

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
  { "ArchiveFails",      "scripts/checks/check-debian-archive.sh", archive_globals,  archive_report,  mount_fails,          "  | check: status 2 from ls",          "status=1 passed=0 failed=1\n" },
  { "ArchivePasses",     "scripts/checks/check-debian-archive.sh", archive_globals,  archive_report,  "echo one\necho two", "s  passed\n",                          "status=0 passed=1 failed=0\n" },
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

class VendorRecipeTest : public testing::TestWithParam<recipe_case> {};

TEST_P(VendorRecipeTest, MarksOnlyACompleteBuildComplete) {
  const recipe_case &c = GetParam();
  shell::scratch tmp;
  const fs::path tree = fs::path(tmp.path) / "tree";
  const fs::path patches = tree / "packaging/windows/patches";
  fs::create_directories(patches);
  for (const char *script : {"scripts/lib/vendor-libs.sh", "scripts/lib/run-step.sh",
                             "scripts/helpers/packages-state.sh"}) {
    fs::create_directories((tree / script).parent_path());
    fs::copy(fs::path(SOURCE_DIR) / script, tree / script);
  }
  std::ofstream(patches / "fake-1-fix.patch") << c.patch;
  std::ofstream(tree / "build-fake.sh") << fake_build;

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
