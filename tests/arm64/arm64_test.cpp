// The arm64 package, cross-built from the source package, run under
// qemu-aarch64-static on
// the test's own Xvfb, with the arm64 libraries installed beside the
// machine's own: its frames against the reference painter's and against the
// amd64 program's, real clicks, endings and start-up failures; and its
// package against the amd64 one. Each emulated start costs many seconds
// (llvmpipe compiles its shaders under emulation), so each run checks as
// much as it can.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "golden_frames.h"
#include "shell_command.h"
#include "window_fixture.h"
#include "window_harness.h"

namespace fs = std::filesystem;
using harness::program;
using harness::rgb;

namespace {

// How long an emulated program may take to show its first frame or to end,
// and any one harness call meanwhile.
constexpr double emulated_limit = 180;
// How long a shown window may take to show a frame: an emulated program
// draws some frames a second.
constexpr double frame_limit = 30;

using shell::run;

// The packages the package tests' fixture built from the source package:
// the arm64 one, its program unpacked once for the tests that start it
// alone, and the amd64 one from the same copy of the tree.
struct packages {
  std::string arm64, amd64, program, error;
};

// The package of the architecture in the fixture's first build, or "".
std::string package_of(const std::string &arch) {
  const std::string folder = std::string(DEBS_DIR) + "/first/" + arch;
  std::error_code unreadable;
  for (const auto &entry : fs::directory_iterator(folder, unreadable)) {
    const std::string name = entry.path().filename();
    if (name.rfind("datecolor_", 0) == 0 && entry.path().extension() == ".deb")
      return entry.path();
  }
  return "";
}

const packages &debs() {
  static const shell::scratch unpacked;
  static const packages made = [] {
    packages p;
    p.arm64 = package_of("arm64");
    p.amd64 = package_of("amd64");
    if (p.arm64.empty() || p.amd64.empty()) {
      p.error = std::string("no arm64 or amd64 package in ") + DEBS_DIR;
      return p;
    }
    const shell::result r =
        run("dpkg-deb -x " + shell::quoted(p.arm64) + " " + shell::quoted(unpacked.path));
    if (r.status != 0)
      p.error = "cannot unpack " + p.arm64 + ": " + r.output;
    p.program = unpacked.path + "/usr/libexec/datecolor/datecolor";
    return p;
  }();
  return made;
}

// The arm64 program started through qemu-aarch64-static. Its ELF
// interpreter and libraries are the arm64 ones installed multiarch, under
// /lib and /usr/lib/aarch64-linux-gnu, so the root needs no prefix.
harness::launch_options emulated(const std::string &executable, double scale = 1) {
  harness::launch_options options;
  options.wrapper = {"qemu-aarch64-static"};
  options.executable = executable;
  options.scale = scale;
  return options;
}

class Arm64Test : public WindowTest {
protected:
  void SetUp() override {
    ASSERT_EQ(debs().error, "");
    harness::set_call_limit(emulated_limit);
    ASSERT_TRUE(harness::start_x({}, harness::large_screen)) << "cannot start Xvfb";
  }
  void TearDown() override {
    WindowTest::TearDown();
    harness::set_call_limit(harness::default_call_limit);
  }

  // Starts the program as given in dir and waits for its first frame.
  void start_in(const std::string &dir, const harness::launch_options &options) {
    p = harness::launch(dir, options);
    ASSERT_TRUE(harness::wait_window(p, emulated_limit))
        << "no " << p.width << "x" << p.height << " window; stderr: " << stderr_text();
  }

  // The reference painter's frame for the date at the scale.
  harness::image reference(int month, int day, int year, double scale = 1) {
    std::string error;
    harness::image want = harness::reference_frame(month, day, year, error, scale);
    EXPECT_FALSE(want.pixels.empty()) << "the reference painter showed no window: " << error;
    return want;
  }

  // Expects the program's whole frame to become want.
  void expect_frame(const harness::image &want, const std::string &name) {
    const harness::image got = golden::wait_frame(p, want, frame_limit);
    if (!(got == want))
      ADD_FAILURE() << golden::mismatch(name, got, want);
  }
};

// The package unpacked, with Debian's font where fonts-dejavu-core puts it
// so that the package's relative link reaches it; the program started
// under emulation from the folder the launcher would start it in. Its first
// frame and its frame after real clicks (each field stepped, two wrapping)
// equal the reference painter's; Escape ends it with status 0 and nothing
// written.
TEST_F(Arm64Test, UnpackedPackageDrawsStepsAndEndsOnEscape) {
  shell::scratch root;
  const shell::result unpacked =
      run("dpkg-deb -x " + shell::quoted(debs().arm64) + " " + shell::quoted(root.path));
  ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  fs::create_directories(root.path + fs::path(DEJAVU_SANS_TTF).parent_path().string());
  fs::copy_file(DEJAVU_SANS_TTF, root.path + DEJAVU_SANS_TTF);

  // Where the launcher goes and what it runs, from the launcher itself.
  const std::string launcher = harness::read_file(root.path + "/usr/bin/datecolor");
  std::smatch cd, exec;
  ASSERT_TRUE(std::regex_search(launcher, cd, std::regex(R"re(\ncd "\$here/([^"]+)")re")))
      << launcher;
  ASSERT_TRUE(std::regex_search(launcher, exec, std::regex(R"re(\nexec "\$here/([^"]+)")re")))
      << launcher;
  const std::string folder = fs::weakly_canonical(root.path + "/usr/bin/" + cd[1].str());
  const std::string elf = fs::weakly_canonical(root.path + "/usr/bin/" + exec[1].str());
  ASSERT_TRUE(fs::exists(folder + "/DejaVuSans.ttf")) << folder;
  const shell::result kind = run("file -b " + shell::quoted(elf));
  ASSERT_NE(kind.output.find("ARM aarch64"), std::string::npos) << kind.output;

  const harness::image first = reference(1, 1, 0);
  const harness::image stepped = reference(2, 31, 99);
  ASSERT_FALSE(HasFailure());
  ASSERT_NO_FATAL_FAILURE(start_in(folder, emulated(elf)));
  expect_frame(first, "arm64_first_1_1_0");

  // Right on Month steps it up; left on Day and on Year wrap them down.
  harness::click(p, expected::box_x, expected::month_y, harness::x_right);
  EXPECT_DATE(2, 1, 0);
  harness::click(p, expected::box_x, expected::day_y, harness::x_left);
  EXPECT_DATE(2, 31, 0);
  harness::click(p, expected::box_x, expected::year_y, harness::x_left);
  EXPECT_DATE(2, 31, 99);
  expect_frame(stepped, "arm64_stepped_2_31_99");

  harness::move(p, 300, 100);
  harness::key("Escape");
  EXPECT_EQ(harness::wait_exit(p, emulated_limit), 0);
  EXPECT_EQ(stdout_text(), "");
  EXPECT_EQ(stderr_text(), "");
}

// At Xft.dpi 192 the arm64 program draws the same 960x540 frame as the amd64
// program, and the close request ends it with status 0 and nothing written.
TEST_F(Arm64Test, AtScaleTwoEqualsTheAmd64FrameAndEndsOnCloseRequest) {
  harness::set_resources("Xft.dpi:\t192\n");
  harness::launch_options native;
  native.scale = 2;
  ASSERT_NO_FATAL_FAILURE(start_in(harness::make_workdir(), native));
  const harness::image amd64 = harness::grab(p, 0, 0, p.width, p.height);
  harness::send_close(p);
  ASSERT_EQ(harness::wait_exit(p), 0) << stderr_text();

  ASSERT_NO_FATAL_FAILURE(start_in(harness::make_workdir(), emulated(debs().program, 2)));
  expect_frame(amd64, "arm64_scale_2");
  harness::send_close(p);
  EXPECT_EQ(harness::wait_exit(p, emulated_limit), 0);
  EXPECT_EQ(stdout_text(), "");
  EXPECT_EQ(stderr_text(), "");
}

// Start-up failures: the whole line on stderr and status 1, as the amd64
// program says it.
struct failure_case {
  const char *name;
  void (*prepare)(const std::string &dir, harness::launch_options &options);
  std::string line; // $DIR is the working directory
};
void PrintTo(const failure_case &c, std::ostream *os) { *os << c.name; }

const failure_case failure_cases[] = {
    {"font_missing",
     [](const std::string &dir, harness::launch_options &) { fs::remove(dir + "/DejaVuSans.ttf"); },
     expected::font_failure_line(" $DIR", "No such file or directory")},
    {"no_display",
     [](const std::string &, harness::launch_options &options) { options.env = {"DISPLAY"}; },
     "datecolor: cannot install the mouse driver; is DISPLAY set to a running X server with "
     "OpenGL?\n"},
};

class Arm64StartupFailureTest : public Arm64Test,
                                public testing::WithParamInterface<failure_case> {};

TEST_P(Arm64StartupFailureTest, SaysTheWholeLineAndExitsWithOne) {
  const std::string dir = harness::make_workdir();
  harness::launch_options options = emulated(debs().program);
  GetParam().prepare(dir, options);
  p = harness::launch(dir, options);
  EXPECT_EQ(harness::wait_exit(p, emulated_limit), 1);
  std::string line = GetParam().line;
  const size_t at = line.find("$DIR");
  if (at != std::string::npos)
    line.replace(at, 4, dir);
  EXPECT_EQ(stderr_text(), line);
  EXPECT_EQ(stdout_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Failures, Arm64StartupFailureTest, testing::ValuesIn(failure_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A control field of a package, without its trailing newline.
std::string control_field(const std::string &deb, const std::string &field) {
  const shell::result r = run("dpkg-deb -f " + shell::quoted(deb) + " " + field);
  return r.status == 0 ? r.output.substr(0, r.output.find_last_not_of('\n') + 1) : "";
}

class Arm64Package : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(debs().error, ""); }
};

// Control fields: the architecture the program is built for, and the rest
// as in the amd64 package (Installed-Size aside, which counts the program).
struct field_case {
  const char *field;
  const char *arm64; // the arm64 package's value, or null for the amd64 package's
  const char *amd64; // the amd64 package's value, if checked
};
void PrintTo(const field_case &c, std::ostream *os) { *os << c.field; }

// clang-format off
const field_case field_cases[] = {
  // field           arm64      amd64
  { "Architecture",  "arm64",   "amd64" },
  { "Package",       nullptr,   "datecolor" },
  { "Version",       nullptr,   nullptr },
  { "Depends",       nullptr,   nullptr },
  { "Section",       nullptr,   nullptr },
  { "Maintainer",    nullptr,   nullptr },
  { "Description",   nullptr,   nullptr },
};
// clang-format on

class Arm64FieldTest : public Arm64Package, public testing::WithParamInterface<field_case> {};

TEST_P(Arm64FieldTest, AsTheAmd64PackageSays) {
  const field_case &c = GetParam();
  const std::string amd64 = control_field(debs().amd64, c.field);
  const std::string arm64 = control_field(debs().arm64, c.field);
  ASSERT_NE(amd64, "") << c.field;
  if (c.amd64) {
    EXPECT_EQ(amd64, c.amd64);
  }
  EXPECT_EQ(arm64, c.arm64 ? std::string(c.arm64) : amd64);
}

INSTANTIATE_TEST_SUITE_P(Fields, Arm64FieldTest, testing::ValuesIn(field_cases),
                         [](const auto &info) { return std::string(info.param.field); });

// The packages holding the libraries an ELF file needs, found where the
// file's architecture keeps them (dpkg -S names them package:arch).
std::set<std::string> library_packages(const std::string &elf, const std::string &libdir,
                                       std::string &report) {
  std::set<std::string> found;
  const shell::result needed = run("readelf -d " + shell::quoted(elf));
  report += needed.output;
  const std::regex library(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  for (auto it = std::sregex_iterator(needed.output.begin(), needed.output.end(), library);
       it != std::sregex_iterator(); ++it) {
    const shell::result owner = run("dpkg -S " + shell::quoted(libdir + "/" + (*it)[1].str()));
    report += owner.output;
    if (owner.status == 0)
      found.insert(owner.output.substr(0, owner.output.find(": ")));
  }
  return found;
}

// Whether a Depends field names the package, with or without a version.
bool names_package(const std::string &depends, const std::string &package) {
  std::istringstream items(depends);
  for (std::string item; std::getline(items, item, ',');) {
    std::istringstream words(item);
    std::string name;
    words >> name;
    if (name == package)
      return true;
  }
  return false;
}

// Depends names the packages of the arm64 libraries that the arm64 program
// links, as dpkg-shlibdeps found them among the arm64 libraries installed
// here, and each is an arm64 package; the libc is there too.
TEST_F(Arm64Package, DependsNamesTheArm64LibrariesPackages) {
  shell::scratch root;
  ASSERT_EQ(
      run("dpkg-deb -x " + shell::quoted(debs().arm64) + " " + shell::quoted(root.path)).status, 0);
  std::string report;
  const std::set<std::string> owners = library_packages(
      root.path + "/usr/libexec/datecolor/datecolor", "/usr/lib/aarch64-linux-gnu", report);
  ASSERT_GE(owners.size(), 4u) << report;
  const std::string depends = control_field(debs().arm64, "Depends");
  for (const std::string &owner : owners) {
    const size_t colon = owner.find(':');
    ASSERT_NE(colon, std::string::npos) << owner << " is not an arm64 package";
    EXPECT_EQ(owner.substr(colon), ":arm64") << owner;
    const std::string name = owner.substr(0, colon);
    EXPECT_TRUE(names_package(depends, name))
        << name << " (holding a library the program needs) missing from Depends: " << depends;
  }
  for (const char *named : {"libc6", "fonts-dejavu-core"})
    EXPECT_TRUE(names_package(depends, named)) << named << " in " << depends;
  // Debian 13 renamed Allegro's library packages for 64-bit time
  // (liballegro5.2t64); a package built there depends on those names.
  for (const std::string allegro : {"liballegro5.2", "liballegro-ttf5.2"})
    EXPECT_TRUE(names_package(depends, allegro) || names_package(depends, allegro + "t64"))
        << allegro << " in " << depends;
}

// Each package's entries, one a line: type and permissions, owner, name and
// link target, and the size of every regular file but the program.
std::string entries(const std::string &deb, std::string &program_line) {
  const shell::result listing = run("dpkg-deb -c " + shell::quoted(deb));
  std::istringstream lines(listing.output);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, name;
    fields >> mode >> owner >> size >> date >> time >> std::ws;
    std::getline(fields, name);
    if (name == "./usr/libexec/datecolor/datecolor") {
      program_line = line;
      size = "(program)";
    }
    out += mode + " " + owner + " " + size + " " + name + "\n";
  }
  return out;
}

// The same files as the amd64 package, the program alone differing, which
// is an arm64 program there and an x86-64 one here.
TEST_F(Arm64Package, HoldsTheAmd64PackagesFilesWithAnArm64Program) {
  std::string arm64_program, amd64_program;
  const std::string arm64 = entries(debs().arm64, arm64_program);
  const std::string amd64 = entries(debs().amd64, amd64_program);
  EXPECT_NE(arm64_program, "") << arm64;
  EXPECT_EQ(arm64, amd64);

  for (const auto &[deb, machine] : std::map<std::string, std::string>{
           {debs().arm64, "ARM aarch64"}, {debs().amd64, "x86-64"}}) {
    shell::scratch root;
    ASSERT_EQ(run("dpkg-deb -x " + shell::quoted(deb) + " " + shell::quoted(root.path)).status, 0);
    const shell::result kind =
        run("file -b " + shell::quoted(root.path + "/usr/libexec/datecolor/datecolor"));
    EXPECT_NE(kind.output.find("ELF 64-bit LSB pie executable, " + machine), std::string::npos)
        << deb << ": " << kind.output;
  }
}

TEST_F(Arm64Package, LintianPedanticReportsNothing) {
  const shell::result r =
      run("lintian --pedantic --display-info --color never " + shell::quoted(debs().arm64));
  EXPECT_EQ(r.status, 0) << r.output;
  std::istringstream lines(r.output);
  std::string tags;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, std::regex("^[EWIPX]: ")))
      tags += line + "\n";
  EXPECT_EQ(tags, "");
}

} // namespace
