// What the Windows packages deliver: the portable zip's files, a program that
// needs nothing but Windows' own DLLs and carries its icon and version, and
// an installer that installs silently under Wine, leaves a Start-menu
// shortcut that starts the program where it finds its font, and uninstalls
// without a trace.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_session.h"
#include "dll_names.h"
#include "expected_frame.h"
#include "pe_file.h"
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

// UTF-16LE text, as Windows resources hold it, in UTF-8.
std::string utf8_from_utf16(const std::string &bytes) {
  std::string out;
  for (size_t at = 0; at + 2 <= bytes.size(); at += 2) {
    uint32_t c = u16_at(bytes, at);
    if (c >= 0xD800 && c < 0xDC00 && at + 4 <= bytes.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u16_at(bytes, at + 2) - 0xDC00);
      at += 2;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
              static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  return out;
}

// The bytes of the program's resource of the type and id (in its first
// language), or empty. The resource section starts with a three-level tree
// of directories, type, id, then language, each a header of 16 bytes and
// entries of 8: an id and an offset from the tree's root, its top bit set
// for a directory below and clear for a leaf that gives the data's address
// and size.
std::string pe_resource(const pe_file &pe, uint32_t type, uint32_t id) {
  constexpr uint32_t subdirectory = 0x80000000;
  const size_t root = file_offset(pe, pe.resource_rva);
  if (!pe.resource_rva || root == std::string::npos)
    return "";
  // The entry for the id (any id if 0) in the directory at `at`, from the root.
  auto entry = [&](size_t at, uint32_t want) -> uint32_t {
    const size_t count = u16_at(pe.bytes, root + at + 12) + u16_at(pe.bytes, root + at + 14);
    for (size_t i = 0; i < count; ++i) {
      const size_t e = root + at + 16 + 8 * i;
      if (want == 0 || u32_at(pe.bytes, e) == want)
        return u32_at(pe.bytes, e + 4);
    }
    return 0;
  };
  const uint32_t ids = entry(0, type);
  if (!(ids & subdirectory))
    return "";
  const uint32_t languages = entry(ids & ~subdirectory, id);
  if (!(languages & subdirectory))
    return "";
  const uint32_t leaf = entry(languages & ~subdirectory, 0);
  if (leaf == 0 || leaf & subdirectory)
    return "";
  const size_t data = file_offset(pe, u32_at(pe.bytes, root + leaf));
  return data == std::string::npos ? "" : pe.bytes.substr(data, u32_at(pe.bytes, root + leaf + 4));
}

// One block of a version resource: its key, its value (text, or bytes) and
// the blocks it holds.
struct version_block {
  std::string key, value;
  std::vector<version_block> children;
};

// Reads the block at `at` in a version resource. A block is its length (its
// children's included), its value's length (in UTF-16 units for text, in
// bytes otherwise), its type (1 for text), its key as NUL-terminated UTF-16,
// then its value and its children, each at a multiple of 4 bytes from the
// resource's start. Returns false if the lengths do not fit together.
bool read_version_block(const std::string &data, size_t at, version_block &block) {
  auto aligned = [](size_t n) { return (n + 3) & ~size_t{3}; };
  const size_t length = u16_at(data, at), value_length = u16_at(data, at + 2);
  const bool text = u16_at(data, at + 4) == 1;
  const size_t end = at + length;
  if (length < 6 || end > data.size())
    return false;
  size_t key_end = at + 6;
  while (key_end + 2 <= end && u16_at(data, key_end) != 0)
    key_end += 2;
  block.key = utf8_from_utf16(data.substr(at + 6, key_end - (at + 6)));
  const size_t value_at = aligned(key_end + 2);
  const size_t value_bytes = text ? 2 * value_length : value_length;
  if (value_at + value_bytes > end)
    return false;
  block.value = data.substr(value_at, value_bytes);
  if (text) {
    block.value = utf8_from_utf16(block.value);
    while (!block.value.empty() && block.value.back() == '\0')
      block.value.pop_back();
  }
  for (size_t child = aligned(value_at + value_bytes); child < end;) {
    block.children.emplace_back();
    if (!read_version_block(data, child, block.children.back()))
      return false;
    child = aligned(child + u16_at(data, child));
  }
  return true;
}

// The block with the key among the blocks, or null.
const version_block *child_block(const version_block &parent, const std::string &key) {
  for (const version_block &child : parent.children)
    if (child.key == key)
      return &child;
  return nullptr;
}

// A version of up to four numbers, written with all four as Explorer shows
// a fixed version: "1.0.0" is "1.0.0.0".
std::string four_part(std::string version) {
  while (std::count(version.begin(), version.end(), '.') < 3)
    version += ".0";
  return version;
}

// The version that two numbers of a fixed version give, the high and low
// halves of each holding one part.
std::string fixed_version(uint32_t most, uint32_t least) {
  return std::to_string(most >> 16) + "." + std::to_string(most & 0xFFFF) + "." +
         std::to_string(least >> 16) + "." + std::to_string(least & 0xFFFF);
}

// The DLLs a Windows program imports, by objdump's reading, in lower case.
std::vector<std::string> imported_dlls(const std::string &exe) {
  const wine::result r = tool({"x86_64-w64-mingw32-objdump", "-p", exe});
  std::vector<std::string> dlls;
  for (const std::string &line : lines_of(r.out)) {
    const size_t at = line.find("DLL Name: ");
    if (at != std::string::npos)
      dlls.push_back(lower(line.substr(at + 10)));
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
  const std::vector<std::string> readme = lines_of(harness::read_file(unpacked + "README.txt"));
  ASSERT_FALSE(readme.empty());
  EXPECT_EQ(readme[0], "datecolor " PROJECT_VERSION " for Windows") << "the README's title";
  EXPECT_NE(harness::read_file(unpacked + "FreeType-LICENSE.txt").find("FreeType Project"),
            std::string::npos);
}

TEST(WindowsProgram, IsAConsoleProgramThatImportsOnlySystemDlls) {
  constexpr uint32_t console_subsystem = 3; // IMAGE_SUBSYSTEM_WINDOWS_CUI
  const std::vector<std::string> dlls = imported_dlls(WINDOWS_EXE);
  ASSERT_FALSE(dlls.empty()) << "objdump found no imports";
  for (const std::string &dll : dlls)
    EXPECT_TRUE(system_dlls.count(dll)) << dll << " is not a DLL every Windows has";
  pe_file pe;
  std::string why;
  ASSERT_TRUE(read_pe(WINDOWS_EXE, pe, why)) << why;
  EXPECT_EQ(pe.subsystem, console_subsystem);
}

// Windows resolves a program's imports before main runs, looking in the
// program's folder first for any DLL that is not a KnownDLL. The program
// imports KnownDLLs alone; OPENGL32 and WINMM are delay-loaded, after main
// has kept the DLL search to System32. (Wine ignores the load
// configuration's DependentLoadFlags, which MSVC's /DEPENDENTLOADFLAG sets
// and GNU ld 2.40 cannot, so delay-loading is what Wine can show as well.)
TEST(WindowsProgram, ImportsKnownDllsAlone) {
  const std::vector<std::string> dlls = imported_dlls(WINDOWS_EXE);
  ASSERT_FALSE(dlls.empty()) << "objdump found no imports";
  for (const std::string &dll : dlls)
    EXPECT_TRUE(dlls::known.count(dll)) << dll << " is imported and is not a KnownDLL";
}

// The names of DLLs written in a program file, in ASCII or UTF-16, in lower
// case: runs of the characters a DLL's name (or a printf pattern for one)
// is made of, ending in ".dll".
std::set<std::string> dll_names_in(const std::string &bytes) {
  auto name_char = [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '%' || c == '.';
  };
  std::set<std::string> names;
  auto take = [&](std::string run) {
    run = lower(run);
    const std::string ending = ".dll";
    const size_t start = run.find_first_not_of('.');
    if (start != std::string::npos && run.size() > ending.size() &&
        run.compare(run.size() - ending.size(), ending.size(), ending) == 0)
      names.insert(run.substr(start));
  };
  for (size_t stride : {1, 2}) {
    for (size_t phase = 0; phase < stride; ++phase) {
      std::string run;
      for (size_t at = phase; at + stride <= bytes.size(); at += stride) {
        const unsigned char c = bytes[at];
        if (name_char(c) && (stride == 1 || bytes[at + 1] == 0)) {
          run += static_cast<char>(c);
        } else {
          take(run);
          run.clear();
        }
      }
      take(run);
    }
  }
  return names;
}

// Whether the name, or the end of it after other characters that happen to
// come before a name in the file (as in "MbPAuser32.dll"), is among the
// names.
bool ends_in_one_of(const std::string &name, const std::set<std::string> &names) {
  for (size_t start = 0; start < name.size(); ++start)
    if (names.count(name.substr(start)))
      return true;
  return false;
}

// Every DLL the program names, for its imports, its delay-loaded imports or
// a library to load at run time, is a KnownDLL or one that the DLL
// planting tests plant: a DLL added to the program, or to the Allegro it is
// built with, shows here until the tests plant it too. OPENGL32 and WINMM,
// which it no longer imports, are named for delay-loading.
TEST(WindowsProgram, NamesKnownDllsAndThePlantedOnesAlone) {
  const std::set<std::string> named = dll_names_in(harness::read_file(WINDOWS_EXE));
  for (const char *name : {"d3dx9_%d.dll", "opengl32.dll", "winmm.dll"})
    EXPECT_TRUE(named.count(name)) << "the program does not name " << name;
  for (const std::string &name : named)
    EXPECT_TRUE(ends_in_one_of(name, dlls::known) || ends_in_one_of(name, dlls::planted_as_named()))
        << name << " is named by the program, and is neither a KnownDLL nor planted";
}

TEST(WindowsProgram, CarriesItsIconAtFourSizes) {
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
}

// The version as Explorer's Details tab shows it: the file and product
// versions of the resource's fixed part, and the strings of the string
// table that its translation names, all the project's one version.
TEST(WindowsProgram, CarriesTheProjectsVersionAsExplorerShowsIt) {
  // clang-format off
  constexpr uint32_t rt_version        = 16;
  constexpr uint32_t version_id        = 1;
  constexpr uint32_t fixed_signature   = 0xFEEF04BD;
  constexpr size_t   fixed_size        = 52;          // sizeof(VS_FIXEDFILEINFO)
  constexpr size_t   file_version_at   = 8;           // dwFileVersionMS, then LS
  constexpr size_t   product_version_at = 16;         // dwProductVersionMS, then LS
  // clang-format on
  pe_file pe;
  std::string why;
  ASSERT_TRUE(read_pe(WINDOWS_EXE, pe, why)) << why;
  const std::string resource = pe_resource(pe, rt_version, version_id);
  version_block info;
  ASSERT_TRUE(read_version_block(resource, 0, info)) << "no readable version resource";
  EXPECT_EQ(info.key, "VS_VERSION_INFO");

  const std::string &fixed = info.value;
  ASSERT_EQ(fixed.size(), fixed_size);
  EXPECT_EQ(u32_at(fixed, 0), fixed_signature);
  EXPECT_EQ(fixed_version(u32_at(fixed, file_version_at), u32_at(fixed, file_version_at + 4)),
            four_part(PROJECT_VERSION))
      << "File version";
  EXPECT_EQ(fixed_version(u32_at(fixed, product_version_at), u32_at(fixed, product_version_at + 4)),
            four_part(PROJECT_VERSION))
      << "Product version";

  // The translation (a language and a code page) names the string table
  // that Explorer reads, by the two numbers in hexadecimal.
  const version_block *var = child_block(info, "VarFileInfo");
  ASSERT_NE(var, nullptr);
  const version_block *translation = child_block(*var, "Translation");
  ASSERT_NE(translation, nullptr);
  char table_key[9];
  std::snprintf(table_key, sizeof table_key, "%04X%04X", u16_at(translation->value, 0),
                u16_at(translation->value, 2));
  const version_block *strings = child_block(info, "StringFileInfo");
  ASSERT_NE(strings, nullptr);
  const version_block *table = child_block(*strings, table_key);
  ASSERT_NE(table, nullptr) << "no string table " << table_key;
  std::map<std::string, std::string> values;
  for (const version_block &value : table->children)
    values[value.key] = value.value;
  EXPECT_EQ(values["FileVersion"], PROJECT_VERSION);
  EXPECT_EQ(values["ProductVersion"], PROJECT_VERSION);
  EXPECT_EQ(values["OriginalFilename"], "datecolor.exe");
}

// A vendor folder whose tarballs are spoilt one way: the build script must
// stop at once with one line naming the tarball, or the library whose
// missing tarball it could not make from upstream (its address set to one
// that cannot be reached), before it builds anything.
struct vendor_case {
  const char *name;
  const char *tarball;
  void (*spoil)(const std::string &tarball);
  const char *setting; // NAME=VALUE, in the build's environment
  // The whole line: $TARBALL stands for the spoilt tarball's path, $ACTUAL
  // for its checksum and $LISTED for the sound tarball's.
  const char *line;
};
void PrintTo(const vendor_case &c, std::ostream *os) { *os << c.name; }

const vendor_case vendor_cases[] = {
    {"allegro_missing", "allegro-5.2.8.0.tar.gz",
     [](const std::string &tarball) { fs::remove(tarball); },
     "DATECOLOR_ALLEGRO_URL=file:///nonexistent/allegro5.git",
     "build-windows: allegro: cloning tag 5.2.8.0 of file:///nonexistent/allegro5.git failed "
     "(fatal: '/nonexistent/allegro5.git' does not appear to be a git repository); to build "
     "offline, set DATECOLOR_VENDOR_DIR to a folder holding allegro-5.2.8.0.tar.gz (sha256 "
     "$LISTED), made as docs/windows.md says\n"},
    {"freetype_altered", "freetype-2.14.3.tar.gz",
     [](const std::string &tarball) { std::ofstream(tarball, std::ios::app) << '\n'; },
     "DATECOLOR_FREETYPE_URL=file:///nonexistent/freetype.git",
     "build-windows: $TARBALL has checksum $ACTUAL, not $LISTED as "
     "packaging/windows/vendor.sha256 says; remake it from its upstream release tag as "
     "docs/windows.md says\n"},
};

// A file's SHA-256 checksum in hexadecimal, by sha256sum.
std::string sha256(const std::string &path) {
  const wine::result r = tool({"sha256sum", path});
  return r.out.substr(0, r.out.find(' '));
}

// The text with every $NAME of the table replaced by its value.
std::string filled_in(std::string text,
                      const std::vector<std::pair<std::string, std::string>> &table) {
  for (const auto &[name, value] : table)
    for (size_t at; (at = text.find(name)) != std::string::npos;)
      text.replace(at, name.size(), value);
  return text;
}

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
  // The sound tarball's checksum is the one the project's list holds: the
  // Windows build under test was made from it.
  const std::string listed = sha256(std::string(VENDOR_DIR) + "/" + GetParam().tarball);
  GetParam().spoil(tarball);
  const std::string actual = fs::exists(tarball) ? sha256(tarball) : "";

  const wine::result r = wine::run({BUILD_WINDOWS_SCRIPT},
                                   {"DATECOLOR_VENDOR_DIR=" + vendor, "XDG_CACHE_HOME=" + cache,
                                    "DATECOLOR_WIN64_BUILD=" + build, GetParam().setting},
                                   tool_limit);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, filled_in(GetParam().line,
                             {{"$TARBALL", tarball}, {"$ACTUAL", actual}, {"$LISTED", listed}}));
  // The cache may have taken the sound tarball, but holds no library build.
  if (fs::exists(cache + "/datecolor")) {
    for (const auto &entry : fs::directory_iterator(cache + "/datecolor"))
      EXPECT_EQ(entry.path().filename(), "vendor") << "the script began a library build";
  }
  EXPECT_FALSE(fs::exists(build)) << "the script began a program build";
  fs::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(Tarballs, BuildScriptTest, testing::ValuesIn(vendor_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// What a shell link (.lnk) says: its working folder, empty if it names none.
// The file is a fixed header, an optional item list and link information,
// then counted UTF-16 strings in a fixed order, each present if its flag is.
std::string shortcut_working_folder(const std::string &bytes) {
  auto u16 = [&](size_t at) { return u16_at(bytes, at); };
  auto u32 = [&](size_t at) { return u32_at(bytes, at); };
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

// The values that reg query lists under a key, each as its type and data
// ("REG_SZ datecolor"): reg writes each on a line of its own, its name,
// type and data indented and parted by four spaces.
std::map<std::string, std::string> registry_values(const std::string &listing) {
  const std::string gap = "    ";
  std::map<std::string, std::string> values;
  for (std::string line : lines_of(listing)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const size_t name = gap.size();
    const size_t type = line.find(gap, name);
    const size_t data = type == std::string::npos ? type : line.find(gap, type + gap.size());
    if (line.rfind(gap, 0) != 0 || data == std::string::npos)
      continue;
    values[line.substr(name, type - name)] =
        line.substr(type + gap.size(), data - type - gap.size()) + " " +
        line.substr(data + gap.size());
  }
  return values;
}

// Where the installer records the install for Add or Remove Programs: a
// key of its own under the one that holds every program's entry.
const std::string uninstall_parent = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string uninstall_key = "HKLM\\" + uninstall_parent + "\\datecolor";

// The installer's default folder, as Windows and as this machine name it
// (under the prefix), and its Start-menu shortcut (under the prefix).
const std::string windows_install = "C:\\Program Files\\datecolor";
const std::string install_under_prefix = "/drive_c/Program Files/datecolor";
const std::string start_menu_under_prefix =
    "/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs";

// The package's own files, as this version's installer puts them: the
// package folder that datecolor.exe was built into.
const std::string package_folder = fs::path(WINDOWS_EXE).parent_path();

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
    if (holder.pid > 0)
      harness::kill_program(holder);
    WindowTest::TearDown();
    fs::remove_all(fs::path(prefix).parent_path());
  }

  // Runs a Windows command line through cmd and returns its exit status
  // whole, as Windows gives it (wine's own keeps its low 8 bits).
  int windows_status(const std::string &command_line) {
    harness::program run =
        wine::launch(harness::make_workdir(), wine::program("cmd", prefix, {"/c", command_line}));
    return wine::wait_exit(run, 120);
  }

  // Runs a setup program silently, into the folder if one is named (NSIS
  // takes /D= last and unquoted), and returns its exit status.
  int install(const std::string &setup, const std::string &folder = "") {
    return windows_status(wine::windows_path(setup) + " /S" +
                          (folder.empty() ? "" : " /D=" + folder));
  }

  // Runs the installed uninstaller silently and in place (_?=, last and
  // unquoted), waiting for it, and returns its exit status. Run so, it
  // leaves itself and the folder.
  int uninstall_in_place() {
    return windows_status("cd /d " + windows_install +
                          " && uninstall.exe /S _?=" + windows_install);
  }

  // Runs the installed uninstaller silently as a user would: it hands over
  // to a copy of itself and returns at once, and the copy removes every
  // file, the folder, the shortcut and the entry. Says what it left behind
  // a minute later, or nothing.
  std::string uninstall_and_wait() {
    const std::string install = prefix + install_under_prefix;
    const std::string shortcut = prefix + start_menu_under_prefix + "/datecolor.lnk";
    const wine::result removal =
        wine::run({"wine", windows_install + "\\uninstall.exe", "/S"}, wine::env(prefix), 120);
    if (removal.status != 0)
      return "everything: the uninstaller's status is " + std::to_string(removal.status);
    desktop::wait_for([&] { return !fs::exists(install) && !fs::exists(shortcut); }, 60);
    return std::string(fs::exists(shortcut) ? "the shortcut; " : "") +
           (fs::exists(install) ? "the folder; " : "") +
           (uninstall_entry().empty() ? "" : "the uninstall entry");
  }

  // Starts the installed program in its folder, as its shortcut does, and
  // waits for its window.
  void start_installed() {
    harness::launch_options options = wine::program(windows_install + "\\datecolor.exe", prefix);
    options.wrapper = {"sh", "-c", "cd \"$0\" && exec \"$@\"", prefix + install_under_prefix};
    p = wine::launch(harness::make_workdir(), options);
    ASSERT_TRUE(harness::wait_window(p, wine::start_limit))
        << "no window; stderr: " << stderr_text();
  }

  // The uninstall entry's values, or none if there is no entry.
  std::map<std::string, std::string> uninstall_entry() {
    const wine::result key = wine::run({"wine", "reg", "query", uninstall_key, "/reg:64"},
                                       wine::env(prefix), tool_limit);
    return key.status == 0 ? registry_values(key.out) : std::map<std::string, std::string>{};
  }

  // The Start menu's datecolor shortcuts, by name.
  std::set<std::string> shortcuts() {
    std::set<std::string> names;
    for (const std::string &name : files_in(start_menu_under_prefix))
      if (name.rfind("datecolor", 0) == 0)
        names.insert(name);
    return names;
  }

  // The names of the files in a folder under the prefix.
  std::set<std::string> files_in(const std::string &under_prefix) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(prefix + under_prefix, error))
      names.insert(entry.path().filename());
    return names;
  }

  // Makes a folder under drive_c a symbolic link to an empty folder
  // elsewhere under drive_c, which Wine shows as Windows shows a junction:
  // a folder with the reparse point attribute.
  void make_link(const std::string &folder, const std::string &target) {
    fs::create_directories(prefix + "/drive_c/" + target);
    fs::create_directory_symlink(
        fs::relative(prefix + "/drive_c/" + target,
                     fs::path(prefix + "/drive_c/" + folder).parent_path()),
        prefix + "/drive_c/" + folder);
  }

  // Starts one of the helpers that hold something while they run (the
  // program, with ARGUMENT and then the file it writes once it holds it),
  // and waits until it holds it; returns whether it does.
  bool start_holder(const char *exe, const std::string &argument) {
    const std::string dir = harness::make_workdir();
    holder = wine::launch(
        dir, wine::program(exe, prefix, {argument, wine::windows_path(dir + "/ready")}));
    return desktop::wait_for([&] { return fs::exists(dir + "/ready"); }, tool_limit);
  }

  // Holds a file under the prefix open, shared with no one.
  bool hold(const std::string &under_prefix) {
    return start_holder(HOLD_FILE_EXE, wine::windows_path(prefix + under_prefix));
  }

  // Makes a key under HKLM volatile, held while the helper runs.
  bool make_volatile(const std::string &key) { return start_holder(VOLATILE_KEY_EXE, key); }

  // Points the uninstall entry's InstallLocation at the Windows folder.
  bool set_install_location(const std::string &folder) {
    return wine::run({"wine", "reg", "add", uninstall_key, "/v", "InstallLocation", "/d", folder,
                      "/f", "/reg:64"},
                     wine::env(prefix), tool_limit)
               .status == 0;
  }

  std::string prefix;
  harness::program holder;
};

// The setup program started from a Downloads folder that holds, beside it,
// a copy of planted.dll under the name of every DLL that it imports or may
// load and that is not a KnownDLL: those WINEDEBUG=+loaddll lists for a
// silent install, the rich edit DLLs of NSIS's licence page, and the ones
// NSIS 3 loads from System32 ahead of time. It runs with Wine's own load
// order, and with native first for those names, as on Windows; the install
// must succeed and no planted copy may run. NSIS 3 sets its DLL search to
// System32 and imports only KnownDLLs and COMCTL32, which the manifest's
// Common Controls 6 (XPStyle on) takes from the side-by-side store.
const std::vector<std::string> setup_planted = {
    "apphelp.dll",  "comctl32.dll", "cryptbase.dll", "dwmapi.dll",   "msftedit.dll",
    "ntmarta.dll",  "oleacc.dll",   "propsys.dll",   "riched20.dll", "riched32.dll",
    "shfolder.dll", "userenv.dll",  "uxtheme.dll",   "version.dll",  "winmm.dll",
};

// Those that Wine's own user32 and comctl32 import, where Windows' do not:
// Wine resolves its builtins' imports like a program's, the program's
// folder first, so native first for these names would load the planted
// copies in Wine alone. They stay planted, in Wine's own order.
const std::set<std::string> imported_by_wine_itself = {"uxtheme.dll", "version.dll"};

TEST_F(InstallerTest, RunsNoDllPlantedBesideTheSetupProgram) {
  const std::string downloads = harness::make_workdir();
  const std::string setup = downloads + "/" + fs::path(WINDOWS_SETUP).filename().string();
  fs::copy_file(WINDOWS_SETUP, setup);
  std::vector<std::string> native_first;
  for (const std::string &name : setup_planted) {
    fs::copy_file(PLANTED_DLL, downloads + "/" + name);
    if (!imported_by_wine_itself.count(name))
      native_first.push_back(name);
  }
  const std::string log = harness::make_workdir() + "/planted.log";
  for (const std::string order : {"", "n,b"}) {
    std::vector<std::string> env = wine::env(prefix);
    env.push_back("PLANT_LOG=" + wine::windows_path(log));
    if (!order.empty())
      env.push_back(wine::dll_overrides(native_first, order));
    const wine::result r =
        wine::run({"wine", wine::windows_path(setup), "/S"}, env, 120, downloads);
    EXPECT_EQ(r.status, 0) << "load order '" << order << "': " << r.err;
    EXPECT_EQ(harness::read_file(log), "")
        << "load order '" << order << "': planted DLLs that ran, as they recorded it";
  }
  EXPECT_TRUE(fs::exists(prefix + "/drive_c/Program Files/datecolor/datecolor.exe"));
}

// The folders the installer takes, from /D= on a silent install: a new
// folder directly inside Program Files, or one that holds datecolor's files
// alone, named in any case or with "." in it; nothing else, however it is
// spelt. $SCRATCH stands for a fresh folder of this machine's, through
// Wine's Z: drive. Some cases make a folder under drive_c first, empty or
// holding a file, or as a link to an empty folder elsewhere. A refused folder ends
// the installer with status 2 before it writes anything, and what was
// there stays as it was. (The command line goes through cmd, since NSIS
// takes /D= unquoted and as the last argument, spaces and all.)
struct folder_case {
  const char *name;
  const char *folder;
  const char *made_first; // under drive_c: a folder made before the install
  const char *holding;    // a file in that folder
  bool link;              // the folder made as a link to one elsewhere
  int status;
  const char *installed_at; // under drive_c, when installed
};

// clang-format off
const folder_case folder_cases[] = {
  { "top_of_drive",          "C:\\datecolor",                        nullptr,                      nullptr,       false, 2, nullptr },
  { "out_through_dotdot",    "C:\\Program Files\\..\\datecolor",     nullptr,                      nullptr,       false, 2, nullptr },
  { "program_files_itself",  "C:\\Program Files",                    nullptr,                      nullptr,       false, 2, nullptr },
  { "other_drive",           "$SCRATCH\\datecolor",                  nullptr,                      nullptr,       false, 2, nullptr },
  { "deeper_inside",         "C:\\Program Files\\Tools\\datecolor",  nullptr,                      nullptr,       false, 2, nullptr },
  { "common_files",          "C:\\Program Files\\Common Files",      "Program Files/Common Files", nullptr,       false, 2, nullptr },
  { "other_programs_folder", "C:\\Program Files\\Other",             "Program Files/Other",        "other.exe",   false, 2, nullptr },
  { "link_to_elsewhere",     "C:\\Program Files\\linked",            "Program Files/linked",       nullptr,       true,  2, nullptr },
  { "inside_any_case",       "c:\\program files\\.\\datecolor",      nullptr,                      nullptr,       false, 0, "Program Files/datecolor" },
  { "datecolors_own_folder", "C:\\Program Files\\datecolor",         "Program Files/datecolor",    "README.txt",  false, 0, "Program Files/datecolor" },
};
// clang-format on

TEST_F(InstallerTest, InstallsDirectlyInsideProgramFilesAlone) {
  const std::string scratch = harness::make_workdir();
  for (const folder_case &c : folder_cases) {
    const std::string made = c.made_first ? prefix + "/drive_c/" + c.made_first : "";
    if (c.link) {
      make_link(c.made_first, "elsewhere");
    } else if (c.made_first) {
      fs::remove_all(made);
      fs::create_directories(made);
    }
    const std::string held = c.holding ? made + "/" + c.holding : "";
    if (c.holding)
      std::ofstream(held) << "not datecolor's\n";
    const std::string folder = filled_in(c.folder, {{"$SCRATCH", wine::windows_path(scratch)}});

    EXPECT_EQ(install(WINDOWS_SETUP, folder), c.status) << c.name;
    const std::map<std::string, std::string> entry = uninstall_entry();
    if (c.installed_at) {
      EXPECT_TRUE(fs::exists(prefix + "/drive_c/" + c.installed_at + "/uninstall.exe")) << c.name;
      EXPECT_EQ(entry.count("InstallLocation") ? entry.at("InstallLocation") : "",
                "REG_SZ C:\\" + filled_in(c.installed_at, {{"/", "\\"}}))
          << c.name;
      EXPECT_EQ(uninstall_in_place(), 0) << c.name;
    } else {
      EXPECT_TRUE(entry.empty()) << c.name << ": the refused install wrote its uninstall entry";
      if (c.holding) {
        EXPECT_EQ(harness::read_file(held), "not datecolor's\n") << c.name;
      }
      for (const std::string &where :
           {scratch + "/datecolor", prefix + "/drive_c/datecolor",
            prefix + "/drive_c/Program Files/datecolor",
            prefix + "/drive_c/Program Files/Tools/datecolor", prefix + "/drive_c/elsewhere"})
        EXPECT_FALSE(fs::exists(where + "/datecolor.exe")) << c.name << ": installed in " << where;
    }
    fs::remove_all(prefix + "/drive_c/Program Files/datecolor");
  }
}

TEST_F(InstallerTest, InstallsSilentlyStartsFromItsShortcutsFolderAndUninstallsCleanly) {
  const std::string shortcut = prefix + start_menu_under_prefix + "/datecolor.lnk";

  ASSERT_EQ(install(WINDOWS_SETUP), 0);

  // The program, its font and the rest, with the uninstaller beside them.
  std::set<std::string> want = package_files;
  want.insert("uninstall.exe");
  EXPECT_EQ(files_in(install_under_prefix), want);
  // Their size for Add or Remove Programs, in whole KiB.
  uintmax_t bytes = 0;
  for (const auto &entry : fs::directory_iterator(prefix + install_under_prefix))
    bytes += entry.file_size();
  char estimated_size[24];
  std::snprintf(estimated_size, sizeof estimated_size, "0x%jx", bytes / 1024);

  // The Start-menu shortcut starts the program in its own folder, and Add
  // or Remove Programs knows how to uninstall it.
  ASSERT_TRUE(fs::exists(shortcut)) << "no Start-menu shortcut";
  EXPECT_EQ(shortcut_working_folder(harness::read_file(shortcut)), windows_install);
  const std::map<std::string, std::string> want_values = {
      {"DisplayName", "REG_SZ datecolor"},
      {"DisplayVersion", "REG_SZ " PROJECT_VERSION},
      {"Publisher", "REG_SZ datecolor maintainers"},
      {"DisplayIcon", "REG_SZ " + windows_install + "\\datecolor.exe,0"},
      {"InstallLocation", "REG_SZ " + windows_install},
      {"UninstallString", "REG_SZ \"" + windows_install + "\\uninstall.exe\""},
      {"QuietUninstallString", "REG_SZ \"" + windows_install + "\\uninstall.exe\" /S"},
      {"NoModify", "REG_DWORD 0x1"},
      {"NoRepair", "REG_DWORD 0x1"},
      {"EstimatedSize", std::string("REG_DWORD ") + estimated_size},
  };
  EXPECT_EQ(uninstall_entry(), want_values);

  // Started in the shortcut's folder, the installed program finds its font,
  // draws and ends with status 0.
  ASSERT_NO_FATAL_FAILURE(start_installed());
  EXPECT_EQ(wait_date(1, 1, 0), expected::swatch(1, 1, 0));
  harness::move(p, 300, 100);
  harness::key("Escape");
  EXPECT_EQ(wine::wait_exit(p), 0) << stderr_text();

  // The uninstaller removes every file, the folder, the shortcut and the
  // entry.
  EXPECT_EQ(uninstall_and_wait(), "") << "left behind";
}

// An install over an older one, into the same folder or another one inside
// Program Files: the older one's own uninstaller removes it first, so one
// entry, showing this version and folder, one shortcut, starting the
// program in this folder, and this version's files alone stay; then this
// version's uninstaller leaves nothing.
struct upgrade_case {
  const char *name;
  const char *older_folder; // under Program Files
};
void PrintTo(const upgrade_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const upgrade_case upgrade_cases[] = {
  { "same_folder",  "datecolor"                },
  { "other_folder", "datecolor-" OLDER_VERSION },
};
// clang-format on

class InstallerUpgradeTest : public InstallerTest,
                             public testing::WithParamInterface<upgrade_case> {};

TEST_P(InstallerUpgradeTest, LeavesOneInstallOfThisVersionAlone) {
  const std::string older_folder = std::string("/drive_c/Program Files/") + GetParam().older_folder;
  ASSERT_EQ(install(OLDER_SETUP, "C:\\Program Files\\" + std::string(GetParam().older_folder)), 0);
  ASSERT_EQ(uninstall_entry()["DisplayVersion"], "REG_SZ " OLDER_VERSION);

  ASSERT_EQ(install(WINDOWS_SETUP, windows_install), 0);
  std::map<std::string, std::string> entry = uninstall_entry();
  EXPECT_EQ(entry["DisplayVersion"], "REG_SZ " PROJECT_VERSION);
  EXPECT_EQ(entry["InstallLocation"], "REG_SZ " + windows_install);
  std::set<std::string> want = package_files;
  want.insert("uninstall.exe");
  EXPECT_EQ(files_in(install_under_prefix), want);
  for (const std::string &name : package_files)
    EXPECT_TRUE(harness::read_file(prefix + install_under_prefix + "/" + name) ==
                harness::read_file(package_folder + "/" + name))
        << name << " is not this version's";
  if (older_folder != install_under_prefix) {
    EXPECT_FALSE(fs::exists(prefix + older_folder)) << "the older install's folder is left";
  }
  EXPECT_EQ(shortcuts(), std::set<std::string>{"datecolor.lnk"});
  EXPECT_EQ(shortcut_working_folder(
                harness::read_file(prefix + start_menu_under_prefix + "/datecolor.lnk")),
            windows_install);

  EXPECT_EQ(uninstall_and_wait(), "") << "left behind";
}

INSTANTIATE_TEST_SUITE_P(Upgrades, InstallerUpgradeTest, testing::ValuesIn(upgrade_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// This version's installer over a newer install refuses, in one line and
// with Windows' status for another version installed, and changes nothing.
TEST_F(InstallerTest, LeavesANewerInstallAsItIs) {
  ASSERT_EQ(install(NEWER_SETUP), 0);
  const std::map<std::string, std::string> entry = uninstall_entry();
  const std::string readme = harness::read_file(prefix + install_under_prefix + "/README.txt");

  constexpr int product_version = 1638; // ERROR_PRODUCT_VERSION
  EXPECT_EQ(install(WINDOWS_SETUP), product_version);
  EXPECT_EQ(uninstall_entry(), entry);
  EXPECT_EQ(harness::read_file(prefix + install_under_prefix + "/README.txt"), readme);
}

// A step that fails ends the installer with a status other than 0, silent
// as deployment tools run it, and leaves no entry for this version: the
// older install's uninstaller not a program at all, or failing on a file
// that another program holds, in the folder this version goes to or in
// another, where nothing but that uninstaller fails; a datecolor.exe that
// no entry names held in the chosen folder, which the running check finds;
// another of the package's files held there, which NSIS would otherwise
// skip; the Start-menu shortcut that cannot be written, a folder standing
// in its place; the uninstall entry that cannot be written, its parent key
// made volatile.
struct failure_case {
  const char *name;
  const char *older;       // under Program Files: the older version installed there first, if any
  bool spoilt_uninstaller; // its uninstall.exe then overwritten with text
  const char *held;        // a file held open in its folder, else in the default one, if any
  const char *blocked;     // "shortcut" or "entry": what cannot be written, if any
  int status;
};

// clang-format off
const failure_case failure_cases[] = {
  { "uninstaller_not_a_program",   "datecolor",     true,  nullptr,         nullptr,    1603 },
  { "uninstaller_fails",           "datecolor",     false, "README.txt",    nullptr,    1603 },
  { "uninstaller_fails_elsewhere", "datecolor-old", false, "README.txt",    nullptr,    1603 },
  { "program_held_unregistered",   nullptr,         false, "datecolor.exe", nullptr,    32   },
  { "file_held_unregistered",      nullptr,         false, "README.txt",    nullptr,    1603 },
  { "shortcut_unwritable",         nullptr,         false, nullptr,         "shortcut", 1603 },
  { "entry_unwritable",            nullptr,         false, nullptr,         "entry",    1603 },
};
// clang-format on
void PrintTo(const failure_case &c, std::ostream *os) { *os << c.name; }

class InstallerFailureTest : public InstallerTest,
                             public testing::WithParamInterface<failure_case> {};

TEST_P(InstallerFailureTest, EndsWithItsStatusAndRegistersNothingOfThisVersion) {
  const failure_case &c = GetParam();
  const std::string folder =
      c.older ? "/drive_c/Program Files/" + std::string(c.older) : install_under_prefix;
  if (c.older) {
    ASSERT_EQ(install(OLDER_SETUP, "C:\\Program Files\\" + std::string(c.older)), 0);
  } else {
    fs::create_directories(prefix + folder);
    for (const std::string &name : package_files)
      fs::copy_file(package_folder + "/" + name, prefix + folder + "/" + name);
  }
  if (c.spoilt_uninstaller)
    std::ofstream(prefix + folder + "/uninstall.exe") << "not a program\n";
  if (c.held) {
    ASSERT_TRUE(hold(folder + "/" + c.held)) << "hold_file.exe holds nothing";
  }
  const std::string blocked = c.blocked ? c.blocked : "";
  if (blocked == "shortcut")
    fs::create_directories(prefix + start_menu_under_prefix + "/datecolor.lnk");
  if (blocked == "entry") {
    ASSERT_TRUE(make_volatile(uninstall_parent)) << "volatile_key.exe made no key";
  }
  const std::map<std::string, std::string> entry = uninstall_entry();
  const std::set<std::string> files = files_in(folder);
  const std::string readme = harness::read_file(prefix + folder + "/README.txt");

  // Into the default folder, named, since the older install's entry would
  // otherwise name its own.
  EXPECT_EQ(install(WINDOWS_SETUP, windows_install), c.status);
  EXPECT_EQ(uninstall_entry(), entry);
  // (A file that could not be written, or a step after the files, leaves
  // the files as far as the installer got.)
  if (!c.held && !c.blocked) {
    EXPECT_EQ(files_in(folder), files);
    EXPECT_EQ(harness::read_file(prefix + folder + "/README.txt"), readme);
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, InstallerFailureTest, testing::ValuesIn(failure_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// An entry that names a folder this installer would refuse, as earlier
// installers allowed: the entry and the shortcut give way to this
// version's, and the folder's files stay as they were, none deleted and
// its uninstaller not run.
struct refused_entry_case {
  const char *name;
  const char *folder; // under drive_c
};

// clang-format off
const refused_entry_case refused_entry_cases[] = {
  { "outside_program_files", "datecolor"                       },
  { "deeper_inside",         "Program Files/Common Files/datecolor" },
};
// clang-format on
void PrintTo(const refused_entry_case &c, std::ostream *os) { *os << c.name; }

class InstallerRefusedEntryTest : public InstallerTest,
                                  public testing::WithParamInterface<refused_entry_case> {};

TEST_P(InstallerRefusedEntryTest, NeitherRunsNorDeletesAnythingThere) {
  const std::string folder = prefix + "/drive_c/" + GetParam().folder;
  ASSERT_EQ(install(OLDER_SETUP, "C:\\Program Files\\datecolor-old"), 0);
  fs::create_directories(fs::path(folder).parent_path());
  fs::rename(prefix + "/drive_c/Program Files/datecolor-old", folder);
  ASSERT_TRUE(set_install_location("C:\\" + filled_in(GetParam().folder, {{"/", "\\"}})));
  const std::set<std::string> files = files_in("/drive_c/" + std::string(GetParam().folder));

  ASSERT_EQ(install(WINDOWS_SETUP), 0);
  EXPECT_EQ(files_in("/drive_c/" + std::string(GetParam().folder)), files)
      << "files in the refused folder were deleted";
  std::map<std::string, std::string> entry = uninstall_entry();
  EXPECT_EQ(entry["DisplayVersion"], "REG_SZ " PROJECT_VERSION);
  EXPECT_EQ(entry["InstallLocation"], "REG_SZ " + windows_install);
  EXPECT_EQ(shortcuts(), std::set<std::string>{"datecolor.lnk"});
  EXPECT_EQ(uninstall_and_wait(), "") << "left behind";
  EXPECT_EQ(files_in("/drive_c/" + std::string(GetParam().folder)), files);
}

INSTANTIATE_TEST_SUITE_P(EarlierInstalls, InstallerRefusedEntryTest,
                         testing::ValuesIn(refused_entry_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// While the installed program runs, Windows keeps its file from being
// replaced or deleted: the installer and the uninstaller each refuse, with
// Windows' status for a file in use, and change nothing; once it has
// ended, both work.
TEST_F(InstallerTest, WaitsForTheInstalledProgramToEnd) {
  ASSERT_EQ(install(WINDOWS_SETUP), 0);
  const std::map<std::string, std::string> entry = uninstall_entry();
  ASSERT_NO_FATAL_FAILURE(start_installed());

  constexpr int sharing_violation = 32; // ERROR_SHARING_VIOLATION
  EXPECT_EQ(install(WINDOWS_SETUP), sharing_violation);
  EXPECT_EQ(uninstall_in_place(), sharing_violation);
  std::set<std::string> want = package_files;
  want.insert("uninstall.exe");
  EXPECT_EQ(files_in(install_under_prefix), want);
  EXPECT_EQ(uninstall_entry(), entry);

  harness::move(p, 300, 100);
  harness::key("Escape");
  EXPECT_EQ(wine::wait_exit(p), 0) << stderr_text();
  EXPECT_EQ(uninstall_in_place(), 0);
  EXPECT_EQ(files_in(install_under_prefix), std::set<std::string>{"uninstall.exe"});
  EXPECT_EQ(install(WINDOWS_SETUP), 0);
}

// The setup program's manifest declares it aware of the desktop's scale,
// so Windows lets it draw itself sharp instead of stretching it.
TEST(WindowsInstaller, DeclaresItselfDpiAware) {
  constexpr uint32_t rt_manifest = 24, manifest_id = 1;
  pe_file pe;
  std::string why;
  ASSERT_TRUE(read_pe(WINDOWS_SETUP, pe, why)) << why;
  const std::string manifest = pe_resource(pe, rt_manifest, manifest_id);
  ASSERT_FALSE(manifest.empty()) << "the setup program has no manifest";
  const size_t tag = manifest.find("<dpiAware");
  ASSERT_NE(tag, std::string::npos) << manifest;
  const size_t value = manifest.find('>', tag) + 1;
  EXPECT_EQ(manifest.substr(value, manifest.find('<', value) - value), "true") << manifest;
}

} // namespace
