// Shell commands, and scratch folders, for the tests that check packages
// and builds with the system's own tools (dpkg-deb, lintian, cmp).
#pragma once

#include <string>

namespace shell {

struct result {
  int status; // the command's exit status, or -1 if it did not exit
  std::string output;
};

// Runs a shell command, returning its exit status and its stdout and stderr.
result run(const std::string &command);

// Quotes a string for the shell, single quotes inside it included.
std::string quoted(const std::string &s);

// A scratch directory under /tmp, removed with everything in it at the end
// of the test.
struct scratch {
  std::string path;
  scratch();
  ~scratch();
};

} // namespace shell
