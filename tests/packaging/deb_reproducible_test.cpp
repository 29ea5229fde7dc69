// The same bytes from the same sources: the Debian packages built from two
// copies of the tree in folders of other names and depths, each in fresh
// folders (build_debs_twice.sh, run once as this test's fixture), equal each
// other byte for byte, the source package and the debugging symbols too,
// and hold no path of either build. scripts/compare-debs.sh makes the
// comparison, and diffoscope says where packages differ; a timestamp or a
// build path planted into the second package must make it fail, naming the
// entry.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "shell_command.h"

namespace fs = std::filesystem;

namespace {

using shell::run;

// The file in a folder of the fixture's output whose name starts so and
// ends so, or "".
std::string file_in(const std::string &folder, const std::string &start, const std::string &end) {
  std::error_code unreadable;
  for (const auto &entry : fs::directory_iterator(folder, unreadable)) {
    const std::string name = entry.path().filename();
    if (name.size() >= start.size() + end.size() && name.rfind(start, 0) == 0 &&
        name.compare(name.size() - end.size(), end.size(), end) == 0)
      return entry.path();
  }
  return "";
}

// Changes the unpacked package in dir before it is packed again: nothing,
// one entry's time, or a build path written into the program.
struct reproducible_case {
  const char *name;
  const char *arch;
  const char *package; // the package's name
  const char *plant;   // shell commands run in the unpacked tree; $BUILD_PATH is a build folder
  const char *said;    // what the comparison must say, or empty when it must pass
};
void PrintTo(const reproducible_case &c, std::ostream *os) { *os << c.name; }

constexpr const char *no_repack = nullptr;
constexpr const char *unchanged = ":";
constexpr const char *planted_time = "touch -d 2001-02-03 usr/share/doc/datecolor/copyright";
constexpr const char *planted_path =
    "printf '%s' \"$BUILD_PATH\" >>usr/libexec/datecolor/datecolor";

// clang-format off
const reproducible_case reproducible_cases[] = {
  // name                   arch     package             plant         what the comparison says
  { "amd64_same",           "amd64", "datecolor",        no_repack,    "" },
  { "arm64_same",           "arm64", "datecolor",        no_repack,    "" },
  { "amd64_symbols_same",   "amd64", "datecolor-dbgsym", no_repack,    "" },
  { "arm64_symbols_same",   "arm64", "datecolor-dbgsym", no_repack,    "" },
  // Packing again as the build does changes nothing, so a plant alone
  // makes the difference below.
  { "amd64_repacked",       "amd64", "datecolor",        unchanged,    "" },
  { "arm64_repacked",       "arm64", "datecolor",        unchanged,    "" },
  { "amd64_planted_time",   "amd64", "datecolor",        planted_time, "./usr/share/doc/datecolor/copyright" },
  { "arm64_planted_time",   "arm64", "datecolor",        planted_time, "./usr/share/doc/datecolor/copyright" },
  { "amd64_planted_path",   "amd64", "datecolor",        planted_path, "usr/libexec/datecolor/datecolor holds the build path" },
  { "arm64_planted_path",   "arm64", "datecolor",        planted_path, "usr/libexec/datecolor/datecolor holds the build path" },
};
// clang-format on

class ReproducibleTest : public testing::TestWithParam<reproducible_case> {};

TEST_P(ReproducibleTest, SecondBuildEqualsTheFirst) {
  const reproducible_case &c = GetParam();
  const std::string out = DEBS_DIR;
  const std::string start = std::string(c.package) + "_";
  const std::string end = std::string("_") + c.arch + ".deb";
  const std::string first = file_in(out + "/first/" + c.arch, start, end);
  std::string second = file_in(out + "/second/" + c.arch, start, end);
  ASSERT_NE(first, "") << "no first " << c.arch << " package in " << out;
  ASSERT_NE(second, "") << "no second " << c.arch << " package in " << out;

  std::vector<std::string> paths;
  std::istringstream listed(
      std::string(std::istreambuf_iterator<char>(std::ifstream(out + "/paths").rdbuf()), {}));
  for (std::string path; std::getline(listed, path);)
    paths.push_back(path);
  ASSERT_GE(paths.size(), 4u) << "no build paths listed in " << out;

  char tmpl[] = "/tmp/datecolor-repack-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string work = tmpl;
  if (c.plant) {
    // Packed again as the build packs it: its entries' own times and the
    // package's time, which is that of its top folder.
    const std::string repacked = work + "/" + fs::path(second).filename().string();
    const shell::result r =
        run("set -e; cd " + shell::quoted(work) + "; dpkg-deb --raw-extract " +
            shell::quoted(second) + " tree; epoch=$(stat -c %Y tree/usr); (cd tree && BUILD_PATH=" +
            shell::quoted(paths.back()) + "; " + c.plant + "); SOURCE_DATE_EPOCH=$epoch dpkg-deb " +
            "--root-owner-group --build tree " + shell::quoted(repacked) + " >/dev/null");
    ASSERT_EQ(r.status, 0) << r.output;
    second = repacked;
  }

  std::string command = std::string(COMPARE_DEBS) + " " + shell::quoted(first) + " " +
                        shell::quoted(second) + " --no-paths";
  for (const std::string &path : paths)
    command += " " + shell::quoted(path);
  const shell::result compared = run(command);
  fs::remove_all(work);
  if (*c.said == '\0') {
    EXPECT_EQ(compared.status, 0) << compared.output;
    EXPECT_EQ(compared.output, "");
  } else {
    EXPECT_EQ(compared.status, 1) << compared.output;
    EXPECT_NE(compared.output.find(c.said), std::string::npos) << compared.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Debs, ReproducibleTest, testing::ValuesIn(reproducible_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The source package: the upstream tarball, the Debian tarball and the
// description, the same bytes from both copies.
TEST(SourcePackage, IsTheSameBytesFromBothCopies) {
  const std::string out = DEBS_DIR;
  for (const char *end : {".orig.tar.gz", ".debian.tar.xz", ".dsc"}) {
    const std::string first = file_in(out + "/first/amd64", "datecolor_", end);
    const std::string second = file_in(out + "/second/amd64", "datecolor_", end);
    ASSERT_NE(first, "") << "no " << end << " in " << out << "/first/amd64";
    const shell::result compared =
        run("cmp " + shell::quoted(first) + " " + shell::quoted(second) +
            " || diffoscope --text - " + shell::quoted(first) + " " + shell::quoted(second));
    EXPECT_EQ(compared.status, 0) << compared.output;
  }
}

} // namespace
