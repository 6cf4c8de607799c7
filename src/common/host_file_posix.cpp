// The host file calls of POSIX hosts: names are handed on as the image's
// bytes.

#include "common/host_file_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "common/host_calls.h"

namespace {

// O_EXCL makes every output file a new one: an entry of that name, whatever
// it is, fails the call instead of being opened. O_NOFOLLOW says the same of
// links, on hosts where O_EXCL alone might not.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
// 0666 and 0777 let the user's umask decide, as for any file and directory
// the host makes.
constexpr mode_t kCreateMode = 0666;
constexpr mode_t kDirectoryMode = 0777;
// O_PATH needs no read permission on the directory, only what entering it
// needs; O_NOFOLLOW with O_DIRECTORY refuses a link to a directory.
#ifdef O_PATH
constexpr int kHoldFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kHoldFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif
// Each try but the first follows an entry that another process made after
// the last one was removed; a name that is made again this often is
// contested, and given up.
constexpr int kMaxCreateTries = 16;

EntryRemovedHook entryRemovedHook = nullptr;

// Failures that say something about the name and nothing about the
// directory.
bool refusesName(int error) {
  return error == ENAMETOOLONG || error == EILSEQ || error == EINVAL;
}

enum class EntryFate { kRemoved, kKept, kReadOnly };

// What is done with the entry found in a name's place. A directory and the
// kept file stay; anything else is removed without being opened. An entry
// gone meanwhile counts as removed.
EntryFate clearEntry(int directory, const char* name, const FileIdentity* keep) {
  struct stat info;
  if (::fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? EntryFate::kRemoved : EntryFate::kKept;
  }
  if (S_ISDIR(info.st_mode)) return EntryFate::kKept;
  if (keep != nullptr && isSameFile(identityOf(info), *keep)) return EntryFate::kKept;
  if (::unlinkat(directory, name, 0) == 0 || errno == ENOENT) return EntryFate::kRemoved;
  // An entry that cannot be removed (another user's file in a sticky
  // directory, say) refuses this name only; a read-only file system, all.
  return errno == EROFS ? EntryFate::kReadOnly : EntryFate::kKept;
}

}  // namespace

FileIdentity identityOf(const struct stat& info) {
  FileIdentity identity;
  identity.known = true;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.index = static_cast<std::uint64_t>(info.st_ino);
  return identity;
}

OpenFileFacts describeOpenFile(std::FILE* file) {
  OpenFileFacts facts;
  struct stat info;
  if (::fstat(::fileno(file), &info) == 0) {
    facts.identity = identityOf(info);
    facts.directory = S_ISDIR(info.st_mode);
  }
  return facts;
}

void setEntryRemovedHook(EntryRemovedHook hook) {
  entryRemovedHook = hook;
}

bool holdCurrentDirectory(HostDirectory& directory) {
  directory.handle = ::open(".", kHoldFlags);
  return directory.handle >= 0;
}

void releaseDirectory(HostDirectory& directory) {
  if (directory.handle >= 0) (void)::close(static_cast<int>(directory.handle));
  directory.handle = -1;
}

SubdirectoryResult holdSubdirectory(const HostDirectory& parent, const char* name,
                                    HostDirectory& directory) {
  const int at = static_cast<int>(parent.handle);
  const bool made = ::mkdirat(at, name, kDirectoryMode) == 0;
  if (!made && errno != EEXIST) return SubdirectoryResult::kCannotMake;
  directory.handle = ::openat(at, name, kHoldFlags);
  if (directory.handle >= 0) {
    // Looking up "." in it needs what entering it needs.
    if (::faccessat(static_cast<int>(directory.handle), ".", X_OK, AT_EACCESS) == 0) {
      return SubdirectoryResult::kHeld;
    }
    releaseDirectory(directory);
    return SubdirectoryResult::kNotOwn;
  }
  // A directory just made that cannot be held for want of descriptors or
  // memory says nothing about the name; one that is no directory of its
  // own any more was replaced by another process, as if it had been there.
  const bool replaced = errno == ENOTDIR || errno == ELOOP || errno == ENOENT;
  return made && !replaced ? SubdirectoryResult::kCannotMake : SubdirectoryResult::kNotOwn;
}

CreateResult createOutputFile(const HostDirectory& directory, const char* name,
                              const FileIdentity* keep, OutputFile& file) {
  const int at = static_cast<int>(directory.handle);
  for (int tries = 0; tries < kMaxCreateTries; ++tries) {
    file.descriptor = ::openat(at, name, kCreateFlags, kCreateMode);
    if (file.descriptor >= 0) return CreateResult::kCreated;
    if (errno == EINTR) continue;
    // With no entry in the way, the directory itself refused the new file.
    if (errno != EEXIST) {
      return refusesName(errno) ? CreateResult::kRefused : CreateResult::kCannotWrite;
    }
    switch (clearEntry(at, name, keep)) {
      case EntryFate::kRemoved:
        break;
      case EntryFate::kKept:
        return CreateResult::kRefused;
      case EntryFate::kReadOnly:
        return CreateResult::kCannotWrite;
    }
    if (entryRemovedHook != nullptr) entryRemovedHook(name);
  }
  // The file was never made, and another process keeps the directory
  // changing under the run: a file missing with status 0 would hide it.
  return CreateResult::kCannotWrite;
}

bool closeOutputFile(OutputFile& file) {
  const int descriptor = file.descriptor;
  file.descriptor = -1;
  // The descriptor is gone even when close is interrupted.
  return ::close(descriptor) == 0 || errno == EINTR;
}

void ignoreFileSizeSignal() {
#ifdef SIGXFSZ
  (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void ignoreBrokenPipeSignal() {
  (void)std::signal(SIGPIPE, SIG_IGN);
}

std::string pathAsGiven(const char* path) {
  return path;
}

namespace hostcalls {

long writeSome(int descriptor, const unsigned char* bytes, std::size_t size) {
  return static_cast<long>(::write(descriptor, bytes, size));
}

bool isStreamClosed(int stream) {
  return ::fcntl(stream, F_GETFD) == -1 && errno == EBADF;
}

void openNullDeviceAs(int stream) {
  const int held = ::open("/dev/null", O_RDWR);
  if (held >= 0 && held != stream) {
    (void)::dup2(held, stream);
    (void)::close(held);
  }
}

}  // namespace hostcalls
