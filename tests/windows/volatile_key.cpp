// Makes a registry key under HKEY_LOCAL_MACHINE (64-bit view) afresh as a
// volatile key, which Windows keeps in memory alone: no key that is not
// volatile can then be made under it (ERROR_CHILD_MUST_BE_VOLATILE), so
// that a program that writes its values to a new subkey of it fails there,
// as on a registry it may not write. Writes READY once the key is made,
// and runs until it is ended or ten minutes have passed, so that Wine's
// server, which holds the volatile key, does not end meanwhile.
//   volatile_key.exe KEY READY
#include "helper_file.h"

int wmain(int argc, wchar_t **argv) {
  if (argc != 3)
    return 2;
  const LONG deleted = RegDeleteTreeW(HKEY_LOCAL_MACHINE, argv[1]);
  if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND)
    return 1;
  HKEY key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, argv[1], 0, nullptr, REG_OPTION_VOLATILE,
                      KEY_READ | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS ||
      !write_helper_file(argv[2], "made"))
    return 1;
  constexpr DWORD longest_run_ms = 10 * 60 * 1000;
  Sleep(longest_run_ms);
  RegCloseKey(key);
  return 0;
}
