/* A DLL for the DLL planting tests, built with the same cross compiler as
 * datecolor.exe and copied under the names of the DLLs the program loads:
 * when Windows loads it into a process, it appends its own path, in UTF-8,
 * and a line break to the file that the environment variable PLANT_LOG
 * names. An empty or missing log means that no copy ever ran. It exports
 * nothing, so a program that binds to it finds none of its functions.
 *   x86_64-w64-mingw32-gcc -shared -o NAME.dll planted_dll.c */
#include <windows.h>

/* Appends the text to the file at the path, making it if need be. */
static void append(const wchar_t *path, const char *text, DWORD length) {
  HANDLE log = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  DWORD written;
  if (log == INVALID_HANDLE_VALUE)
    return;
  WriteFile(log, text, length, &written, NULL);
  CloseHandle(log);
}

/* Records this copy's path when a process loads it. */
BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  wchar_t log[MAX_PATH], path[MAX_PATH];
  char line[4 * MAX_PATH + 2];
  int length;
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH || !GetEnvironmentVariableW(L"PLANT_LOG", log, MAX_PATH) ||
      !GetModuleFileNameW(self, path, MAX_PATH))
    return TRUE;
  length = WideCharToMultiByte(CP_UTF8, 0, path, -1, line, sizeof line - 2, NULL, NULL);
  if (length <= 0)
    return TRUE;
  line[length - 1] = '\n';
  append(log, line, (DWORD)length);
  return TRUE;
}
