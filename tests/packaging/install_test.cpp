// The installed program: prefix installs started through their launcher or
// staged with DESTDIR, and the Debian package as Debian's own tools see it.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "shell_command.h"
#include "window_fixture.h"

namespace fs = std::filesystem;

namespace {

using shell::run;

// Paths of an installed tree, relative to its prefix.
constexpr const char *font_link = "share/datecolor/DejaVuSans.ttf";
constexpr const char *manual_page = "share/man/man1/datecolor.1.gz";
constexpr const char *program = "libexec/datecolor/datecolor";

// Every file an install puts down besides the font link, relative to the
// prefix.
const char *const installed_files[] = {
    "bin/datecolor",
    program,
    "share/applications/datecolor.desktop",
    "share/icons/hicolor/scalable/apps/datecolor.svg",
    "share/metainfo/invalid.datecolor.datecolor.metainfo.xml",
    manual_page,
    "share/doc/datecolor/copyright",
    "share/doc/datecolor/changelog.gz",
};

// Where a link found in a staged tree points once the tree is in place, with
// the link itself installed at installed_link.
fs::path link_destination(const fs::path &staged_link, const fs::path &installed_link) {
  const fs::path target = fs::read_symlink(staged_link);
  if (target.is_absolute())
    return target;
  return (installed_link.parent_path() / target).lexically_normal();
}

// Renders a manual page as plain text, one paragraph to a line.
shell::result render_manual(const std::string &page) {
  return run("LC_ALL=C.UTF-8 MANWIDTH=1000 man -E ascii -l " + shell::quoted(page));
}

// Checks an installed tree whose files lie under root and which runs from
// prefix (the same unless DESTDIR staged it elsewhere).
void expect_installed_tree(const std::string &root, const std::string &prefix) {
  for (const char *file : installed_files)
    EXPECT_TRUE(fs::is_regular_file(root + "/" + file)) << file;

  const std::string font = root + "/" + font_link;
  ASSERT_TRUE(fs::is_symlink(font)) << font << " should link to Debian's font, not copy it";
  const fs::path destination = link_destination(font, prefix + "/" + font_link);
  EXPECT_EQ(destination, fs::path(DEJAVU_SANS_TTF));
  EXPECT_TRUE(fs::is_regular_file(destination)) << destination;

  const std::string desktop = root + "/share/applications/datecolor.desktop";
  const shell::result valid = run("desktop-file-validate " + shell::quoted(desktop));
  EXPECT_EQ(valid.status, 0) << valid.output;
  const std::string entry = harness::read_file(desktop);
  EXPECT_NE(entry.find("\nExec=" + prefix + "/bin/datecolor\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nPath=" + prefix + "/share/datecolor\n"), std::string::npos) << entry;

  // The manual page names this installation's launcher and data directory.
  const shell::result page = render_manual(root + "/" + manual_page);
  EXPECT_EQ(page.status, 0) << page.output;
  for (const std::string &path : {prefix + "/bin/datecolor", prefix + "/share/datecolor "})
    EXPECT_NE(page.output.find(path), std::string::npos) << path << " in\n" << page.output;
}

// Installs the build with DESTDIR set to destdir and the given prefix.
shell::result staged_install(const std::string &destdir, const std::string &prefix) {
  return run("DESTDIR=" + shell::quoted(destdir) + " " + CMAKE_COMMAND + " --install " +
             shell::quoted(BUILD_DIR) + " --prefix " + shell::quoted(prefix));
}

TEST_F(WindowTest, InstalledLauncherRunsFromAnyDirectory) {
  shell::scratch tmp;
  const std::string prefix = tmp.path + "/prefix";
  const shell::result install =
      run(std::string(CMAKE_COMMAND) + " --install " + shell::quoted(BUILD_DIR) + " --prefix " +
          shell::quoted(prefix));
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
  harness::move(p, 300, 100);
  harness::key("Escape");
  EXPECT_EQ(harness::wait_exit(p), 0);
  EXPECT_EQ(stderr_text(), "");
}

TEST(Install, DestdirStagesUnderThePrefix) {
  shell::scratch tmp;
  const shell::result install = staged_install(tmp.path, "/opt/datecolor");
  ASSERT_EQ(install.status, 0) << install.output;
  EXPECT_TRUE(fs::exists(tmp.path + "/opt/datecolor/bin/datecolor"));
  expect_installed_tree(tmp.path + "/opt/datecolor", "/opt/datecolor");
}

// The font link by prefix: relative where it and the font share a top-level
// directory, as Debian wants links within one, absolute across two.
struct link_case {
  const char *name;
  const char *prefix;
  bool relative;
};

// Names the case in gtest's messages.
void PrintTo(const link_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const link_case link_cases[] = {
  // name                 prefix            relative
  { "Usr",                "/usr",           true  },
  { "UsrTrailingSlash",   "/usr/",          true  },
  { "UsrLocal",           "/usr/local",     true  },
  { "Opt",                "/opt/datecolor", false },
};
// clang-format on

class FontLinkTest : public testing::TestWithParam<link_case> {};

TEST_P(FontLinkTest, ReachesDebiansFont) {
  const link_case &c = GetParam();
  shell::scratch tmp;
  const shell::result install = staged_install(tmp.path, c.prefix);
  ASSERT_EQ(install.status, 0) << install.output;
  std::string prefix = c.prefix;
  if (prefix.back() == '/')
    prefix.pop_back();
  const std::string link = tmp.path + prefix + "/" + font_link;
  ASSERT_TRUE(fs::is_symlink(link)) << link;
  EXPECT_EQ(fs::read_symlink(link).is_relative(), c.relative) << fs::read_symlink(link);
  expect_installed_tree(tmp.path + prefix, prefix);
}

INSTANTIATE_TEST_SUITE_P(Install, FontLinkTest, testing::ValuesIn(link_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The Debian package the fixture built from the source package (in
// DEBS_DIR/first/amd64), unpacked, and lintian's report on the whole upload
// (the .changes: the source package and both binary packages). Checking
// takes several seconds and ctest runs each test in a process of its own,
// so it is kept under the build directory, keyed by a hash of the packages
// and lintian's version, and made once under a lock however many processes
// ask.
struct built_package {
  std::string dir;   // root/ (the package's files) and lintian.txt
  std::string deb;   // the package itself
  std::string root;  // its files, unpacked
  std::string error; // why it could not be checked, if it could not
};

// Finds the package checked or checks it, and prints the directory holding
// the results.
constexpr const char *package_script = R"sh(
set -e
cache="$BUILD/package-check"
mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9
key=$({ cat "$DEBS"/*.deb "$DEBS"/*.dsc; lintian --version; } | sha256sum | cut -c1-16)
out="$cache/$key"
if [ ! -e "$out/done" ]; then
  rm -rf "$cache"/*/
  mkdir -p "$out"
  dpkg-deb -x "$DEBS"/datecolor_*_amd64.deb "$out/root"
  status=0
  lintian --pedantic --color never "$DEBS"/*.changes >"$out/lintian.txt" 2>&1 || status=$?
  echo "$status" >"$out/lintian.status"
  touch "$out/done"
fi
echo "$out"
)sh";

// Makes the package, or finds it made by an earlier test.
built_package make_package() {
  built_package p;
  const std::string debs = std::string(DEBS_DIR) + "/first/amd64";
  const shell::result made =
      run("BUILD=" + shell::quoted(BUILD_DIR) + " DEBS=" + shell::quoted(debs) + " sh -c " +
          shell::quoted(package_script));
  if (made.status != 0) {
    p.error = "cannot check the package in " + debs + ":\n" + made.output;
    return p;
  }
  p.dir = made.output.substr(0, made.output.find_last_not_of('\n') + 1);
  p.dir = p.dir.substr(p.dir.rfind('\n') + 1);
  std::error_code unreadable;
  for (const auto &entry : fs::directory_iterator(debs, unreadable))
    if (entry.path().filename().string().rfind("datecolor_", 0) == 0 &&
        entry.path().extension() == ".deb")
      p.deb = entry.path();
  p.root = p.dir + "/root";
  if (p.deb.empty())
    p.error = "no datecolor .deb in " + debs;
  return p;
}

// The package, made on first use.
const built_package &package() {
  static const built_package p = make_package();
  return p;
}

// A control field of the package, without its trailing newline.
std::string control_field(const char *field) {
  const shell::result r = run("dpkg-deb -f " + shell::quoted(package().deb) + " " + field);
  return r.status == 0 ? r.output.substr(0, r.output.find_last_not_of('\n') + 1) : "";
}

// Tests of the package: each starts only once the package exists.
class Package : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(package().error, ""); }
};

TEST_F(Package, LintianPedanticReportsNothing) {
  const std::string status = harness::read_file(package().dir + "/lintian.status");
  const std::string report = harness::read_file(package().dir + "/lintian.txt");
  EXPECT_EQ(status, "0\n") << report;
  // Errors, warnings, pedantic and experimental tags alike; an overridden
  // tag would show as O: and is allowed.
  std::istringstream lines(report);
  std::string tags;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, std::regex("^[EWIPX]: ")))
      tags += line + "\n";
  EXPECT_EQ(tags, "");
}

TEST_F(Package, HoldsTheProgramAndItsDependencies) {
  const std::string depends = control_field("Depends");
  for (const char *needed : {"liballegro5.2", "liballegro-ttf5.2", "fonts-dejavu-core"})
    EXPECT_NE(depends.find(needed), std::string::npos) << depends;

  for (const char *file : installed_files)
    EXPECT_TRUE(fs::is_regular_file(package().root + "/usr/" + file)) << file;

  // The font must only be linked, never copied into the package.
  const shell::result contents = run("dpkg-deb -c " + shell::quoted(package().deb));
  ASSERT_EQ(contents.status, 0) << contents.output;
  std::istringstream lines(contents.output);
  for (std::string line; std::getline(lines, line);)
    EXPECT_FALSE(line[0] == '-' && line.find(".ttf") != std::string::npos)
        << "font copied: " << line;
}

TEST_F(Package, FontLinkIsRelativeAndReachesDebiansFont) {
  const std::string link = package().root + "/usr/" + font_link;
  ASSERT_TRUE(fs::is_symlink(link)) << link;
  EXPECT_TRUE(fs::read_symlink(link).is_relative()) << fs::read_symlink(link);
  const fs::path destination = link_destination(link, std::string("/usr/") + font_link);
  EXPECT_EQ(destination, fs::path(DEJAVU_SANS_TTF));
  EXPECT_TRUE(fs::is_regular_file(destination)) << destination;
}

// Installed-Size as dpkg-gencontrol counts a package's entries: regular files
// and links by their own size rounded up to whole KiB, anything else 1 KiB,
// and the package's control folder, DEBIAN, as one more: the linked font is
// not counted.
TEST_F(Package, InstalledSizeCountsOnlyItsOwnEntries) {
  const shell::result contents = run("dpkg-deb -c " + shell::quoted(package().deb));
  ASSERT_EQ(contents.status, 0) << contents.output;
  long own_kib = 0;
  int entries = 0;
  std::istringstream lines(contents.output);
  for (std::string line; std::getline(lines, line); ++entries) {
    std::istringstream fields(line);
    std::string mode, owner, date, time, name;
    long bytes = 0;
    fields >> mode >> owner >> bytes >> date >> time >> std::ws;
    std::getline(fields, name);
    const size_t arrow = name.find(" -> ");
    if (mode[0] == 'l' && arrow != std::string::npos)
      bytes = static_cast<long>(name.size() - arrow - 4);
    own_kib += mode[0] == '-' || mode[0] == 'l' ? (bytes + 1023) / 1024 : 1;
  }
  ASSERT_GT(entries, 0) << contents.output;
  const long font_kib = static_cast<long>((fs::file_size(DEJAVU_SANS_TTF) + 1023) / 1024);
  constexpr long control_folder_kib = 1;
  EXPECT_EQ(control_field("Installed-Size"), std::to_string(own_kib + control_folder_kib))
      << entries << " entries; the linked font alone is " << font_kib << " KiB";
}

TEST_F(Package, MetainfoValidatesAndNamesTheMenuEntry) {
  const std::string metainfo =
      package().root + "/usr/share/metainfo/invalid.datecolor.datecolor.metainfo.xml";
  const shell::result valid =
      run("appstreamcli validate --no-net --no-color " + shell::quoted(metainfo));
  EXPECT_EQ(valid.status, 0) << valid.output;
  EXPECT_FALSE(std::regex_search(valid.output, std::regex("(^|\n)[EW]: "))) << valid.output;

  const std::string xml = harness::read_file(metainfo);
  std::smatch launchable;
  ASSERT_TRUE(std::regex_search(xml, launchable,
                                std::regex("<launchable type=\"desktop-id\">([^<]+)</launchable>")))
      << xml;
  EXPECT_TRUE(
      fs::is_regular_file(package().root + "/usr/share/applications/" + launchable[1].str()))
      << launchable[1];
  for (const char *element : {"<summary>", "<description>", "<content_rating type=\"oars-1.",
                              "<screenshot type=\"default\">"})
    EXPECT_NE(xml.find(element), std::string::npos) << element;
}

// Every absolute path the manual page names is in the package, or is the
// font from fonts-dejavu-core.
TEST_F(Package, ManualPageNamesOnlyPathsThatExist) {
  const shell::result page = render_manual(package().root + "/usr/" + manual_page);
  ASSERT_EQ(page.status, 0) << page.output;
  const std::regex path("/usr/[A-Za-z0-9_./-]*[A-Za-z0-9_]");
  int named = 0;
  for (auto it = std::sregex_iterator(page.output.begin(), page.output.end(), path);
       it != std::sregex_iterator(); ++it, ++named) {
    const std::string p = it->str();
    EXPECT_TRUE(fs::exists(fs::symlink_status(package().root + p)) || p == DEJAVU_SANS_TTF) << p;
  }
  EXPECT_GT(named, 0) << page.output;
}

// Replaces each {} in command with the quoted path.
std::string with_path(std::string command, const std::string &path) {
  for (size_t at; (at = command.find("{}")) != std::string::npos;)
    command.replace(at, 2, shell::quoted(path));
  return command;
}

// The manual page checked by the formatters, which must have nothing to say.
struct lint_case {
  const char *name;
  const char *command; // {} is the compressed page; the formatted page is dropped
};

// Names the case in gtest's messages.
void PrintTo(const lint_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const lint_case lint_cases[] = {
  // name           command
  { "ManWarnings",  "{ LC_ALL=C.UTF-8 man --warnings -E UTF-8 -Tutf8 -Z -l {} >/dev/null; }" },
  { "GroffStrict",  "zcat {} | LC_ALL=C.UTF-8 groff -man -ww -z" },
};
// clang-format on

class ManualLintTest : public Package, public testing::WithParamInterface<lint_case> {};

TEST_P(ManualLintTest, SaysNothing) {
  const std::string command = with_path(GetParam().command, package().root + "/usr/" + manual_page);
  const shell::result r = run(command);
  EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
  EXPECT_EQ(r.output, "") << command;
}

INSTANTIATE_TEST_SUITE_P(Package, ManualLintTest, testing::ValuesIn(lint_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The shipped program, built and stripped as Debian builds its own: each
// case looks for a pattern in readelf's view of it.
struct binary_case {
  const char *name;
  const char *readelf; // options
  const char *pattern;
  bool present;
};

// Names the case in gtest's messages.
void PrintTo(const binary_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const binary_case binary_cases[] = {
  // name                   readelf            pattern                     present
  { "BindNow",              "-d",              R"(\(FLAGS\)\s+BIND_NOW)",  true  },
  { "RelroSegment",         "-l -W",           R"(\sGNU_RELRO\s)",          true  },
  { "PositionIndependent",  "-h",              R"(Type:\s+DYN)",            true  },
  { "StackProtector",       "--dyn-syms -W",   R"(\s__stack_chk_fail@)",    true  },
  { "FortifiedCalls",       "--dyn-syms -W",   R"(\s__[a-z]+_chk@)",        true  },
  { "NoCommentSection",     "-S -W",           R"(\]\s+\.comment\s)",      false },
  { "NoDebugSections",      "-S -W",           R"(\]\s+\.debug_)",         false },
};
// clang-format on

class ShippedBinaryTest : public Package, public testing::WithParamInterface<binary_case> {};

TEST_P(ShippedBinaryTest, AsDebianBuildsIt) {
  const binary_case &c = GetParam();
  const shell::result r = run(std::string("readelf ") + c.readelf + " " +
                              shell::quoted(package().root + "/usr/" + program));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(std::regex_search(r.output, std::regex(c.pattern)), c.present) << c.pattern << " in\n"
                                                                           << r.output;
}

INSTANTIATE_TEST_SUITE_P(Package, ShippedBinaryTest, testing::ValuesIn(binary_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Each place that states the version agrees with the package's own: a
// release without its changelog entries, metainfo release or manual page
// header shows here. The Debian changelog names the package's version, the
// others the upstream version it packages.
struct version_case {
  const char *name;
  const char *command; // {} is the package's unpacked files; prints the version
  bool debian;         // whether it names the Debian revision too
};

// Names the case in gtest's messages.
void PrintTo(const version_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const version_case version_cases[] = {
  // name               command                                                                   debian
  { "DebianChangelog",  "zcat {}/usr/share/doc/datecolor/changelog.Debian.gz | dpkg-parsechangelog -l- -S Version", true },
  { "Changelog",        "zcat {}/usr/share/doc/datecolor/changelog.gz | dpkg-parsechangelog -l- -S Version",        false },
  { "Metainfo",         "sed -n 's/.*<release version=\"\\([^\"]*\\)\".*/\\1/p' "
                        "{}/usr/share/metainfo/invalid.datecolor.datecolor.metainfo.xml | head -n 1",     false },
  { "ManualPage",       "zcat {}/usr/share/man/man1/datecolor.1.gz | "
                        "sed -n 's/^\\.TH .*\"datecolor \\([^\"]*\\)\".*/\\1/p'",                       false },
};
// clang-format on

class VersionTest : public Package, public testing::WithParamInterface<version_case> {};

TEST_P(VersionTest, MatchesThePackage) {
  const std::string version = control_field("Version");
  ASSERT_NE(version, "");
  const std::string upstream = version.substr(0, version.rfind('-'));
  const shell::result r = run(with_path(GetParam().command, package().root));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, (GetParam().debian ? version : upstream) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Package, VersionTest, testing::ValuesIn(version_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Package, CopyrightIsMachineReadable) {
  const std::string copyright =
      harness::read_file(package().root + "/usr/share/doc/datecolor/copyright");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/"
                            "copyright-format/1.0/\n",
                            0),
            0u)
      << copyright;
  EXPECT_NE(copyright.find("\nFiles: *\n"), std::string::npos) << copyright;
}

// The package build ran its build-time tests, the only tests that run on
// each architecture's build, and no fewer than the display-free label holds
// here: a build whose tests ran none would pass as well otherwise.
TEST(PackageBuild, RanTheDisplayFreeTests) {
  const shell::result label =
      run(std::string(CTEST_COMMAND) + " -N -L unit --test-dir " + shell::quoted(BUILD_DIR));
  std::smatch total;
  ASSERT_TRUE(std::regex_search(label.output, total, std::regex("\nTotal Tests: ([0-9]+)\n")))
      << label.output;
  ASSERT_GT(std::stoi(total[1]), 0) << label.output;
  const std::string log = std::string(DEBS_DIR) + "/first/amd64/build-amd64.log";
  const shell::result checked =
      run(std::string(CHECK_BUILD_TESTS) + " " + shell::quoted(log) + " " + total[1].str());
  EXPECT_EQ(checked.status, 0) << checked.output;
}

} // namespace
