// A Windows program for the Windows tests, built with the same cross
// compiler as datecolor.exe: it starts a program on its own console, as a
// command prompt does, waits for it, and writes the console's text as the
// screen buffer holds it (each row up to the cursor's, without its trailing
// blanks, ended by a line break) in UTF-8 to a file. It ends with the
// program's exit status.
//   console_text.exe OUTPUT-FILE PROGRAM
#include <string>
#include <windows.h>

#include "helper_file.h"

namespace {

// The console's rows, from the top to the cursor's, as UTF-16 lines.
std::wstring console_rows() {
  const HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info))
    return L"";
  const SHORT last =
      info.dwCursorPosition.X == 0 ? info.dwCursorPosition.Y - 1 : info.dwCursorPosition.Y;
  std::wstring text, row(info.dwSize.X, L' ');
  for (SHORT y = 0; y <= last; ++y) {
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, &row[0], info.dwSize.X, COORD{0, y}, &read);
    const size_t end = row.find_last_not_of(L' ', read == 0 ? 0 : read - 1);
    text += row.substr(0, end == std::wstring::npos ? 0 : end + 1) + L"\n";
  }
  CloseHandle(screen);
  return text;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc != 3)
    return 2;
  std::wstring command = L"\"" + std::wstring(argv[2]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessW(argv[2], &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process))
    return 3;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 3;
  GetExitCodeProcess(process.hProcess, &status);

  const std::wstring rows = console_rows();
  std::string text(4 * rows.size() + 1, '\0');
  text.resize(WideCharToMultiByte(CP_UTF8, 0, rows.data(), static_cast<int>(rows.size()), &text[0],
                                  static_cast<int>(text.size()), nullptr, nullptr));
  return write_helper_file(argv[1], text) ? static_cast<int>(status) : 3;
}
