// The mender's output calls on POSIX hosts.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/host_file_posix.h"
#include "mend/out_file.h"

namespace mend {

namespace {

// 0666 lets the user's umask decide, as for any file the host makes.
constexpr mode_t kCreateMode = 0666;
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
constexpr int kMaxTempTries = 64;
constexpr std::size_t kMaxTempPath = 4096;
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What a signal handler removes: set and cleared with the signals blocked.
char armedPath[kMaxTempPath];
volatile std::sig_atomic_t armed = 0;

void removeAndEnd(int signal) {
  if (armed != 0) (void)::unlink(armedPath);
  (void)std::signal(signal, SIG_DFL);
  (void)std::raise(signal);
}

sigset_t cleanupSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kCleanupSignals) sigaddset(&set, signal);
  return set;
}

void installHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = removeAndEnd;
  sigemptyset(&action.sa_mask);
  for (int signal : kCleanupSignals) {
    struct sigaction previous;
    // A signal the caller had ignored stays ignored.
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    (void)::sigaction(signal, &action, nullptr);
  }
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void syncDirectory(const std::string& directory) {
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  (void)::fsync(descriptor);
  (void)::close(descriptor);
}

void disarm() {
  const sigset_t set = cleanupSet();
  sigset_t previous;
  (void)::sigprocmask(SIG_BLOCK, &set, &previous);
  armed = 0;
  (void)::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

PathFacts describePath(const char* path) {
  PathFacts facts;
  struct stat info;
  if (::lstat(path, &info) != 0) return facts;
  facts.exists = true;
  facts.entry = identityOf(info);
  if (::stat(path, &info) == 0) {
    facts.target = identityOf(info);
    facts.directory = S_ISDIR(info.st_mode);
  }
  return facts;
}

FileStamp stampPath(const char* path) {
  FileStamp stamp;
  struct stat info;
  if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return stamp;
  stamp.known = true;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                   static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  stamp.identity = identityOf(info);
  return stamp;
}

bool createTempBeside(const char* out, TempFile& temp, int& error) {
  const std::string outPath(out);
  const std::size_t slash = outPath.find_last_of('/');
  const std::string base = slash == std::string::npos ? outPath : outPath.substr(slash + 1);
  const std::string prefix =
      (slash == std::string::npos ? std::string() : outPath.substr(0, slash + 1)) + "." + base;
  installHandlers();
  unsigned seed =
      static_cast<unsigned>(::getpid()) * 2654435761u ^ static_cast<unsigned>(std::time(nullptr));
  for (int tries = 0; tries < kMaxTempTries; ++tries) {
    seed = seed * 1103515245u + 12345u;
    char suffix[16];
    (void)std::snprintf(suffix, sizeof suffix, ".%06x.tmp", (seed >> 8) & 0xFFFFFF);
    const std::string path = prefix + suffix;
    if (path.size() >= kMaxTempPath) {
      error = ENAMETOOLONG;
      return false;
    }
    // The name is armed before the file exists, signals held off, so that
    // no moment leaves a file that a signal would not remove.
    const sigset_t set = cleanupSet();
    sigset_t previous;
    (void)::sigprocmask(SIG_BLOCK, &set, &previous);
    const int descriptor = ::open(path.c_str(), kCreateFlags, kCreateMode);
    error = errno;
    if (descriptor >= 0) {
      std::memcpy(armedPath, path.c_str(), path.size() + 1);
      armed = 1;
    }
    (void)::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (descriptor >= 0) {
      temp.handle = descriptor;
      temp.path = path;
      return true;
    }
    if (error != EEXIST) return false;
  }
  return false;
}

bool writeTemp(TempFile& temp, const unsigned char* bytes, std::size_t size, int& error) {
  while (size > 0) {
    const ssize_t wrote = ::write(static_cast<int>(temp.handle), bytes, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes += wrote;
    size -= static_cast<std::size_t>(wrote);
    temp.end += wrote;
  }
  return true;
}

bool patchTemp(TempFile& temp, std::int64_t at, const unsigned char* bytes, std::size_t size,
               int& error) {
  while (size > 0) {
    const ssize_t wrote =
        ::pwrite(static_cast<int>(temp.handle), bytes, size, static_cast<off_t>(at));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes += wrote;
    at += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

bool truncateTemp(TempFile& temp, std::int64_t size, int& error) {
  const int descriptor = static_cast<int>(temp.handle);
  if (::ftruncate(descriptor, static_cast<off_t>(size)) != 0 ||
      ::lseek(descriptor, static_cast<off_t>(size), SEEK_SET) < 0) {
    error = errno;
    return false;
  }
  temp.end = size;
  return true;
}

void reserveTemp(TempFile& temp, std::int64_t size) {
#ifdef __linux__
  // fallocate() itself, not posix_fallocate(), which writes zeros where the
  // file system cannot allocate. It makes the file `size` long, until
  // cutToWritten().
  const int descriptor = static_cast<int>(temp.handle);
  if (temp.end != 0 || size <= 0) return;
  if (::fallocate(descriptor, 0, 0, static_cast<off_t>(size)) == 0) {
    temp.reserved = size;
  } else {
    // A refusal may leave part of the room made: none is kept.
    (void)::ftruncate(descriptor, 0);
  }
#else
  (void)temp;
  (void)size;
#endif
}

bool cutToWritten(TempFile& temp, int& error) {
  if (temp.reserved <= temp.end) return true;
  if (::ftruncate(static_cast<int>(temp.handle), static_cast<off_t>(temp.end)) != 0) {
    error = errno;
    return false;
  }
  temp.reserved = temp.end;
  return true;
}

bool finishTemp(TempFile& temp, int& error) {
  const int descriptor = static_cast<int>(temp.handle);
  temp.handle = -1;
  const bool synced = ::fsync(descriptor) == 0;
  if (!synced) error = errno;
  const bool closed = ::close(descriptor) == 0;
  if (synced && !closed) error = errno;
  return synced && closed;
}

void removeTemp(TempFile& temp) {
  if (temp.handle >= 0) (void)::close(static_cast<int>(temp.handle));
  temp.handle = -1;
  if (!temp.path.empty()) (void)::unlink(temp.path.c_str());
  disarm();
  temp.path.clear();
}

PlaceResult placeTemp(TempFile& temp, const char* out, bool replace, int& error) {
  int result = 0;
  if (replace) {
    // rename() replaces the entry itself: a link is never followed.
    result = std::rename(temp.path.c_str(), out);
  } else {
    result = ::renameat2(AT_FDCWD, temp.path.c_str(), AT_FDCWD, out, RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
      // A file system without the flag: a hard link is refused by an
      // existing entry as well.
      result = ::link(temp.path.c_str(), out);
      if (result == 0) (void)::unlink(temp.path.c_str());
    }
  }
  if (result != 0) {
    error = errno;
    return error == EEXIST ? PlaceResult::kExists : PlaceResult::kFailed;
  }
  disarm();
  temp.path.clear();
  syncDirectory(directoryOf(out));
  return PlaceResult::kPlaced;
}

}  // namespace mend
