// A Windows console is given wide characters; arguments come in the ANSI
// code page.

#include <windows.h>

#include <cerrno>

#include "check/console.h"

bool writeToConsole(const std::string& text, bool& written) {
  const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(console, &mode)) return false;
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  (void)MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  DWORD count = 0;
  written =
      WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &count, nullptr) != 0;
  if (!written) errno = EIO;
  return true;
}
