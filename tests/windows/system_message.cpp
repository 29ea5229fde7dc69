// A Windows program for the Windows tests, built with the same cross
// compiler as datecolor.exe and run in the same Wine prefix: it writes the
// system's own description of an error code, as FormatMessageW gives it
// (closing full stop and line break included), in UTF-8 on stdout, so that
// a test can build the whole line datecolor should write around it.
//   system_message.exe CODE
#include <cwchar>
#include <windows.h>

int wmain(int argc, wchar_t **argv) {
  if (argc != 2)
    return 2;
  const DWORD code = std::wcstoul(argv[1], nullptr, 10);
  wchar_t wide[1024];
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     wide, sizeof wide / sizeof wide[0], nullptr);
  if (length == 0)
    return 1;
  char text[4 * sizeof wide / sizeof wide[0]];
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text,
                                        sizeof text, nullptr, nullptr);
  // WriteFile, not the C runtime, so that the bytes go out unchanged.
  DWORD written = 0;
  return bytes > 0 &&
                 WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(bytes),
                           &written, nullptr) &&
                 written == static_cast<DWORD>(bytes)
             ? 0
             : 1;
}
