// The version in every place of the tree that holds it: scripts/release/tree-version.sh
// prints it when they agree and names the place that disagrees when one does,
// and scripts/release/new-version.sh sets a new one in all of them at once.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <shell_command.h>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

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
    fs::copy_file(fs::path(SOURCE_DIR) / file, tree() / file);
  }
  shell::result run(const std::string &command) {
    return shell::run("cd " + shell::quoted(tree()) + " && " + command + " 2>&1");
  }
};

TEST(TreeVersion, EveryPlaceInTheTreeGivesTheBuildsVersion) {
  const shell::result r = shell::run(SOURCE_DIR "/scripts/release/tree-version.sh 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, PROJECT_VERSION "\n");
}

// One place whose version is changed behind the others' backs.
struct drift_case {
  const char *name;
  const char *file;
  const char *from; // a regular expression for the text that holds the version
  const char *to;
  const char *says; // what the refusal says after the file's name
};

void PrintTo(const drift_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const drift_case drift_cases[] = {
  // name                file                                                  from                                 to                                 says
  { "CMake",             "CMakeLists.txt",                                     "project\\(datecolor VERSION [^ ]*", "project(datecolor VERSION 9.9.9", " says 9.9.9" },
  { "DebianChangelog",   "debian/changelog",                                   "^datecolor \\([^-]*-",              "datecolor (9.9.9-",               " says 9.9.9" },
  { "UpstreamChangelog", "packaging/changelog",                                "^datecolor \\([^)]*\\)",            "datecolor (9.9.9)",               " says 9.9.9" },
  { "Metainfo",          "packaging/invalid.datecolor.datecolor.metainfo.xml", "<release version=\"[^\"]*\"",       "<release version=\"9.9.9\"",     " says 9.9.9" },
  { "MetainfoNoRelease", "packaging/invalid.datecolor.datecolor.metainfo.xml", "<release version=\"[^\"]*\"",       "<release",                        " holds no version" },
  { "News",              "NEWS.md",                                            "\n## [0-9][^ ]*",                   "\n## 9.9.9",                     " says 9.9.9" },
  { "NewsNoVersion",     "NEWS.md",                                            "\n## [0-9][^ ]*",                   "\n## Soon",                      " holds no version" },
};
// clang-format on

class VersionDriftTest : public VersionTreeTest, public testing::WithParamInterface<drift_case> {};

TEST_P(VersionDriftTest, IsRefusedInOneLineNamingThePlace) {
  const drift_case &c = GetParam();
  const fs::path file = tree() / c.file;
  const std::string before = read_file(file);
  const std::string after =
      std::regex_replace(before, std::regex(c.from), c.to, std::regex_constants::format_first_only);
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
  const shell::result r = run(
      "SOURCE_DATE_EPOCH=1800000000 scripts/release/new-version.sh 1.2.3 'One change.' 'Another.'");
  ASSERT_EQ(r.status, 0) << r.output;
  const shell::result now = run("scripts/release/tree-version.sh");
  EXPECT_EQ(now.output, "1.2.3\n");
  // The changelogs hold the text and parse as Debian's tools read them.
  const shell::result debian =
      run("dpkg-parsechangelog -l debian/changelog -S Version && "
          "dpkg-parsechangelog -l packaging/changelog -S Changes | grep -c '^  \\* '");
  EXPECT_EQ(debian.output, "1.2.3-1\n2\n");
  EXPECT_NE(read_file(tree() / "packaging/invalid.datecolor.datecolor.metainfo.xml")
                .find("<release version=\"1.2.3\" date=\"2027-01-15\"/>"),
            std::string::npos);
}

// A version later than the tree's, made from it, so that the test holds at
// every version: the next major one.
std::string next_major_version() { return std::to_string(std::stoi(PROJECT_VERSION) + 1) + ".0.0"; }

TEST_F(VersionTreeTest, NewVersionPutsItsChangesAtTheTopOfTheNews) {
  const std::string before = read_file(tree() / "NEWS.md");
  const std::size_t first_section = before.find("\n## ");
  ASSERT_NE(first_section, std::string::npos) << "NEWS.md has no section";
  const std::string version = next_major_version();

  const shell::result r = run("SOURCE_DATE_EPOCH=1800000000 scripts/release/new-version.sh " +
                              version + " 'One change.' 'Another.'");
  ASSERT_EQ(r.status, 0) << r.output;
  // The title and its words stay on top, every earlier section below.
  const std::string section = "## " + version + " (2027-01-15)\n\n- One change.\n- Another.\n\n";
  const std::string top = before.substr(0, first_section + 1);
  EXPECT_EQ(read_file(tree() / "NEWS.md"), top + section + before.substr(first_section + 1));
}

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
  { "Same",        PROJECT_VERSION, "is not later than" },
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
  const shell::result r =
      run("scripts/release/new-version.sh " + shell::quoted(c.version) + " 'A change.'");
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
