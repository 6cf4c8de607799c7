// Image reads on POSIX hosts: off_t positions, made 64-bit on 32-bit hosts
// by the build.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "d88/image_file.h"

// Wraps POSIX stream and descriptor calls so that failure comes back as false, -1 or null.
bool seekImageFile(std::FILE* file, std::int64_t offset, int origin) {
  return fseeko(file, static_cast<off_t>(offset), origin) == 0;
}

std::int64_t tellImageFile(std::FILE* file) {
  return static_cast<std::int64_t>(ftello(file));
}

std::int64_t seekableSizeOf(std::FILE* file) {
  if (!seekImageFile(file, 0, SEEK_END)) return -1;
  return tellImageFile(file);
}

std::FILE* openTemporaryFile() {
  return std::tmpfile();
}

std::FILE* openStandardInput() {
  // Closing the new stream closes only this copy; both descriptors share one file position.
  const int descriptor = ::dup(STDIN_FILENO);
  if (descriptor < 0) return nullptr;
  std::FILE* input = ::fdopen(descriptor, "rb");
  if (input == nullptr) {
    // close() may set errno itself, so the reason fdopen() failed is kept across it.
    const int error = errno;
    (void)::close(descriptor);
    errno = error;
  }
  return input;
}

namespace {

// Nanoseconds, where the host tells them.
std::int64_t nanoseconds(const struct timespec& time) {
  // Widened before multiplying, since a 32-bit time_t would overflow: 3 s and 5 ns give
  // 3000000005.
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

bool stampRegularFile(std::FILE* file, ImageFileStamp& stamp) {
  struct stat info;
  // Tested before any field is written, so a false return leaves the caller's stamp as it was.
  if (::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  stamp.size = static_cast<std::int64_t>(info.st_size);
  stamp.modified = nanoseconds(info.st_mtim);
  stamp.changed = nanoseconds(info.st_ctim);
  return true;
}
