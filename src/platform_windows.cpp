// The program's platform on Windows: Win32 through Allegro (Direct3D), files
// through the Win32 API, text in UTF-8 inside and UTF-16 at the system's door.
#include "platform.h"

#include <allegro5/allegro_windows.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <delayimp.h>
#include <shellscalingapi.h>

#include "scale.h"
#include "window_icons.h"

const char *const window_system_hint =
    "; does this computer have a working graphics driver (Direct3D 9 or OpenGL)?";
const char *const font_source = "the folder datecolor.exe came in holds it";

namespace {

// Longest path the system can name, in UTF-16 units.
constexpr DWORD longest_path = 32768;

// The scale the window was opened at, and a scale the window has been given
// since (by Windows on Allegro's window thread) that the main loop has not
// taken yet, or 0.
double opening_scale = 1;
std::atomic<double> pending_scale{0};

// The system's own description of an error code, without its closing full
// stop and line break; the text lasts until the next call.
const char *system_message(DWORD code) {
  static char text[512];
  wchar_t wide[256];
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     wide, sizeof wide / sizeof wide[0], nullptr);
  const int bytes = length == 0 ? 0
                                : WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length),
                                                      text, sizeof text - 1, nullptr, nullptr);
  if (bytes <= 0) {
    std::snprintf(text, sizeof text, "Windows error %lu", static_cast<unsigned long>(code));
    return text;
  }
  size_t end = static_cast<size_t>(bytes);
  while (end > 0 && std::strchr(" .\r\n", text[end - 1]))
    --end;
  text[end] = '\0';
  return text;
}

// Converts UTF-8 text to UTF-16 into out; returns false if it does not fit.
bool to_wide(const char *text, wchar_t *out, int size) {
  return MultiByteToWideChar(CP_UTF8, 0, text, -1, out, size) > 0;
}

// Whether the program is the only process on its console: then the console
// was made for it (a double-click in Explorer, a shortcut) and closes as the
// program ends, taking any line written there with it.
bool alone_on_console() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

// The density of a monitor in dots per inch: its own (Windows 8.1 and later,
// through shcore.dll, looked up at run time so that the program still starts
// where it is missing), else the system's, which is every monitor's on older
// Windows.
UINT monitor_dpi(HMONITOR monitor) {
  UINT dpi_x = 0, dpi_y = 0;
  if (const HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    const auto get_dpi_for_monitor = reinterpret_cast<decltype(&GetDpiForMonitor)>(
        reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetDpiForMonitor")));
    const bool known = get_dpi_for_monitor &&
                       get_dpi_for_monitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y) == S_OK;
    FreeLibrary(shcore);
    if (known)
      return dpi_x;
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen)
    ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 0;
}

// Takes Windows' word that the window's density changed: it moved to a
// monitor of another density, or the user chose another scale. The new
// density is in wparam and Windows' suggested place for the window in
// lparam. This runs on Allegro's window thread, so it only moves the window
// to the suggested place (as Windows asks, so that a window dragged across
// monitors lands where the pointer left it) and leaves the new scale for the
// main loop, which resizes the window to exactly the scale's size, keeping
// this place, and loads the font at it. The message counts as handled (0):
// Allegro's own handling, which takes the suggested size for resizable
// windows only, and DefWindowProc are left out, so nothing else resizes the
// window.
bool on_window_message(ALLEGRO_DISPLAY *display, UINT message, WPARAM wparam, LPARAM lparam,
                       LRESULT *result, void *) {
  if (message != WM_DPICHANGED)
    return false;
  const RECT *suggested = reinterpret_cast<const RECT *>(lparam);
  if (suggested)
    SetWindowPos(al_get_win_window_handle(display), nullptr, suggested->left, suggested->top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  pending_scale.store(scale_for_dpi(LOWORD(wparam)));
  *result = 0;
  return true;
}

} // namespace

void load_libraries_from_system_only() {
  // Every later LoadLibrary by bare name, the delay-loaded imports' included
  // (OPENGL32 and WINMM, see windows.cmake), looks in System32 and in the
  // folders added with AddDllDirectory alone. Windows looks in the
  // program's folder, the working folder and PATH otherwise, and the
  // program is often started in a Downloads folder; a graphics driver, an
  // overlay or an input method loaded into the process may add folders of
  // its own, and finds its DLLs there. SetDefaultDllDirectories is in every
  // Windows datecolor supports (10 and 11); it is looked up at run time so
  // that the program still starts, without this defence, on an older one.
  using set_default_dll_directories = BOOL(WINAPI *)(DWORD);
  const auto set_directories =
      reinterpret_cast<set_default_dll_directories>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (set_directories)
    set_directories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS);
}

// The C runtime's delay-load helper binds a delay-loaded function at its
// first call by writing the function's address into the program's import
// table. GNU ld from binutils 2.44 on maps that table read-only, where the
// write would fault, so the link (windows.cmake) sends each call through
// this wrapper: it makes the one entry writable for the helper and puts the
// page's protection back, one call at a time, as Microsoft's own helper
// does. A function that cannot be bound ends the program in the helper.
extern "C" FARPROC WINAPI __real___delayLoadHelper2(PCImgDelayDescr descriptor, FARPROC *entry);
extern "C" FARPROC WINAPI __wrap___delayLoadHelper2(PCImgDelayDescr descriptor, FARPROC *entry) {
  static SRWLOCK lock = SRWLOCK_INIT;
  AcquireSRWLockExclusive(&lock);
  DWORD protection = 0;
  const bool opened = VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection);
  const FARPROC function = __real___delayLoadHelper2(descriptor, entry);
  if (opened)
    VirtualProtect(entry, sizeof *entry, protection, &protection);
  ReleaseSRWLockExclusive(&lock);
  return function;
}

void watch_display_loss() {
  // Nothing to watch: the window belongs to this process and the system
  // never takes its display connection away. A session that ends closes the
  // window and ends the process itself.
}

double desktop_scale() {
  // Allegro opens the window in the middle of the primary monitor, the one
  // that holds the desktop's origin.
  opening_scale = scale_for_dpi(monitor_dpi(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY)));
  return opening_scale;
}

double changed_desktop_scale() { return pending_scale.exchange(0); }

void dress_window(ALLEGRO_DISPLAY *display) {
  set_window_icons(display);
  al_win_add_window_callback(display, on_window_message, nullptr);
  // Should the window have opened on another monitor than the primary one,
  // with another density, its first passes take that monitor's scale.
  const HWND window = al_get_win_window_handle(display);
  const double scale =
      scale_for_dpi(monitor_dpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)));
  if (scale != opening_scale)
    pending_scale.store(scale);
}

ALLEGRO_FILE *open_regular_file(const char *name, const char **why) {
  wchar_t wide_name[MAX_PATH];
  if (!to_wide(name, wide_name, MAX_PATH)) {
    *why = system_message(GetLastError());
    return nullptr;
  }
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder under this name open too, so
  // that it can be told apart from a missing file. Opening a pipe or a
  // device never waits.
  const HANDLE handle = CreateFileW(wide_name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *why = system_message(GetLastError());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const char *problem = nullptr;
  if (GetFileType(handle) != FILE_TYPE_DISK)
    problem = "not a regular file";
  else if (!GetFileInformationByHandle(handle, &info))
    problem = system_message(GetLastError());
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    problem = std::strerror(EISDIR);
  if (problem) {
    CloseHandle(handle);
    *why = problem;
    return nullptr;
  }
  // Binary mode: a font's bytes must reach FreeType unchanged.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    *why = std::strerror(errno);
    return nullptr;
  }
  ALLEGRO_FILE *file = al_fopen_fd(fd, "rb");
  if (!file) {
    *why = std::strerror(errno);
    _close(fd);
  }
  return file;
}

void describe_working_directory(char *out, size_t size) {
  static wchar_t wide[longest_path];
  const DWORD length = GetCurrentDirectoryW(longest_path, wide);
  if (length == 0 || length >= longest_path) {
    std::snprintf(out, size, "from the working directory, which cannot be named (%s)",
                  system_message(GetLastError()));
    return;
  }
  static char path[4 * longest_path];
  if (!WideCharToMultiByte(CP_UTF8, 0, wide, -1, path, sizeof path, nullptr, nullptr))
    std::snprintf(out, size, "from the working directory, which cannot be named (%s)",
                  system_message(GetLastError()));
  else if (std::strlen(path) + sizeof "from the working directory " > size)
    std::snprintf(out, size, "from the working directory, whose path is too long to show");
  else
    std::snprintf(out, size, "from the working directory %s", path);
}

void report_failure(const char *line) {
  // A console shows UTF-16 as written; a file or a pipe takes the UTF-8
  // bytes, as on any other system.
  static wchar_t wide[8192];
  const bool have_wide = to_wide(line, wide, sizeof wide / sizeof wide[0]);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode, written;
  if (have_wide && GetConsoleMode(err, &mode)) {
    WriteConsoleW(err, wide, static_cast<DWORD>(wcslen(wide)), &written, nullptr);
    WriteConsoleW(err, L"\r\n", 2, &written, nullptr);
  } else {
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
  }
  if (have_wide && alone_on_console())
    MessageBoxW(nullptr, wide, L"datecolor", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
