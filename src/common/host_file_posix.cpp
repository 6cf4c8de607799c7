// The host file calls of POSIX hosts: names are handed on as the image's
// bytes.

#include "common/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

// O_EXCL makes every output file a new one: an entry of that name, whatever
// it is, fails the call instead of being opened. O_NOFOLLOW says the same of
// links, on hosts where O_EXCL alone might not.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
// 0666 lets the user's umask decide, as for any file the host makes.
constexpr mode_t kCreateMode = 0666;
// Each try but the first follows an entry that another process made after
// the last one was removed; a name that is made again this often is
// contested, and given up.
constexpr int kMaxCreateTries = 16;

EntryRemovedHook entryRemovedHook = nullptr;

FileIdentity identityOf(const struct stat& info) {
  FileIdentity identity;
  identity.known = true;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.index = static_cast<std::uint64_t>(info.st_ino);
  return identity;
}

// Failures that say something about the name and nothing about the
// directory.
bool refusesName(int error) {
  return error == ENAMETOOLONG || error == EILSEQ || error == EINVAL;
}

enum class EntryFate { kRemoved, kKept, kReadOnly };

// What is done with the entry found in a name's place. A directory and the
// kept file stay; anything else is removed without being opened. An entry
// gone meanwhile counts as removed.
EntryFate clearEntry(const char* name, const FileIdentity* keep) {
  struct stat info;
  if (::fstatat(AT_FDCWD, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? EntryFate::kRemoved : EntryFate::kKept;
  }
  if (S_ISDIR(info.st_mode)) return EntryFate::kKept;
  if (keep != nullptr && isSameFile(identityOf(info), *keep)) return EntryFate::kKept;
  if (::unlinkat(AT_FDCWD, name, 0) == 0 || errno == ENOENT) return EntryFate::kRemoved;
  // An entry that cannot be removed (another user's file in a sticky
  // directory, say) refuses this name only; a read-only file system, all.
  return errno == EROFS ? EntryFate::kReadOnly : EntryFate::kKept;
}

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

void setEntryRemovedHook(EntryRemovedHook hook) {
  entryRemovedHook = hook;
}

CreateResult createOutputFile(const char* name, const FileIdentity* keep, OutputFile& file) {
  for (int tries = 0; tries < kMaxCreateTries; ++tries) {
    file.descriptor = ::open(name, kCreateFlags, kCreateMode);
    if (file.descriptor >= 0) return CreateResult::kCreated;
    if (errno == EINTR) continue;
    // With no entry in the way, the directory itself refused the new file.
    if (errno != EEXIST) {
      return refusesName(errno) ? CreateResult::kRefused : CreateResult::kCannotWrite;
    }
    switch (clearEntry(name, keep)) {
      case EntryFate::kRemoved:
        break;
      case EntryFate::kKept:
        return CreateResult::kRefused;
      case EntryFate::kReadOnly:
        return CreateResult::kCannotWrite;
    }
    if (entryRemovedHook != nullptr) entryRemovedHook(name);
  }
  return CreateResult::kRefused;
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

void ignoreFileSizeSignal() {
#ifdef SIGXFSZ
  (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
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
