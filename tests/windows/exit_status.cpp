// A Windows program for the Windows tests, built with the same cross
// compiler as datecolor.exe: it starts a program with this process's
// standard handles and working folder, waits for it, writes the program's
// exit status, as Windows reports it, to a file, and ends with that status.
//
// The status wine returns is its Unix process's, and Wine's server kills a
// process whose Unix side is still finishing its exit about a second after
// its Windows side ended. On a loaded machine the OpenGL driver's teardown
// in datecolor.exe's exit can take that long, and its status is then lost
// although it ended as it should; the file keeps it.
//   exit_status.exe STATUS-FILE PROGRAM [ARGUMENT...]
#include <string>
#include <windows.h>

#include "helper_file.h"

namespace {

// An argument quoted for a command line, as the C runtime reads it back:
// backslashes are literal unless they come before a quote. An argument
// without blanks or quotes stays bare, as programs that read their own
// command line (cmd's /c, NSIS's /S) expect their switches.
std::wstring quoted(const std::wstring &arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
    return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

// This process's standard handle, made inheritable for the program.
HANDLE inherited(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr)
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return handle;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc < 3)
    return 2;
  std::wstring command;
  for (int i = 2; i < argc; ++i)
    command += (i > 2 ? L" " : L"") + quoted(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inherited(STD_INPUT_HANDLE);
  startup.hStdOutput = inherited(STD_OUTPUT_HANDLE);
  startup.hStdError = inherited(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process;
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process))
    return 3;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 3;
  GetExitCodeProcess(process.hProcess, &status);

  return write_helper_file(argv[1], std::to_string(status) + "\n") ? static_cast<int>(status) : 3;
}
