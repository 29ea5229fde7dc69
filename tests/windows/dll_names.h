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

// Every DLL the program may load that is not a KnownDLL: OPENGL32 and WINMM,
// which it imports, and what Allegro loads at run time, d3d9, d3dx9_24 to
// d3dx9_43 (a name the program holds as "d3dx9_%d.dll"), dinput8, and
// xinput1_3 and xinput1_4 ("xinput1_%d.dll").
inline std::vector<std::string> planted() {
  std::vector<std::string> names = {"opengl32.dll", "winmm.dll",     "d3d9.dll",
                                    "dinput8.dll",  "xinput1_3.dll", "xinput1_4.dll"};
  for (int version = 24; version <= 43; ++version)
    names.push_back("d3dx9_" + std::to_string(version) + ".dll");
  return names;
}

// The names as the program holds them, numbered families by their pattern.
// clang-format off
const std::set<std::string> planted_as_named = {
  "opengl32.dll", "winmm.dll", "d3d9.dll", "dinput8.dll", "xinput1_%d.dll", "d3dx9_%d.dll",
};
// clang-format on

} // namespace dlls
