// The shell script gate (tests/unit/check-shell-scripts.sh) refuses a tree of
// planted faults, made at test time: a script for each optional check it
// turns on, with that check's fault alone, and the two kinds of script that
// no .sh names, a sourced file that says "# shellcheck shell=bash" and a
// script whose shebang has a space, each with a plain fault. The gate must
// find each file and report it with its code: a check left out of the gate's
// list, or a kind of script it no longer finds, fails here, where the tree's
// own clean scripts would pass the shellcheck test whatever the gate checks.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "shell_command.h"

namespace fs = std::filesystem;

namespace {

struct fault_case {
  const char *name;
  const char *file; // under the fixture tree's top
  const char *text;
  const char *code; // the one finding the gate reports of it
};

void PrintTo(const fault_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const fault_case fault_cases[] = {
  // name                    file                       text                                                                                            code
  // check-set-e-suppressed: a function run in the condition of an if.
  { "SetESuppressed",        "set-e-suppressed.sh",     "#!/usr/bin/env bash\nset -euo pipefail\nready() { true; }\nif ready; then echo ready; fi\n", "SC2310" },
  // check-extra-masked-returns: a substitution in an argument, whose failure printf hides.
  { "MaskedReturn",          "masked-return.sh",        "#!/usr/bin/env bash\nset -euo pipefail\nprintf '%s\\n' \"$(uname)\"\n",                       "SC2312" },
  // check-unassigned-uppercase: a variable named in capitals that nothing sets.
  { "UnassignedUppercase",   "unassigned-uppercase.sh", "#!/usr/bin/env bash\nset -euo pipefail\nprintf '%s\\n' \"$DATECOLOR_NEVER_SET\"\n",          "SC2154" },
  // deprecate-which.
  { "Which",                 "which.sh",                "#!/usr/bin/env bash\nset -euo pipefail\nwhich ls\n",                                           "SC2230" },
  // Found by its first line alone: an unquoted variable.
  { "SourcedWithoutShebang", "lib/sourced",             "# shellcheck shell=bash\nwords='one two'\nprintf '%s\\n' $words\n",                           "SC2086" },
  { "SpacedShebang",         "spaced-shebang",          "#! /bin/sh\nset -eu\nwords='one two'\nprintf '%s\\n' $words\n",                              "SC2086" },
};
// clang-format on

using finding = std::pair<std::string, std::string>; // file, code

// The (file, code) pairs in shellcheck's default output, which the gate
// prints: an "In FILE line N:" heading, then each finding's code under it.
std::set<finding> findings(const std::string &output) {
  static const std::regex heading("^In (.+) line [0-9]+:$");
  static const std::regex code("\\^[-^]* (SC[0-9]+) \\((error|warning|info|style)\\): ");
  std::set<finding> found;
  std::string file;
  std::istringstream lines(output);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, m, heading))
      file = m[1];
    else if (!file.empty() && std::regex_search(line, m, code))
      found.emplace(file, m[1]);
  }
  return found;
}

// Makes the fixture tree in dir, every case's file in it, with the tree's
// file lister that the gate runs from the tree it checks, and runs the gate
// on it.
shell::result run_gate(const fs::path &dir) {
  fs::create_directories(dir / "scripts/helpers");
  fs::copy(fs::path(SOURCE_DIR) / "scripts/helpers/source-files.sh",
           dir / "scripts/helpers/source-files.sh");
  for (const fault_case &c : fault_cases) {
    fs::create_directories((dir / c.file).parent_path());
    std::ofstream(dir / c.file) << c.text;
  }
  return shell::run(std::string(SOURCE_DIR) + "/tests/unit/check-shell-scripts.sh " +
                    shell::quoted(dir.string()));
}

class ShellGateTest : public testing::TestWithParam<fault_case> {};

TEST_P(ShellGateTest, FindsAndReportsTheFault) {
  const fault_case &c = GetParam();
  shell::scratch tmp;
  const shell::result r = run_gate(fs::path(tmp.path) / "tree");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(r.output.find(std::string("check-shell-scripts: ") + c.file + "\n") !=
              std::string::npos)
      << c.file << " was not checked:\n"
      << r.output;
  std::set<std::string> codes;
  for (const finding &f : findings(r.output))
    if (f.first == c.file)
      codes.insert(f.second);
  EXPECT_EQ(codes, std::set<std::string>{c.code}) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Faults, ShellGateTest, testing::ValuesIn(fault_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The gate reports the planted faults and nothing else: none in the copied
// file lister, and none that the table does not hold.
TEST(ShellGate, ReportsThePlantedFaultsAlone) {
  shell::scratch tmp;
  const shell::result r = run_gate(fs::path(tmp.path) / "tree");
  std::set<finding> planted;
  for (const fault_case &c : fault_cases)
    planted.emplace(c.file, c.code);
  EXPECT_EQ(findings(r.output), planted) << r.output;
}

} // namespace
