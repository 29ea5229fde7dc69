// A Windows program for the Windows tests, built with the same cross
// compiler as datecolor.exe and run in the same Wine prefix: it tells
// datecolor's window that its density changed, as Windows does when the
// window moves to a monitor of another density or the user picks another
// scale, since Wine never does. It sends WM_DPICHANGED with the new density
// in wparam and, in lparam, the place Windows would suggest for a change of
// scale: the window's rectangle kept at its top-left corner and scaled by
// the new density over the old one.
//   send_dpi_change.exe OLD_DPI NEW_DPI
// It exits 0 once the window has handled the message, and 1, saying why on
// stderr, if it could not send it.
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <windows.h>

namespace {

// How long the window may take to handle the message, in milliseconds.
constexpr UINT handling_limit = 10000;

// Addresses tried for the rectangle, 64 KiB apart (the system's allocation
// granularity), until one is free in both processes.
constexpr int address_tries = 64;
constexpr SIZE_T rectangle_space = 4096;

int fail(const char *what) {
  std::fprintf(stderr, "send_dpi_change: %s (Windows error %lu)\n", what,
               static_cast<unsigned long>(GetLastError()));
  return 1;
}

// Reserves the same page in this process and in the target and writes the
// rectangle into both. Windows sends WM_DPICHANGED from inside the window's
// own process; sent from outside, lparam arrives as the same number, whether
// the system passes it through or copies the rectangle from the sender, so
// the rectangle must lie at that address on both sides. Returns the address,
// or null.
void *place_rectangle(HANDLE target, const RECT &rectangle) {
  for (int i = 1; i <= address_tries; ++i) {
    void *want = reinterpret_cast<void *>(static_cast<UINT_PTR>(0x10000000) + i * 0x10000);
    void *here = VirtualAlloc(want, rectangle_space, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (here != want) {
      if (here)
        VirtualFree(here, 0, MEM_RELEASE);
      continue;
    }
    void *there =
        VirtualAllocEx(target, want, rectangle_space, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    SIZE_T written = 0;
    if (there == want &&
        WriteProcessMemory(target, there, &rectangle, sizeof rectangle, &written) &&
        written == sizeof rectangle) {
      *static_cast<RECT *>(here) = rectangle;
      return here;
    }
    if (there)
      VirtualFreeEx(target, there, 0, MEM_RELEASE);
    VirtualFree(here, 0, MEM_RELEASE);
  }
  return nullptr;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: send_dpi_change.exe OLD_DPI NEW_DPI\n");
    return 2;
  }
  const int old_dpi = std::wcstol(argv[1], nullptr, 10),
            new_dpi = std::wcstol(argv[2], nullptr, 10);
  const HWND window = FindWindowW(nullptr, L"datecolor.exe");
  if (!window)
    return fail("no window titled datecolor.exe");
  RECT now;
  if (!GetWindowRect(window, &now))
    return fail("cannot read the window's rectangle");
  const RECT suggested = {now.left, now.top,
                          now.left + MulDiv(now.right - now.left, new_dpi, old_dpi),
                          now.top + MulDiv(now.bottom - now.top, new_dpi, old_dpi)};

  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  const HANDLE target = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  if (!target)
    return fail("cannot open the window's process");
  void *rectangle = place_rectangle(target, suggested);
  if (!rectangle)
    return fail("cannot place the suggested rectangle in both processes");

  DWORD_PTR result = 0;
  const bool handled = SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(new_dpi, new_dpi),
                                           reinterpret_cast<LPARAM>(rectangle), SMTO_ABORTIFHUNG,
                                           handling_limit, &result);
  if (!handled)
    return fail("the window did not handle WM_DPICHANGED");
  VirtualFreeEx(target, rectangle, 0, MEM_RELEASE);
  return 0;
}
