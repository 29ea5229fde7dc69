// A Windows program for the Windows tests, built with the same cross
// compiler as datecolor.exe and run in the same Wine prefix: once a message
// box with the title given shows (within a minute), it writes the box's
// text in UTF-8 on stdout, as the user reads it in the box.
//   message_box_text.exe TITLE
#include <string>
#include <windows.h>

namespace {

// Keeps the text of the box's first static control that has some: the
// message (the icon is a static control without text).
BOOL CALLBACK take_message(HWND control, LPARAM message) {
  wchar_t kind[16];
  std::wstring &text = *reinterpret_cast<std::wstring *>(message);
  const int length = GetWindowTextLengthW(control);
  if (!GetClassNameW(control, kind, 16) || lstrcmpiW(kind, L"Static") != 0 || length == 0)
    return TRUE;
  text.resize(length + 1);
  text.resize(GetWindowTextW(control, &text[0], length + 1));
  return FALSE;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
  // clang-format off
  constexpr int   polls   = 600;
  constexpr DWORD poll_ms = 100;
  // clang-format on
  if (argc != 2)
    return 2;
  for (int i = 0; i < polls; ++i, Sleep(poll_ms)) {
    // #32770 is the class of dialog boxes, message boxes among them.
    const HWND box = FindWindowW(L"#32770", argv[1]);
    std::wstring message;
    if (box)
      EnumChildWindows(box, take_message, reinterpret_cast<LPARAM>(&message));
    if (message.empty())
      continue;
    std::string text(4 * message.size(), '\0');
    text.resize(WideCharToMultiByte(CP_UTF8, 0, message.data(), static_cast<int>(message.size()),
                                    &text[0], static_cast<int>(text.size()), nullptr, nullptr));
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                     &written, nullptr)
               ? 0
               : 3;
  }
  return 1;
}
