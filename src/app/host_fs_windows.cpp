// The run's own host calls on Windows.

#include <windows.h>

#include "app/host_fs.h"

bool standardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}
