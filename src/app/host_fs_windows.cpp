// The run's own host calls on Windows.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "app/host_fs.h"

bool standardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool holdStandardStreams() {
  bool outputClosed = false;
  for (int stream = 0; stream <= 2; ++stream) {
    if (_get_osfhandle(stream) != -1) continue;
    if (stream == 1) outputClosed = true;
    const int held = _open("NUL", _O_RDWR | _O_BINARY);
    if (held >= 0 && held != stream) {
      (void)_dup2(held, stream);
      (void)_close(held);
    }
  }
  return outputClosed;
}
