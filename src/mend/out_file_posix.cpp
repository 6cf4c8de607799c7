// The mender's output calls on POSIX hosts.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "common/host_file_posix.h"
#include "mend/out_file_calls.h"

namespace mend {

namespace {

// 0666 lets the user's umask decide, as for any file the host makes.
constexpr mode_t kCreateMode = 0666;
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
// OUT's directory is held only to make, rename and remove names in it,
// for which O_PATH needs no leave to list it; a link to it is followed, as
// the user's path names the directory.
#ifdef O_PATH
constexpr int kHoldFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kHoldFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What a signal handler removes: set and cleared with the signals blocked.
int armedDirectory = -1;
char armedName[outcalls::kMaxTempName];
// Set only after armedPath holds a whole path, and cleared without touching the path, so a handler
// that finds it nonzero can use the path as it stands.
volatile std::sig_atomic_t armed = 0;

void removeAndEnd(int signal) {
  if (armed != 0) (void)::unlinkat(armedDirectory, armedName, 0);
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

// Flushes the directory's entries, OUT's new name among them, to the disk.
void syncDirectory(int directory) {
  const int descriptor = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  (void)::fsync(descriptor);
  (void)::close(descriptor);
}

// Puts the caller's signal mask back as it was instead of unblocking the set, so a signal that was
// blocked before the call stays blocked.
void disarm() {
  const sigset_t set = cleanupSet();
  sigset_t previous;
  (void)::sigprocmask(SIG_BLOCK, &set, &previous);
  armed = 0;
  (void)::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Forgets the file, placed or removed, and lets its directory go.
void forgetTemp(TempFile& temp) {
  disarm();
  temp.name.clear();
  temp.path.clear();
  releaseDirectory(temp.directory);
}

}  // namespace

namespace outcalls {

std::uint64_t temporarySeed() {
  struct timespec now = {};
  (void)::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(::getpid()) << 32 ^
         static_cast<std::uint64_t>(now.tv_sec) * 1000000000u ^
         static_cast<std::uint64_t>(now.tv_nsec);
}

bool holdOutDirectory(const std::string& path, HostDirectory& directory, int& error) {
  directory.handle = ::open(path.c_str(), kHoldFlags);
  error = errno;
  return directory.handle >= 0;
}

bool createTempIn(TempFile& temp, const std::string& name, int& error) {
  installHandlers();
  const int directory = static_cast<int>(temp.directory.handle);
  // The name is armed as the file comes to exist, signals held off, so
  // that no moment leaves a file that a signal would not remove.
  const sigset_t set = cleanupSet();
  sigset_t previous;
  (void)::sigprocmask(SIG_BLOCK, &set, &previous);
  int descriptor = -1;
  do {
    descriptor = ::openat(directory, name.c_str(), kCreateFlags, kCreateMode);
  } while (descriptor < 0 && errno == EINTR);
  error = errno;
  if (descriptor >= 0) {
    armedDirectory = directory;
    std::memcpy(armedName, name.c_str(), name.size() + 1);
    armed = 1;
  }
  (void)::sigprocmask(SIG_SETMASK, &previous, nullptr);
  temp.handle = descriptor;
  return descriptor >= 0;
}

}  // namespace outcalls

PathFacts describePath(const char* path) {
  PathFacts facts;
  struct stat info;
  if (::lstat(path, &info) != 0) return facts;
  facts.exists = true;
  facts.entry = identityOf(info);
  // A link that leads nowhere passes lstat() and fails here: it still counts as existing and has
  // its own identity, but the target is not filled in and it is no directory.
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
  // The seconds are widened before the multiplication, so a narrow time_t cannot overflow in it: 2
  // s and 5 ns give 2000000005.
  stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                   static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  stamp.identity = identityOf(info);
  return stamp;
}

bool writeTemp(TempFile& temp, const unsigned char* bytes, std::size_t size, int& error) {
  while (size > 0) {
    const ssize_t wrote = ::write(static_cast<int>(temp.handle), bytes, size);
    if (wrote < 0) {
      // An interrupted call wrote nothing, so the same bytes are offered again. A short write
      // moves on by what was taken, and temp.end keeps step with it even if a later round fails.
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
    // pwrite() leaves the file position alone, so the next writeTemp() still goes on at the end,
    // and temp.end needs no change.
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
  // ftruncate() does not move the file position. Cutting 1000 bytes to 400 without the seek would
  // put the next write at 1000 and leave zeros from 400 on.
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
  // Only an empty file may be reserved, because the way back from a refusal below cuts the file to
  // nothing.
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
  // With 1000 bytes reserved and 900 written, the last 100 would stay as zeros at the end of the
  // image. Nothing is cut when the writes reached or passed the reservation.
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
  // Given up before the calls that can fail, so that a removeTemp() after a failure does not close
  // the number a second time.
  temp.handle = -1;
  const bool synced = ::fsync(descriptor) == 0;
  if (!synced) error = errno;
  const bool closed = ::close(descriptor) == 0;
  // The flush's error is the one reported when both calls fail.
  if (synced && !closed) error = errno;
  return synced && closed;
}

void removeTemp(TempFile& temp) {
  if (temp.handle >= 0) (void)::close(static_cast<int>(temp.handle));
  temp.handle = -1;
  if (!temp.name.empty()) {
    (void)::unlinkat(static_cast<int>(temp.directory.handle), temp.name.c_str(), 0);
  }
  forgetTemp(temp);
}

PlaceResult placeTemp(TempFile& temp, const char* out, bool replace, int& error) {
  const int directory = static_cast<int>(temp.directory.handle);
  const std::string name = placeOf(out).name;
  const char* from = temp.name.c_str();
  int result = 0;
  if (replace) {
    // A rename replaces the entry itself: a link is never followed.
    result = ::renameat(directory, from, directory, name.c_str());
  } else {
    result = ::renameat2(directory, from, directory, name.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
      // A file system without the flag: a hard link is refused by an
      // existing entry as well.
      result = ::linkat(directory, from, directory, name.c_str(), 0);
      if (result == 0) (void)::unlinkat(directory, from, 0);
    }
  }
  if (result != 0) {
    error = errno;
    return error == EEXIST ? PlaceResult::kExists : PlaceResult::kFailed;
  }
  syncDirectory(directory);
  forgetTemp(temp);
  return PlaceResult::kPlaced;
}

}  // namespace mend
