#include "app/host_fs.h"

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32

bool makeDirectory(const char* name) {
  return _mkdir(name) == 0;
}

bool enterRealDirectory(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  return _chdir(name) == 0;
}

StartDirectory::StartDirectory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return;
  path.resize(size);
  const DWORD length = GetCurrentDirectoryW(size, &path[0]);
  path.resize(length > 0 && length < size ? length : 0);
}

StartDirectory::~StartDirectory() = default;

bool StartDirectory::isHeld() const {
  return !path.empty();
}

bool StartDirectory::returnTo() const {
  return isHeld() && SetCurrentDirectoryW(path.c_str()) != 0;
}

bool standardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

#else

// 0777 lets the user's umask decide, as for any directory the host makes.
bool makeDirectory(const char* name) {
  return ::mkdir(name, 0777) == 0;
}

bool enterRealDirectory(const char* name) {
  const int descriptor = ::open(name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool entered = ::fchdir(descriptor) == 0;
  (void)::close(descriptor);
  return entered;
}

// O_PATH needs no read permission on the directory, only what chdir needs.
#ifdef O_PATH
constexpr int kStartDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kStartDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

StartDirectory::StartDirectory() : descriptor(::open(".", kStartDirectoryFlags)) {}

StartDirectory::~StartDirectory() {
  if (descriptor >= 0) (void)::close(descriptor);
}

bool StartDirectory::isHeld() const {
  return descriptor >= 0;
}

bool StartDirectory::returnTo() const {
  return isHeld() && ::fchdir(descriptor) == 0;
}

bool standardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

#endif
