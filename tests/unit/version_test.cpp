// The version in every place of the tree that holds it: scripts/release/tree-version.sh
// prints it when they agree and names the place that disagrees when one does,
// and scripts/release/new-version.sh sets a new one in all of them at once, however
// long the history the files hold. They run on the source tree, or on the
// tree that DATECOLOR_TREE names, whose version DATECOLOR_TREE_VERSION gives:
// a later version's, so that none of them holds only at this one.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <shell_command.h>
#include <sstream>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The tree under test, and its version.
std::string tree_dir() {
  const char *tree = std::getenv("DATECOLOR_TREE");
  return tree ? tree : SOURCE_DIR;
}
std::string tree_version() {
  const char *version = std::getenv("DATECOLOR_TREE_VERSION");
  return version ? version : PROJECT_VERSION;
}

// A version later than the tree's, whatever that is: the next major's.
std::string later_version() { return std::to_string(std::stoi(tree_version()) + 1) + ".2.3"; }

// The text with "$VERSION" standing for the tree's version and "$LATER" for
// a later one.
std::string with_version(std::string text) {
  for (const auto &[name, value] : {std::pair{std::string("$VERSION"), tree_version()},
                                    std::pair{std::string("$LATER"), later_version()}})
    for (size_t at; (at = text.find(name)) != std::string::npos;)
      text.replace(at, name.size(), value);
  return text;
}

// The files that hold the version, as the tree has them.
const char *const version_files[] = {"CMakeLists.txt", "debian/changelog", "packaging/changelog",
                                     "packaging/invalid.datecolor.datecolor.metainfo.xml",
                                     "NEWS.md"};

// The whole text of a file.
std::string read_file(const fs::path &path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A copy of the scripts and the files that hold the version, in a scratch
// folder laid out as the tree is.
class VersionTreeTest : public testing::Test {
protected:
  shell::scratch scratch;
  fs::path tree() const { return scratch.path; }
  void SetUp() override {
    for (const char *file : {"scripts/release/tree-version.sh", "scripts/release/new-version.sh"})
      copy_in(file);
    for (const char *file : version_files)
      copy_in(file);
  }
  void copy_in(const std::string &file) {
    fs::create_directories((tree() / file).parent_path());
    fs::copy_file(fs::path(tree_dir()) / file, tree() / file);
  }
  shell::result run(const std::string &command) {
    return shell::run("cd " + shell::quoted(tree()) + " && " + command + " 2>&1");
  }
};

TEST(TreeVersion, EveryPlaceInTheTreeGivesTheBuildsVersion) {
  const shell::result r =
      shell::run(shell::quoted(tree_dir()) + "/scripts/release/tree-version.sh 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, tree_version() + "\n");
}

// One place whose version is changed behind the others' backs.
struct drift_case {
  const char *name;
  const char *file;
  const char *from; // a regular expression for the text that holds the version
  const char *to;
  const char *says; // what the refusal says after the file's name
  bool every;       // every entry of the file's history changed, not the newest alone
};

void PrintTo(const drift_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const drift_case drift_cases[] = {
  // name                file                                                  from                                 to                                 says                  every
  { "CMake",             "CMakeLists.txt",                                     "project\\(datecolor VERSION [^ ]*", "project(datecolor VERSION 9.9.9", " says 9.9.9",        false },
  { "DebianChangelog",   "debian/changelog",                                   "^datecolor \\([^-]*-",              "datecolor (9.9.9-",               " says 9.9.9",        false },
  { "UpstreamChangelog", "packaging/changelog",                                "^datecolor \\([^)]*\\)",            "datecolor (9.9.9)",               " says 9.9.9",        false },
  { "Metainfo",          "packaging/invalid.datecolor.datecolor.metainfo.xml", "<release version=\"[^\"]*\"",       "<release version=\"9.9.9\"",     " says 9.9.9",        false },
  { "MetainfoNoRelease", "packaging/invalid.datecolor.datecolor.metainfo.xml", "<release version=\"[^\"]*\"",       "<release",                        " holds no version",  true  },
  { "News",              "NEWS.md",                                            "\n## [0-9][^ ]*",                   "\n## 9.9.9",                     " says 9.9.9",        false },
  { "NewsNoVersion",     "NEWS.md",                                            "\n## [0-9][^ ]*",                   "\n## Soon",                      " holds no version",  false },
};
// clang-format on

class VersionDriftTest : public VersionTreeTest, public testing::WithParamInterface<drift_case> {};

TEST_P(VersionDriftTest, IsRefusedInOneLineNamingThePlace) {
  const drift_case &c = GetParam();
  const fs::path file = tree() / c.file;
  const std::string before = read_file(file);
  const std::string after = std::regex_replace(before, std::regex(c.from), c.to,
                                               c.every ? std::regex_constants::format_default
                                                       : std::regex_constants::format_first_only);
  ASSERT_NE(after, before) << "the case changes nothing in " << c.file;
  std::ofstream(file) << after;

  const shell::result r = run("scripts/release/tree-version.sh");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  EXPECT_NE(r.output.find(std::string(c.file) + c.says), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(OnePlaceChanged, VersionDriftTest, testing::ValuesIn(drift_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(VersionTreeTest, NewVersionSetsEveryPlace) {
  const shell::result r = run("SOURCE_DATE_EPOCH=1800000000 scripts/release/new-version.sh " +
                              later_version() + " 'One change.' 'Another.'");
  ASSERT_EQ(r.status, 0) << r.output;
  const shell::result now = run("scripts/release/tree-version.sh");
  EXPECT_EQ(now.output, later_version() + "\n");
  // The changelogs hold the text and parse as Debian's tools read them.
  const shell::result debian =
      run("dpkg-parsechangelog -l debian/changelog -S Version && "
          "dpkg-parsechangelog -l packaging/changelog -S Changes | grep -c '^  \\* '");
  EXPECT_EQ(debian.output, later_version() + "-1\n2\n");
  EXPECT_NE(read_file(tree() / "packaging/invalid.datecolor.datecolor.metainfo.xml")
                .find("<release version=\"" + later_version() + "\" date=\"2027-01-15\"/>"),
            std::string::npos);
}

TEST_F(VersionTreeTest, NewVersionPutsItsChangesAtTheTopOfTheNews) {
  const std::string before = read_file(tree() / "NEWS.md");
  const std::size_t first_section = before.find("\n## ");
  ASSERT_NE(first_section, std::string::npos) << "NEWS.md has no section";
  const std::string version = later_version();

  const shell::result r = run("SOURCE_DATE_EPOCH=1800000000 scripts/release/new-version.sh " +
                              version + " 'One change.' 'Another.'");
  ASSERT_EQ(r.status, 0) << r.output;
  // The title and its words stay on top, every earlier section below.
  const std::string section = "## " + version + " (2027-01-15)\n\n- One change.\n- Another.\n\n";
  const std::string top = before.substr(0, first_section + 1);
  EXPECT_EQ(read_file(tree() / "NEWS.md"), top + section + before.substr(first_section + 1));
}

// A file whose history is long: what sed prints of it is more than a pipe
// holds, and the scripts still take the newest entry.
struct history_case {
  const char *name;
  const char *file;
  const char *after; // the history goes after the first line holding this
  const char *entry; // one older entry
  int entries;
  const char *command;
  const char *says;
};

void PrintTo(const history_case &c, std::ostream *os) { *os << c.name; }

constexpr const char *older_release = "    <release version=\"0.0.1\" date=\"2000-01-01\"/>\n";
constexpr const char *older_entry =
    "\ndatecolor (0.0.1-1) unstable; urgency=medium\n\n  * An older release.\n\n"
    " -- datecolor maintainers <maintainers@datecolor.invalid>  Sat, 01 Jan 2000 00:00:00 +0000\n";

// clang-format off
const history_case history_cases[] = {
  // name                 file                                                  after         entry          entries command                                                                           says
  { "MetainfoReleases",   "packaging/invalid.datecolor.datecolor.metainfo.xml", "<release ",  older_release, 30000,  "scripts/release/tree-version.sh",                                                "$VERSION\n" },
  { "DebianChangelog",    "debian/changelog",                                   "\n -- ",     older_entry,   3000,   "SOURCE_DATE_EPOCH=1800000000 scripts/release/new-version.sh $LATER 'A change.'", "datecolor is $LATER now" },
};
// clang-format on

class LongHistoryTest : public VersionTreeTest, public testing::WithParamInterface<history_case> {};

TEST_P(LongHistoryTest, GivesTheNewestEntry) {
  const history_case &c = GetParam();
  const fs::path file = tree() / c.file;
  std::string text = read_file(file);
  const size_t at = text.find(c.after);
  ASSERT_NE(at, std::string::npos) << c.file << " holds no " << c.after;
  std::string history;
  for (int i = 0; i < c.entries; i++)
    history += c.entry;
  text.insert(text.find('\n', at + 1) + 1, history);
  std::ofstream(file) << text;

  const shell::result r = run(with_version(c.command));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(with_version(c.says)), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Histories, LongHistoryTest, testing::ValuesIn(history_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A version that new-version.sh refuses, leaving every file as it was.
struct refused_case {
  const char *name;
  const char *version;
  const char *says;
};

void PrintTo(const refused_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const refused_case refused_cases[] = {
  // name          version        says
  { "NotLater",    "0.9.0",       "is not later than" },
  { "Same",        "$VERSION",    "is not later than" },
  { "TwoNumbers",  "2.0",         "is not three numbers" },
  { "WithSuffix",  "2.0.0~rc1",   "is not three numbers" },
};
// clang-format on

class NewVersionRefusedTest : public VersionTreeTest,
                              public testing::WithParamInterface<refused_case> {};

TEST_P(NewVersionRefusedTest, ChangesNothing) {
  const refused_case &c = GetParam();
  std::string before;
  for (const char *file : version_files)
    before += read_file(tree() / file);
  const shell::result r = run("scripts/release/new-version.sh " +
                              shell::quoted(with_version(c.version)) + " 'A change.'");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  std::string after;
  for (const char *file : version_files)
    after += read_file(tree() / file);
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(BadVersions, NewVersionRefusedTest, testing::ValuesIn(refused_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
