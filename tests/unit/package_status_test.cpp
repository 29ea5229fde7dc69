// What set-up reads of the installed packages, against a fake dpkg and
// dpkg-query put first on PATH that answer as Debian's would:
// scripts/helpers/missing-packages.sh, which scripts/install-deps.sh and the run list
// test ask whether a package is installed, on machines with more than one
// architecture; and scripts/helpers/fresh-build-folders.sh, which builds afresh a
// build folder made before the installed packages changed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct status_case {
  const char *name;
  const char *native;  // what dpkg --print-architecture says
  const char *listing; // what dpkg-query -W prints: name, architecture, status
  const char *asked;   // the names given to the script
  const char *missing; // what it should print
};

// Names the case in gtest's messages.
void PrintTo(const status_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const status_case status_cases[] = {
  // name                            native   dpkg-query's lines                                   asked                     missing
  { "NativeInstalled",               "amd64", "cmake\tamd64\tii \n",                               "cmake",                  "" },
  { "NotKnown",                      "amd64", "",                                                  "cmake",                  "cmake\n" },
  { "ArchitectureAll",               "amd64", "fonts-dejavu-core\tall\tii \n",                     "fonts-dejavu-core",      "" },
  // A second architecture's line, before or after the native one, decides nothing.
  { "ForeignInstalledNativeRemoved", "amd64", "libc6\tarm64\tii \nlibc6\tamd64\trc \n",            "libc6",                  "libc6\n" },
  { "NativeRemovedForeignInstalled", "amd64", "libc6\tamd64\trc \nlibc6\tarm64\tii \n",            "libc6",                  "libc6\n" },
  { "ForeignOnly",                   "amd64", "libfoo-dev\ti386\tii \n",                           "libfoo-dev",             "libfoo-dev\n" },
  { "BothInstalled",                 "amd64", "libc6\tarm64\tii \nlibc6\tamd64\tii \n",            "libc6",                  "" },
  { "NativeInstalledForeignHalf",    "amd64", "libc6\tamd64\tii \nlibc6\ti386\tiU \n",             "libc6",                  "" },
  { "NativeHalfInstalled",           "amd64", "libc6\tamd64\tiH \n",                               "libc6",                  "libc6\n" },
  { "NativeWithError",               "amd64", "libc6\tamd64\tiiR\n",                               "libc6",                  "libc6\n" },
  // An arm64 machine: amd64 is the foreign one there.
  { "ArmMachineAmd64Line",           "arm64", "cmake\tamd64\tii \n",                               "cmake",                  "cmake\n" },
  { "ArmMachineOwnLine",             "arm64", "cmake\tamd64\trc \ncmake\tarm64\tii \n",            "cmake",                  "" },
  // A name with its architecture asks for that one.
  { "QualifiedInstalled",            "amd64", "liballegro5-dev\tamd64\tii \nliballegro5-dev\tarm64\tii \n", "liballegro5-dev:arm64", "" },
  { "QualifiedOnlyNative",           "amd64", "liballegro5-dev\tamd64\tii \n",                     "liballegro5-dev:arm64",  "liballegro5-dev:arm64\n" },
  { "SeveralInOrder",                "amd64", "a\tamd64\tii \nc\tarm64\tii \n",                    "a b c c:arm64",          "b\nc\n" },
  // A name in two lists is asked for twice, and missing once.
  { "NamedTwice",                    "amd64", "a\tamd64\tii \n",                                  "b a b",                  "b\n" },
};
// clang-format on

// Writes an executable script.
void write_script(const fs::path &path, const std::string &text) {
  std::ofstream(path) << "#!/bin/sh\n" << text;
  fs::permissions(path, fs::perms::owner_all);
}

// A scratch folder for the fake commands, removed after the test.
class FakeDpkgTest : public testing::Test {
protected:
  fs::path bin;
  void SetUp() override {
    char tmpl[] = "/tmp/datecolor-status-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    bin = tmpl;
  }
  void TearDown() override { fs::remove_all(bin); }
};

class MissingPackagesTest : public FakeDpkgTest, public testing::WithParamInterface<status_case> {};

TEST_P(MissingPackagesTest, ReadsTheAskedArchitecturesLine) {
  const status_case &c = GetParam();
  std::ofstream(bin / "listing") << c.listing;
  write_script(bin / "dpkg", std::string("echo ") + c.native + "\n");
  // dpkg-query fails when a name is unknown, as the real one does.
  write_script(bin / "dpkg-query", "cat '" + (bin / "listing").string() + "'\n[ -s '" +
                                       (bin / "listing").string() + "' ]\n");
  const std::string command =
      "PATH='" + bin.string() + "':\"$PATH\" " MISSING_PACKAGES " " + c.asked + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
    output.append(buf, n);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << output;
  EXPECT_EQ(output, c.missing) << "asked for " << c.asked << ", dpkg-query said:\n" << c.listing;
}

INSTANTIATE_TEST_SUITE_P(Multiarch, MissingPackagesTest, testing::ValuesIn(status_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A build folder made under the packages dpkg-query listed before, then
// prepared again under those it lists after. Listings are what
// scripts/helpers/packages-state.sh asks for: status, package:architecture, version.
struct state_case {
  const char *name;
  const char *before; // null: the folder was made without a record of the packages
  const char *after;
  bool kept; // whether what was built in the folder is still there
};

void PrintTo(const state_case &c, std::ostream *os) { *os << c.name; }

constexpr const char *bookworm_u14 = "ii  libc6-dev:amd64 2.36-9+deb12u14\n"
                                     "ii  g++-12:amd64 12.2.0-14+deb12u1\n"
                                     "ii  cmake:amd64 3.25.1-1\n";

// clang-format off
const state_case state_cases[] = {
  // name                   before         after
  { "SamePackages",         bookworm_u14,  bookworm_u14,                                        true },
  { "SameInOtherOrder",     bookworm_u14,  "ii  cmake:amd64 3.25.1-1\nii  g++-12:amd64 12.2.0-14+deb12u1\n"
                                           "ii  libc6-dev:amd64 2.36-9+deb12u14\n",             true },
  // Packages that are not installed, or that no build reads, build nothing.
  { "RemovedOneStaysOut",   bookworm_u14,  "ii  libc6-dev:amd64 2.36-9+deb12u14\nii  g++-12:amd64 12.2.0-14+deb12u1\n"
                                           "ii  cmake:amd64 3.25.1-1\nrc  libfoo-dev:amd64 1.0-1\n", true },
  { "ToolAdded",            bookworm_u14,  "ii  libc6-dev:amd64 2.36-9+deb12u14\nii  g++-12:amd64 12.2.0-14+deb12u1\n"
                                           "ii  cmake:amd64 3.25.1-1\nii  autopkgtest:all 5.28\n", true },
  // A point release's libc6-dev: new headers dated days before the build.
  { "HeadersUpgraded",      bookworm_u14,  "ii  libc6-dev:amd64 2.36-9+deb12u15\nii  g++-12:amd64 12.2.0-14+deb12u1\n"
                                           "ii  cmake:amd64 3.25.1-1\n",                        false },
  { "CompilerUpgraded",     bookworm_u14,  "ii  libc6-dev:amd64 2.36-9+deb12u14\nii  g++-12:amd64 12.2.0-14+deb12u2\n"
                                           "ii  cmake:amd64 3.25.1-1\n",                        false },
  { "DevelopmentAdded",     bookworm_u14,  "ii  libc6-dev:amd64 2.36-9+deb12u14\nii  g++-12:amd64 12.2.0-14+deb12u1\n"
                                           "ii  cmake:amd64 3.25.1-1\nii  libgtest-dev:amd64 1.12.1-0.2\n", false },
  { "ArchitectureAdded",    bookworm_u14,  "ii  libc6-dev:amd64 2.36-9+deb12u14\nii  g++-12:amd64 12.2.0-14+deb12u1\n"
                                           "ii  cmake:amd64 3.25.1-1\nii  libc6-dev:arm64 2.36-9+deb12u14\n", false },
  { "PackageRemoved",       bookworm_u14,  "rc  libc6-dev:amd64 2.36-9+deb12u14\nii  g++-12:amd64 12.2.0-14+deb12u1\n"
                                           "ii  cmake:amd64 3.25.1-1\n",                        false },
  { "MadeWithoutRecord",    nullptr,       bookworm_u14,                                        false },
};
// clang-format on

class FreshBuildFoldersTest : public FakeDpkgTest, public testing::WithParamInterface<state_case> {
protected:
  // Runs scripts/helpers/fresh-build-folders.sh on folder with dpkg-query listing
  // the packages given; returns its exit status.
  int prepare(const fs::path &folder, const std::string &listing) {
    std::ofstream(bin / "listing") << listing;
    write_script(bin / "dpkg-query", "cat '" + (bin / "listing").string() + "'\n");
    const std::string command = "PATH='" + bin.string() + "':\"$PATH\" " FRESH_BUILD_FOLDERS " '" +
                                folder.string() + "' >/dev/null";
    return std::system(command.c_str());
  }
};

TEST_P(FreshBuildFoldersTest, BuildsAfreshWhenTheInstalledPackagesChanged) {
  const state_case &c = GetParam();
  const fs::path folder = bin / "build";
  if (c.before)
    ASSERT_EQ(prepare(folder, c.before), 0);
  else
    fs::create_directory(folder);
  std::ofstream(folder / "object.o") << "built under the first packages";

  ASSERT_EQ(prepare(folder, c.after), 0);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(fs::exists(folder / "object.o"), c.kept);
  // Prepared again under the same packages, the folder is kept.
  std::ofstream(folder / "object.o") << "built under the second packages";
  ASSERT_EQ(prepare(folder, c.after), 0);
  EXPECT_TRUE(fs::exists(folder / "object.o"));
}

INSTANTIATE_TEST_SUITE_P(PackageStates, FreshBuildFoldersTest, testing::ValuesIn(state_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
