// The run's own host calls on POSIX hosts.

#include <unistd.h>

#include "app/host_fs.h"

bool standardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}
