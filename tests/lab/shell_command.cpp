/*
 * Runs shell commands through popen and collects their output, quotes arguments for them, and ties
 * a temporary directory's life to an object.
 */
#include "shell_command.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace shell {

result run(const std::string &command) {
  result r{-1, ""};
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe)
    return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
    r.output.append(buf, n);
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

std::string quoted(const std::string &s) {
  std::string q = "'";
  // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
  for (char c : s)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

scratch::scratch() {
  char tmpl[] = "/tmp/datecolor-test-XXXXXX";
  path = mkdtemp(tmpl);
}

scratch::~scratch() { std::filesystem::remove_all(path); }

} // namespace shell
