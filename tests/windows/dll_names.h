// The DLLs that datecolor.exe imports or loads by name, as the DLL planting
// tests plant them and the program file's checks read them.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace dlls {

// Windows' KnownDLLs (HKLM\System\CurrentControlSet\Control\Session
// Manager\KnownDLLs on 64-bit Windows 10 and 11), in lower case: Windows
// maps these from System32 whatever folder a program starts in, so a file
// of such a name beside it never loads.
// clang-format off
const std::set<std::string> known = {
  "advapi32.dll", "clbcatq.dll",  "combase.dll",  "comdlg32.dll", "coml2.dll",
  "difxapi.dll",  "gdi32.dll",    "gdiplus.dll",  "imagehlp.dll", "imm32.dll",
  "kernel32.dll", "msctf.dll",    "msvcrt.dll",   "normaliz.dll", "nsi.dll",
  "ole32.dll",    "oleaut32.dll", "psapi.dll",    "rpcrt4.dll",   "sechost.dll",
  "setupapi.dll", "shcore.dll",   "shell32.dll",  "shlwapi.dll",  "user32.dll",
  "wldap32.dll",  "ws2_32.dll",
};
// clang-format on

// Every DLL the program may load that is not a KnownDLL, as the program
// names it: OPENGL32 and WINMM, which it imports, and what Allegro loads at
// run time, d3d9 and dinput8 by name, and numbered families by a pattern.
// clang-format off
const std::vector<std::string> named = { "opengl32.dll", "winmm.dll", "d3d9.dll", "dinput8.dll" };
struct numbered_family {
  const char *pattern; // as the program holds it
  int first, last;     // the numbers it tries
};
const numbered_family families[] = {
  { "d3dx9_%d.dll",   24, 43 },
  { "xinput1_%d.dll", 3,  4  },
};
// clang-format on

// Those DLLs by the names a file can have, as the tests plant them.
inline std::vector<std::string> planted() {
  std::vector<std::string> names = named;
  for (const numbered_family &family : families) {
    const std::string pattern = family.pattern;
    const size_t number = pattern.find("%d");
    for (int n = family.first; n <= family.last; ++n)
      names.push_back(pattern.substr(0, number) + std::to_string(n) + pattern.substr(number + 2));
  }
  return names;
}

// Those DLLs by the names the program holds, numbered families by their
// pattern.
inline std::set<std::string> planted_as_named() {
  std::set<std::string> names(named.begin(), named.end());
  for (const numbered_family &family : families)
    names.insert(family.pattern);
  return names;
}

} // namespace dlls
