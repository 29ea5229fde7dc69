// scripts/missing-packages.sh, which scripts/install-deps.sh and the run list
// test ask whether a package is installed, against what dpkg-query reports on
// machines with more than one architecture: a fake dpkg and dpkg-query, put
// first on PATH, answer as Debian's would.
#include <cstdio>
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
};
// clang-format on

// Writes an executable script.
void write_script(const fs::path &path, const std::string &text) {
  std::ofstream(path) << "#!/bin/sh\n" << text;
  fs::permissions(path, fs::perms::owner_all);
}

class MissingPackagesTest : public testing::TestWithParam<status_case> {
protected:
  fs::path bin;
  void SetUp() override {
    char tmpl[] = "/tmp/datecolor-status-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    bin = tmpl;
  }
  void TearDown() override { fs::remove_all(bin); }
};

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

} // namespace
