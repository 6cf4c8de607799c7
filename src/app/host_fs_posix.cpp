// The run's own host calls on POSIX hosts.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/host_fs.h"

bool standardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

bool holdStandardStreams() {
  bool outputClosed = false;
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    if (stream == STDOUT_FILENO) outputClosed = true;
    // The lowest free descriptor: this one, as those below it are open.
    const int held = ::open("/dev/null", O_RDWR);
    if (held >= 0 && held != stream) (void)::close(held);
  }
  return outputClosed;
}
