// The installed program: a prefix install started through its launcher from
// an unrelated directory, and the Debian package's contents.
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "window_fixture.h"

namespace fs = std::filesystem;

namespace {

// The status is the command's own exit code, or -1 if it could not be started or did not exit
// normally. A failed start must not look like success, so run() sets -1 before trying.
struct command_result {
  int status;
  std::string output;
};

// Runs a shell command, returning its exit status and its stdout and stderr.
command_result run(const std::string &command) {
  command_result r{-1, ""};
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe)
    return r;
  char buf[4096];
  // Reads to end of file before pclose, so a command with more output than the pipe holds is not
  // left blocked or cut off. A read of 0 bytes ends the loop.
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
    r.output.append(buf, n);
  // pclose gives a wait status, not an exit code: on Linux an exit with 3 arrives as 768, which
  // WEXITSTATUS turns back into 3.
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// Keeps spaces and $ literal for the shell. The string itself must hold no single quote, which
// would end the quoting early.
std::string shell_quoted(const std::string &s) { return "'" + s + "'"; }

// A scratch directory removed at the end of the test.
struct scratch {
  std::string path;
  scratch() {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/datecolor-install-XXXXXX";
    path = mkdtemp(tmpl);
  }
  // remove_all deletes symbolic links without following them, so the installed font link goes and
  // Debian's font stays.
  ~scratch() { fs::remove_all(path); }
};

// root is where the files lie now, prefix the path the desktop entry must name. They differ only
// for a staged install: root <scratch>/opt/datecolor, prefix /opt/datecolor.
void expect_installed_tree(const std::string &root, const std::string &prefix) {
  const std::string font = root + "/share/datecolor/DejaVuSans.ttf";
  EXPECT_TRUE(fs::is_symlink(font)) << font << " should link to Debian's font, not copy it";
  // read_symlink throws on anything but a link, so a copied or absent font is left to the
  // expectation above.
  if (fs::is_symlink(font)) {
    EXPECT_EQ(fs::read_symlink(font).string(), DEJAVU_SANS_TTF);
  }
  EXPECT_TRUE(fs::exists(root + "/share/icons/hicolor/scalable/apps/datecolor.svg"));
  EXPECT_TRUE(fs::exists(root + "/libexec/datecolor/datecolor"));

  const std::string desktop = root + "/share/applications/datecolor.desktop";
  const command_result valid = run("desktop-file-validate " + shell_quoted(desktop));
  EXPECT_EQ(valid.status, 0) << valid.output;
  const std::string entry = harness::read_file(desktop);
  // The newlines on both sides make this match a whole line, so neither a TryExec= line nor a
  // longer path passes.
  EXPECT_NE(entry.find("\nExec=" + prefix + "/bin/datecolor\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nPath=" + prefix + "/share/datecolor\n"), std::string::npos) << entry;
}

TEST_F(WindowTest, InstalledLauncherRunsFromAnyDirectory) {
  scratch tmp;
  const std::string prefix = tmp.path + "/prefix";
  const command_result install = run(std::string(CMAKE_COMMAND) + " --install " +
                                     shell_quoted(BUILD_DIR) + " --prefix " + shell_quoted(prefix));
  ASSERT_EQ(install.status, 0) << install.output;
  expect_installed_tree(prefix, prefix);

  // Started from a directory without the font, as a user would from a shell.
  const std::string elsewhere = tmp.path + "/elsewhere";
  fs::create_directory(elsewhere);
  harness::launch_options options;
  options.executable = prefix + "/bin/datecolor";
  p = harness::launch(elsewhere, options);
  ASSERT_TRUE(harness::wait_window(p)) << stderr_text();
  EXPECT_DATE(1, 1, 0);
  // Keys go to the window under the pointer, so the pointer must be over the program before Escape
  // is sent.
  harness::move(p, 300, 100);
  harness::key("Escape");
  EXPECT_EQ(harness::wait_exit(p), 0);
  EXPECT_EQ(stderr_text(), "");
}

TEST(Install, DestdirStagesUnderThePrefix) {
  scratch tmp;
  const command_result install =
      run("DESTDIR=" + shell_quoted(tmp.path) + " " + CMAKE_COMMAND + " --install " +
          shell_quoted(BUILD_DIR) + " --prefix /opt/datecolor");
  ASSERT_EQ(install.status, 0) << install.output;
  EXPECT_TRUE(fs::exists(tmp.path + "/opt/datecolor/bin/datecolor"));
  expect_installed_tree(tmp.path + "/opt/datecolor", "/opt/datecolor");
}

TEST(Install, DebianPackageHoldsTheProgramAndItsDependencies) {
  scratch tmp;
  const command_result pack = run(std::string(CPACK_COMMAND) + " --config " +
                                  shell_quoted(std::string(BUILD_DIR) + "/CPackConfig.cmake") +
                                  " -G DEB -B " + shell_quoted(tmp.path));
  ASSERT_EQ(pack.status, 0) << pack.output;
  std::string deb;
  // Looks only at the top level of the scratch directory, where -B makes cpack put the package.
  for (const auto &entry : fs::directory_iterator(tmp.path))
    if (entry.path().extension() == ".deb")
      deb = entry.path();
  ASSERT_FALSE(deb.empty()) << pack.output;

  const command_result depends = run("dpkg-deb -f " + shell_quoted(deb) + " Depends");
  ASSERT_EQ(depends.status, 0) << depends.output;
  // Matched as substrings, so version bounds, order and suffixes do not matter: liballegro5.2t64
  // passes for liballegro5.2.
  for (const char *package : {"liballegro5.2", "liballegro-ttf5.2", "fonts-dejavu-core"})
    EXPECT_NE(depends.output.find(package), std::string::npos) << depends.output;

  const command_result contents = run("dpkg-deb -c " + shell_quoted(deb));
  ASSERT_EQ(contents.status, 0) << contents.output;
  // The leading space and the newline pin each whole path at the end of its line. The font's entry
  // also fixes the link's target.
  for (const char *path : {" ./usr/bin/datecolor\n", " ./usr/libexec/datecolor/datecolor\n",
                           " ./usr/share/applications/datecolor.desktop\n",
                           " ./usr/share/icons/hicolor/scalable/apps/datecolor.svg\n",
                           " ./usr/share/datecolor/DejaVuSans.ttf -> " DEJAVU_SANS_TTF "\n"})
    EXPECT_NE(contents.output.find(path), std::string::npos) << path << " in\n" << contents.output;
  // Regular files are listed with a leading '-'; the font must only be linked.
  std::istringstream lines(contents.output);
  // An empty line is harmless here, since line[0] is then the terminating null character.
  for (std::string line; std::getline(lines, line);)
    EXPECT_FALSE(line[0] == '-' && line.find(".ttf") != std::string::npos)
        << "font copied: " << line;
}

} // namespace
