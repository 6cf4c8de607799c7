// Image reads on POSIX hosts: off_t positions, made 64-bit on 32-bit hosts
// by the build.

#include <sys/types.h>

#include "d88/image_file.h"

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
