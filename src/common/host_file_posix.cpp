// The host file calls of POSIX hosts: names are handed on as the image's
// bytes.

#include "common/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// Reasons a file cannot be created that hold for every later file too.
bool hostCannotWrite(int error) {
  switch (error) {
    case ENOSPC:
    case EMFILE:
    case ENFILE:
#ifdef EDQUOT
    case EDQUOT:
#endif
#ifdef EROFS
    case EROFS:
#endif
      return true;
    default:
      return false;
  }
}

CreateResult createFailure() {
  return hostCannotWrite(errno) ? CreateResult::kHostCannotWrite : CreateResult::kRefused;
}

FileIdentity identityOf(const struct stat& info) {
  FileIdentity identity;
  identity.known = true;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.index = static_cast<std::uint64_t>(info.st_ino);
  return identity;
}

FileIdentity identifyStat(const char* path) {
  struct stat info;
  return ::stat(path, &info) == 0 ? identityOf(info) : FileIdentity{};
}

// O_NOFOLLOW refuses a link of that name (ELOOP); O_NONBLOCK keeps a FIFO of
// that name from stalling the run until somebody reads it.
constexpr int kCreateFlags =
    O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// 0666 lets the user's umask decide, as for any file the host makes.
constexpr mode_t kCreateMode = 0666;

}  // namespace

OpenFileFacts describeOpenFile(std::FILE* file) {
  OpenFileFacts facts;
  struct stat info;
  if (::fstat(::fileno(file), &info) == 0) {
    facts.identity = identityOf(info);
    facts.directory = S_ISDIR(info.st_mode);
  }
  return facts;
}

FileIdentity identifyPath(const char* path) {
  return identifyStat(path);
}

FileIdentity identifyDirectoryHolding(const char* path) {
  char* real = ::realpath(path, nullptr);
  if (real == nullptr) return {};
  std::string directory(real);
  std::free(real);
  const std::size_t slash = directory.rfind('/');
  if (slash == std::string::npos) return {};
  directory.resize(slash == 0 ? 1 : slash);
  return identifyStat(directory.c_str());
}

FileIdentity identifyEntry(const char* name) {
  struct stat info;
  return ::lstat(name, &info) == 0 ? identityOf(info) : FileIdentity{};
}

FileIdentity identifyCurrentDirectory() {
  return identifyStat(".");
}

CreateResult createOutputFile(const char* name, OutputFile& file) {
  file.descriptor = ::open(name, kCreateFlags, kCreateMode);
  if (file.descriptor < 0 && errno == ELOOP) {
    // A link of that name: replace it by the file, as tar does. O_EXCL makes
    // sure that what gets created is a new file and nothing the link
    // could have been swapped for meanwhile.
    if (::unlink(name) != 0) return createFailure();
    file.descriptor = ::open(name, kCreateFlags | O_EXCL, kCreateMode);
  }
  return file.descriptor >= 0 ? CreateResult::kCreated : createFailure();
}

namespace {

// Writes some of `bytes`; the count written, or -1.
long writeSome(int descriptor, const unsigned char* bytes, std::size_t size) {
  return static_cast<long>(::write(descriptor, bytes, size));
}

}  // namespace

bool closeOutputFile(OutputFile& file) {
  const int descriptor = file.descriptor;
  file.descriptor = -1;
  // The descriptor is gone even when close is interrupted.
  return ::close(descriptor) == 0 || errno == EINTR;
}

bool writeOutputFile(OutputFile& file, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    const long written = writeSome(file.descriptor, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}
