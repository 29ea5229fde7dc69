// For the small Windows programs the Windows tests run: what they write for
// the tests to read.
#pragma once

#include <string>
#include <windows.h>

// Writes the bytes to the file, replacing it; returns whether it could.
inline bool write_helper_file(const wchar_t *path, const std::string &bytes) {
  const HANDLE out =
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE)
    return false;
  DWORD written = 0;
  const bool wrote =
      WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  CloseHandle(out);
  return wrote;
}
