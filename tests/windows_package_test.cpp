// What the Windows packages deliver: the portable zip's files, a program that
// needs nothing but Windows' own DLLs and carries its icon and version, and
// an installer that installs silently under Wine, leaves a Start-menu
// shortcut that starts the program where it finds its font, and uninstalls
// without a trace.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_session.h"
#include "expected_frame.h"
#include "window_fixture.h"
#include "window_harness.h"
#include "wine_session.h"

namespace fs = std::filesystem;

namespace {

// How long a tool run on the packages may take.
constexpr double tool_limit = 120;

// The files of the package's folder, as the zip holds them under the
// package's name and the installer puts them in the install folder.
const std::set<std::string> package_files = {
    "datecolor.exe",      "DejaVuSans.ttf",       "README.txt",          "LICENSE.txt",
    "DejaVu-LICENSE.txt", "FreeType-LICENSE.txt", "Allegro-LICENSE.txt",
};

// DLLs that every 64-bit Windows has; the program may import these alone.
const std::set<std::string> system_dlls = {
    "advapi32.dll", "comdlg32.dll", "gdi32.dll",   "kernel32.dll", "msvcrt.dll",
    "ole32.dll",    "opengl32.dll", "psapi.dll",   "shell32.dll",  "shlwapi.dll",
    "user32.dll",   "winmm.dll",    "dinput8.dll", "d3d9.dll",
};

// Runs a tool and returns what it did.
wine::result tool(const std::vector<std::string> &argv) { return wine::run(argv, {}, tool_limit); }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The lines of a text.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Text as UTF-16LE bytes, as Windows resources hold it.
std::string utf16(const std::string &ascii) {
  std::string out;
  for (char c : ascii)
    out += std::string{c, '\0'};
  return out;
}

// The DLLs a Windows program imports, by objdump's reading, in lower case;
// and its subsystem line.
std::vector<std::string> imported_dlls(const std::string &exe, std::string *subsystem) {
  const wine::result r = tool({"x86_64-w64-mingw32-objdump", "-p", exe});
  std::vector<std::string> dlls;
  for (const std::string &line : lines_of(r.out)) {
    const size_t at = line.find("DLL Name: ");
    if (at != std::string::npos)
      dlls.push_back(lower(line.substr(at + 10)));
    if (line.rfind("Subsystem", 0) == 0 && subsystem)
      *subsystem = line;
  }
  return dlls;
}

TEST(WindowsZip, HoldsTheProgramItsFontAndTheLicencesInOneFolder) {
  const wine::result listing = tool({"unzip", "-Z1", WINDOWS_ZIP});
  ASSERT_EQ(listing.status, 0) << listing.err;
  std::set<std::string> want{std::string(WINDOWS_PACKAGE) + "/"};
  for (const std::string &file : package_files)
    want.insert(std::string(WINDOWS_PACKAGE) + "/" + file);
  const std::vector<std::string> names = lines_of(listing.out);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), want);

  // The font is Debian's, byte for byte, and the program the one tested.
  const std::string dir = harness::make_workdir();
  ASSERT_EQ(tool({"unzip", "-q", WINDOWS_ZIP, "-d", dir}).status, 0);
  const std::string unpacked = dir + "/" + WINDOWS_PACKAGE + "/";
  EXPECT_TRUE(harness::read_file(unpacked + "DejaVuSans.ttf") ==
              harness::read_file(DEJAVU_SANS_TTF))
      << "the zip's font is not fonts-dejavu-core's";
  EXPECT_TRUE(harness::read_file(unpacked + "datecolor.exe") == harness::read_file(WINDOWS_EXE))
      << "the zip's program is not the one built";
  EXPECT_NE(harness::read_file(unpacked + "README.txt").find("datecolor " PROJECT_VERSION),
            std::string::npos);
  EXPECT_NE(harness::read_file(unpacked + "FreeType-LICENSE.txt").find("FreeType Project"),
            std::string::npos);
}

TEST(WindowsProgram, IsAConsoleProgramThatImportsOnlySystemDlls) {
  std::string subsystem;
  const std::vector<std::string> dlls = imported_dlls(WINDOWS_EXE, &subsystem);
  ASSERT_FALSE(dlls.empty()) << "objdump found no imports";
  for (const std::string &dll : dlls)
    EXPECT_TRUE(system_dlls.count(dll)) << dll << " is not a DLL every Windows has";
  EXPECT_NE(subsystem.find("Windows CUI"), std::string::npos) << subsystem;
}

TEST(WindowsProgram, CarriesItsIconAtFourSizesAndItsVersion) {
  const std::string dir = harness::make_workdir();
  const std::string ico = dir + "/group.ico";
  ASSERT_EQ(tool({"wrestool", "-x", "--type=14", "-o", ico, WINDOWS_EXE}).status, 0);
  const wine::result icons = tool({"icotool", "-l", ico});
  ASSERT_EQ(icons.status, 0) << icons.err;
  std::set<int> widths;
  for (const std::string &line : lines_of(icons.out)) {
    const size_t at = line.find("--width=");
    if (at != std::string::npos)
      widths.insert(std::stoi(line.substr(at + 8)));
  }
  EXPECT_EQ(widths, (std::set<int>{16, 32, 48, 256}));

  const std::string version = dir + "/version.res";
  ASSERT_EQ(tool({"wrestool", "-x", "--raw", "--type=16", "-o", version, WINDOWS_EXE}).status, 0);
  const std::string resource = harness::read_file(version);
  EXPECT_NE(resource.find(utf16("ProductVersion") + std::string(2, '\0') + utf16(PROJECT_VERSION)),
            std::string::npos)
      << "no ProductVersion " PROJECT_VERSION;
  EXPECT_NE(resource.find(utf16("datecolor.exe")), std::string::npos) << "no OriginalFilename";
}

// A vendor folder whose tarballs are spoilt one way: the build script must
// stop at once with one line naming the tarball, before it builds anything.
struct vendor_case {
  const char *name;
  const char *tarball;
  void (*spoil)(const std::string &tarball);
  // What the line says before and after the tarball's path.
  const char *before, *after;
};
void PrintTo(const vendor_case &c, std::ostream *os) { *os << c.name; }

const vendor_case vendor_cases[] = {
    {"allegro_missing", "allegro-5.2.8.0.tar.gz",
     [](const std::string &tarball) { fs::remove(tarball); }, "missing ", "; make it from"},
    {"freetype_altered", "freetype-2.14.3.tar.gz",
     [](const std::string &tarball) { std::ofstream(tarball, std::ios::app) << '\n'; }, "",
     " has checksum "},
};

class BuildScriptTest : public testing::TestWithParam<vendor_case> {};

TEST_P(BuildScriptTest, RefusesASpoiltTarballInOneLineBeforeBuilding) {
  char tmpl[] = "/tmp/datecolor-vendor-XXXXXX";
  const std::string scratch = mkdtemp(tmpl);
  const std::string vendor = scratch + "/vendor", cache = scratch + "/cache",
                    build = scratch + "/build";
  fs::create_directory(vendor);
  for (const char *tarball : {"allegro-5.2.8.0.tar.gz", "freetype-2.14.3.tar.gz"})
    fs::copy_file(fs::path(VENDOR_DIR) / tarball, fs::path(vendor) / tarball);
  const std::string tarball = vendor + "/" + GetParam().tarball;
  GetParam().spoil(tarball);

  const wine::result r = wine::run({BUILD_WINDOWS_SCRIPT},
                                   {"DATECOLOR_VENDOR_DIR=" + vendor, "XDG_CACHE_HOME=" + cache,
                                    "DATECOLOR_WIN64_BUILD=" + build},
                                   tool_limit);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  const std::string start = "build-windows: " + (GetParam().before + tarball + GetParam().after);
  EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
  EXPECT_FALSE(fs::exists(cache)) << "the script began a library build";
  EXPECT_FALSE(fs::exists(build)) << "the script began a program build";
  fs::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(Tarballs, BuildScriptTest, testing::ValuesIn(vendor_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// What a shell link (.lnk) says: its working folder, empty if it names none.
// The file is a fixed header, an optional item list and link information,
// then counted UTF-16 strings in a fixed order, each present if its flag is.
std::string shortcut_working_folder(const std::string &bytes) {
  auto u16 = [&](size_t at) {
    return at + 2 <= bytes.size()
               ? static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8
               : 0u;
  };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  constexpr uint32_t has_id_list = 0x1, has_link_info = 0x2, has_name = 0x4,
                     has_relative_path = 0x8, has_working_dir = 0x10, is_unicode = 0x80;
  if (bytes.size() < 76 || u32(0) != 76)
    return "";
  const uint32_t flags = u32(20);
  size_t at = 76;
  if (flags & has_id_list)
    at += 2 + u16(at);
  if (flags & has_link_info)
    at += u32(at);
  auto next_string = [&] {
    const size_t count = u16(at);
    at += 2;
    std::string text;
    for (size_t i = 0; i < count; ++i) {
      text += static_cast<char>(flags & is_unicode ? u16(at + 2 * i) : bytes[at + i]);
    }
    at += flags & is_unicode ? 2 * count : count;
    // Wine counts the string's terminating null too.
    while (!text.empty() && text.back() == '\0')
      text.pop_back();
    return text;
  };
  if (flags & has_name)
    next_string();
  if (flags & has_relative_path)
    next_string();
  return flags & has_working_dir ? next_string() : "";
}

// The installer in a Wine prefix of its own, so that nothing it does
// reaches the other tests' prefix, in the test's own Xvfb.
class InstallerTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    char tmpl[] = "/tmp/datecolor-wine-XXXXXX";
    prefix = std::string(mkdtemp(tmpl)) + "/prefix";
    ASSERT_TRUE(wine::make_prefix(prefix)) << "cannot make a Wine prefix";
  }
  void TearDown() override {
    wine::end(prefix);
    WindowTest::TearDown();
    fs::remove_all(fs::path(prefix).parent_path());
  }

  std::string prefix;
};

TEST_F(InstallerTest, InstallsSilentlyStartsFromItsShortcutsFolderAndUninstallsCleanly) {
  const std::string install = prefix + "/drive_c/Program Files/datecolor";
  const std::string windows_install = "C:\\Program Files\\datecolor";
  const std::string shortcut =
      prefix + "/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/datecolor.lnk";
  const std::string uninstall_key =
      "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\datecolor";

  const wine::result setup = wine::run({"wine", WINDOWS_SETUP, "/S"}, wine::env(prefix), 120);
  ASSERT_EQ(setup.status, 0) << setup.err;

  // The program, its font and the rest, with the uninstaller beside them.
  std::set<std::string> installed;
  for (const auto &entry : fs::directory_iterator(install))
    installed.insert(entry.path().filename());
  std::set<std::string> want = package_files;
  want.insert("uninstall.exe");
  EXPECT_EQ(installed, want);

  // The Start-menu shortcut starts the program in its own folder, and Add
  // or Remove Programs knows how to uninstall it.
  ASSERT_TRUE(fs::exists(shortcut)) << "no Start-menu shortcut";
  EXPECT_EQ(shortcut_working_folder(harness::read_file(shortcut)), windows_install);
  const wine::result key =
      wine::run({"wine", "reg", "query", uninstall_key, "/v", "UninstallString", "/reg:64"},
                wine::env(prefix), tool_limit);
  EXPECT_EQ(key.status, 0) << "no uninstall entry: " << key.out << key.err;
  EXPECT_NE(key.out.find(windows_install + "\\uninstall.exe"), std::string::npos) << key.out;

  // Started in the shortcut's folder, the installed program finds its font,
  // draws and ends with status 0.
  harness::launch_options options = wine::program(windows_install + "\\datecolor.exe", prefix);
  options.wrapper = {"sh", "-c", "cd \"$0\" && exec \"$@\"", install};
  p = harness::launch(harness::make_workdir(), options);
  ASSERT_TRUE(harness::wait_window(p, wine::start_limit)) << "no window; stderr: " << stderr_text();
  EXPECT_EQ(wait_date(1, 1, 0), expected::swatch(1, 1, 0));
  harness::move(p, 300, 100);
  harness::key("Escape");
  EXPECT_EQ(harness::wait_exit(p, wine::start_limit), 0) << stderr_text();

  // The silent uninstaller hands over to a copy of itself and returns at
  // once; that copy removes every file, the folder, the shortcut and the
  // entry.
  const wine::result removal =
      wine::run({"wine", windows_install + "\\uninstall.exe", "/S"}, wine::env(prefix), 120);
  EXPECT_EQ(removal.status, 0) << removal.err;
  EXPECT_TRUE(desktop::wait_for([&] { return !fs::exists(install) && !fs::exists(shortcut); }, 60))
      << "left behind: " << (fs::exists(shortcut) ? "the shortcut; " : "")
      << (fs::exists(install) ? "the folder" : "");
  const wine::result gone =
      wine::run({"wine", "reg", "query", uninstall_key, "/reg:64"}, wine::env(prefix), tool_limit);
  EXPECT_NE(gone.status, 0) << "the uninstall entry is still there";
}

} // namespace
