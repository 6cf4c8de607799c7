// A POSIX terminal takes the UTF-8 bytes themselves, and arguments are the
// bytes the user typed.

#include "check/console.h"

bool writeToConsole(const std::string&, bool&) {
  return false;
}
