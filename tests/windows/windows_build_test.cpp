// What goes into the Windows build: the same bytes from the same sources
// wherever the tree and the library cache are, no path of the machine that
// built it, and a README that names the library releases inside the program
// and carries FreeType's own credit line.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "window_harness.h"
#include "wine_session.h"

namespace fs = std::filesystem;

namespace {

// How long a tool run on the packages may take, and one whole Windows build
// of the program against cached libraries.
constexpr double tool_limit = 120;
constexpr double build_limit = 900;

// Runs a tool and returns what it did.
wine::result tool(const std::vector<std::string> &argv) { return wine::run(argv, {}, tool_limit); }

// Runs a shell command line and returns what it did.
wine::result shell(const std::string &line) { return tool({"sh", "-c", line}); }

// A path quoted for the shell.
std::string quoted(const std::string &path) { return "'" + path + "'"; }

// A file of the built zip, by its name inside the package's folder.
std::string zipped(const std::string &name) {
  return tool({"unzip", "-p", WINDOWS_ZIP, std::string(WINDOWS_PACKAGE) + "/" + name}).out;
}

// Text with every run of white space made one space, for comparing
// paragraphs that are wrapped differently.
std::string one_line(const std::string &text) {
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The first capture of a pattern in a text, or "" if it is not there.
std::string first_match(const std::string &text, const std::string &pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : "";
}

// The release of a library that the project's checksum list names, from its
// tarball's name: "2.14.3" for freetype-2.14.3.tar.gz.
std::string listed_release(const std::string &library) {
  const std::string sums =
      harness::read_file(PROJECT_SOURCE_DIR "/packaging/windows/vendor.sha256");
  return first_match(sums, "  " + library + "-([0-9.]+)\\.tar\\.gz");
}

// The FreeType version and copyright year that the headers the program was
// compiled against say.
std::string freetype_header() {
  return harness::read_file(WIN64_DEPS "/include/freetype2/freetype/freetype.h");
}
std::string header_freetype_version() {
  const std::string h = freetype_header();
  return first_match(h, "#define FREETYPE_MAJOR +([0-9]+)") + "." +
         first_match(h, "#define FREETYPE_MINOR +([0-9]+)") + "." +
         first_match(h, "#define FREETYPE_PATCH +([0-9]+)");
}

TEST(WindowsZip, ReadmeNamesTheFreeTypeAndAllegroReleasesTheProgramWasBuiltFrom) {
  const std::string freetype = listed_release("freetype");
  ASSERT_FALSE(freetype.empty()) << "vendor.sha256 names no FreeType tarball";
  EXPECT_EQ(header_freetype_version(), freetype)
      << "the libraries were built from another FreeType";

  // Allegro's tarballs carry a fourth number that its version leaves out.
  const std::string allegro = first_match(
      harness::read_file(WIN64_DEPS "/lib/pkgconfig/allegro-static-5.pc"), "\nversion=([0-9.]+)\n");
  ASSERT_FALSE(allegro.empty()) << "allegro-static-5.pc gives no version";
  EXPECT_EQ(listed_release("allegro").rfind(allegro + ".", 0), 0u)
      << "the libraries were built from another Allegro";

  const std::string readme = zipped("README.txt");
  EXPECT_NE(readme.find("\n  FreeType " + freetype + "\n"), std::string::npos) << readme;
  EXPECT_NE(readme.find("\n  Allegro " + allegro + "\n"), std::string::npos) << readme;
}

TEST(WindowsZip, ShipsTheFreeTypeLicenceAndCreditOfTheReleaseBuilt) {
  const std::string freetype = "freetype-" + listed_release("freetype");
  const wine::result licence =
      tool({"tar", "-xzOf", VENDOR_DIR "/" + freetype + ".tar.gz", freetype + "/docs/FTL.TXT"});
  ASSERT_EQ(licence.status, 0) << licence.err;
  EXPECT_TRUE(zipped("FreeType-LICENSE.txt") == licence.out)
      << "the zip's FreeType licence is not " << freetype << "'s";

  // The credit the licence asks for, in its own words, with the release's
  // year (the last year of its copyright) and in ASCII.
  std::string credit = one_line(first_match(licence.out, "\"\"\"([^\"]*)\"\"\""));
  ASSERT_NE(credit.find("<year>"), std::string::npos) << "no credit text in FTL.TXT";
  const std::string year = first_match(freetype_header(), "Copyright \\(C\\) [0-9]+-([0-9]+) by");
  ASSERT_FALSE(year.empty());
  credit = std::regex_replace(credit, std::regex("<year>"), year);
  credit = std::regex_replace(credit, std::regex("\u00a9"), "(c)");
  credit = std::regex_replace(credit, std::regex("^ | $"), "");
  EXPECT_NE(one_line(zipped("README.txt")).find(credit), std::string::npos)
      << "the README lacks: " << credit;
}

// A path of the build machine and what it is.
struct machine_path {
  const char *what;
  std::string path;
};
void PrintTo(const machine_path &c, std::ostream *os) { *os << c.what << " " << c.path; }

// Where a text holds the path, as bytes or as UTF-16, or npos.
size_t find_path(const std::string &bytes, const std::string &path) {
  std::string wide;
  for (char c : path)
    wide += std::string{c, '\0'};
  const size_t at = bytes.find(path);
  return at != std::string::npos ? at : bytes.find(wide);
}

// The printable run of text around a place in a program file, for messages.
std::string text_around(const std::string &bytes, size_t at) {
  size_t begin = at, end = at;
  while (begin > 0 && std::isprint(static_cast<unsigned char>(bytes[begin - 1])))
    --begin;
  while (end < bytes.size() && std::isprint(static_cast<unsigned char>(bytes[end])))
    ++end;
  return bytes.substr(begin, end - begin);
}

// The home folder, unless it is unset or the root folder, which every path
// begins with.
std::string home_folder() {
  const char *home = std::getenv("HOME");
  return home && std::string(home).size() > 1 ? home : "/root/";
}

const machine_path machine_paths[] = {
    {"source_tree", PROJECT_SOURCE_DIR},
    {"build_folder", WINDOWS_BUILD},
    {"library_cache", fs::path(WIN64_DEPS).parent_path().string()},
    {"home", home_folder()},
    {"root_home", "/root/"},
    {"temporary_files", "/tmp/"},
    {"users_homes", "/home/"},
    {"work", "/work/"},
};

class MachinePathTest : public testing::TestWithParam<machine_path> {};

TEST_P(MachinePathTest, ProgramDoesNotHoldIt) {
  const std::string exe = harness::read_file(WINDOWS_EXE);
  ASSERT_FALSE(exe.empty());
  const size_t at = find_path(exe, GetParam().path);
  EXPECT_EQ(at, std::string::npos) << "datecolor.exe holds " << text_around(exe, at);
}

INSTANTIATE_TEST_SUITE_P(Paths, MachinePathTest, testing::ValuesIn(machine_paths),
                         [](const auto &info) { return std::string(info.param.what); });

// One more build of the program: a copy of the source tree and a library
// cache, each in a folder of its own.
struct other_build {
  std::string tree, cache;
  std::string exe() const {
    return tree + "/build-win64/stage/" + WINDOWS_PACKAGE + "/datecolor.exe";
  }
  std::string zip() const { return tree + "/dist/" + WINDOWS_PACKAGE + ".zip"; }
  std::string setup() const { return tree + "/dist/" + WINDOWS_PACKAGE + "-setup.exe"; }
};

// Copies the source tree as it stands, with its files' times, leaving out
// build folders, packages and git's data, so that the copy is not a clone.
bool copy_tree(const std::string &to) {
  fs::create_directories(to);
  return shell("tar -C " + quoted(PROJECT_SOURCE_DIR) +
               " --anchored --exclude='./build*' --exclude=./dist --exclude=./.git -cf - . | "
               "tar -C " +
               quoted(to) + " -xf -")
             .status == 0;
}

// The libraries' cache holds this build's libraries, copied byte for byte:
// building them again would take minutes (docs/windows.md says how to check that by hand).
bool copy_cache(const std::string &cache) {
  const std::string root = cache + "/datecolor";
  fs::create_directories(root);
  return tool({"cp", "-a", WIN64_DEPS, root + "/"}).status == 0;
}

// Two builds of the program by scripts/build-windows.sh from two copies of
// the tree in folders of different names and depths, against two copies of
// the library cache in two places, give the same program, zip and
// installer, and the same program as this build's in its own folders.
TEST(WindowsBuild, GivesTheSameBytesFromOtherFoldersAndCacheLocations) {
  char tmpl[] = "/tmp/datecolor-same-bytes-XXXXXX";
  const std::string scratch = mkdtemp(tmpl);
  const other_build builds[] = {
      {scratch + "/one/datecolor", scratch + "/cache"},
      {scratch + "/second-checkout/src/datecolor-copy", scratch + "/elsewhere/xdg-cache"},
  };
  const std::string deps = fs::path(WIN64_DEPS).filename();
  for (const other_build &b : builds) {
    ASSERT_TRUE(copy_tree(b.tree)) << "cannot copy the tree to " << b.tree;
    ASSERT_TRUE(copy_cache(b.cache)) << "cannot copy the library cache to " << b.cache;
    const wine::result r =
        wine::run({b.tree + "/scripts/build-windows.sh"},
                  {"XDG_CACHE_HOME=" + b.cache, "DATECOLOR_VENDOR_DIR=" VENDOR_DIR,
                   "DATECOLOR_WIN64_BUILD", "SOURCE_DATE_EPOCH"},
                  build_limit);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string reused =
        "reusing FreeType and Allegro from " + b.cache + "/datecolor/" + deps;
    ASSERT_NE(r.out.find(reused), std::string::npos) << "the copied libraries were not used:\n"
                                                     << r.out;

    // Nothing of where it was built is left in the program.
    const std::string exe = harness::read_file(b.exe());
    for (const std::string &path : {b.tree, b.cache, scratch}) {
      const size_t at = find_path(exe, path);
      EXPECT_EQ(at, std::string::npos) << b.exe() << " holds " << text_around(exe, at);
    }
  }

  const std::string exe = harness::read_file(builds[0].exe());
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(exe == harness::read_file(builds[1].exe())) << "the two programs differ";
  EXPECT_TRUE(exe == harness::read_file(WINDOWS_EXE)) << "the program differs from this build's";
  EXPECT_TRUE(harness::read_file(builds[0].zip()) == harness::read_file(builds[1].zip()))
      << "the two zips differ";
  EXPECT_TRUE(harness::read_file(builds[0].setup()) == harness::read_file(builds[1].setup()))
      << "the two installers differ";
  fs::remove_all(scratch);
}

// The zip's files carry the time of the commit built, in UTC: zipinfo
// prints it as yyyymmdd.hhmmss, and a zip keeps even seconds only, rounding
// an odd one up.
TEST(WindowsZip, FilesCarryTheCommitsTime) {
  const wine::result commit = tool({"git", "-C", PROJECT_SOURCE_DIR, "log", "-1", "--format=%ct"});
  if (commit.status != 0 || commit.out.empty())
    GTEST_SKIP() << "the sources are not a git checkout";
  const long epoch = (std::stol(commit.out) + 1) / 2 * 2;
  const std::string want =
      shell("TZ=UTC date -d @" + std::to_string(epoch) + " +%Y%m%d.%H%M%S").out.substr(0, 15);
  const wine::result times = shell("TZ=UTC zipinfo -T " + quoted(WINDOWS_ZIP));
  ASSERT_EQ(times.status, 0) << times.err;
  const wine::result names = tool({"unzip", "-Z1", WINDOWS_ZIP});
  ASSERT_EQ(names.status, 0) << names.err;
  std::istringstream lines(times.out);
  int entries = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(std::string(" ") + WINDOWS_PACKAGE + "/") == std::string::npos)
      continue;
    ++entries;
    EXPECT_NE(line.find(" " + want + " "), std::string::npos)
        << line << "\nnot the time of the commit " << commit.out << "which is " << want
        << " (was the zip built from another commit?)";
  }
  EXPECT_EQ(entries, std::count(names.out.begin(), names.out.end(), '\n')) << times.out;
}

} // namespace
