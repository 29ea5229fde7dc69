// Holds a file open and shares it with no one, as a virus scanner or
// another program may, so that no other process can write or delete it;
// writes READY once it holds the file, and lets go when it is ended or ten
// minutes have passed, whichever comes first.
//   hold_file.exe FILE READY
#include "helper_file.h"

int wmain(int argc, wchar_t **argv) {
  if (argc != 3)
    return 2;
  const HANDLE held =
      CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE || !write_helper_file(argv[2], "held"))
    return 1;
  constexpr DWORD longest_hold_ms = 10 * 60 * 1000;
  Sleep(longest_hold_ms);
  CloseHandle(held);
  return 0;
}
