// host_faults: a library that tests preload (LD_PRELOAD) into a program to
// make the host fail where it seldom does. Each fault is asked for by an
// environment variable of the program's:
//   HOST_FAULTS_READ=OFFSET[,NTH]  the NTH fread (default the first) that
//       reaches byte OFFSET of its stream gives the bytes before it, then
//       fails with EIO, the stream's error indicator set. A stream that
//       cannot seek, such as a pipe, stands at the count of bytes that
//       fread has given from such streams so far.
//   HOST_FAULTS_TRUNCATE=OFFSET,SIZE  the first fread that reaches byte
//       OFFSET of a regular file truncates the file to SIZE bytes first.
//   HOST_FAULTS_REWRITE=OFFSET  the first fread that reaches byte OFFSET of
//       a regular file first writes the bytes of the file named by
//       HOST_FAULTS_REWRITE_FROM over it and gives it a modification time
//       of its own, as another program rewriting the image would.
//   HOST_FAULTS_CREATE=ERRNO  every open or openat that would create a
//       file fails with that error number.
//   HOST_FAULTS_MKDIR=ERRNO  every mkdir and mkdirat fails with that error
//       number.
//   HOST_FAULTS_OPENDIR=NTH[,ERRNO]  the NTH openat of a directory
//       (O_DIRECTORY) fails with that error number (default EACCES).
//   HOST_FAULTS_MARK=PATH  a file made at the first call the library sees,
//       which tells that preloading reached the program's calls at all.
// Linux only; nothing here is part of any program that is shipped.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using FreadFunction = std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*);
using OpenFunction = int (*)(const char*, int, ...);
using OpenatFunction = int (*)(int, const char*, int, ...);
using MkdiratFunction = int (*)(int, const char*, mode_t);

template <typename Function>
Function nextDefinition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

OpenFunction realOpen() {
  static const auto function = nextDefinition<OpenFunction>("open");
  return function;
}

OpenatFunction realOpenat() {
  static const auto function = nextDefinition<OpenatFunction>("openat");
  return function;
}

FreadFunction realFread() {
  static const auto function = nextDefinition<FreadFunction>("fread");
  return function;
}

// Two numbers from "A[,B]"; B keeps its value when it is not given.
bool parsePair(const char* name, long long& first, long long& second) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  first = std::strtoll(text, &end, 10);
  if (*end == ',') second = std::strtoll(end + 1, nullptr, 10);
  return true;
}

void markReached() {
  static bool marked = false;
  if (marked) return;
  marked = true;
  const char* path = std::getenv("HOST_FAULTS_MARK");
  if (path == nullptr) return;
  const int saved = errno;
  const int descriptor = realOpen()(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (descriptor >= 0) (void)close(descriptor);
  errno = saved;
}

struct ReadFault {
  bool set = false;
  long long offset = 0;
  long long nth = 1;
};

const ReadFault& readFault() {
  static const ReadFault fault = [] {
    ReadFault parsed;
    parsed.set = parsePair("HOST_FAULTS_READ", parsed.offset, parsed.nth);
    return parsed;
  }();
  return fault;
}

// Sets the stream's error indicator the only way the C library offers: by
// a read that fails. For that one read the stream's descriptor is a
// write-only one, which cannot be read (EBADF); then it is itself again,
// at the same position, since both share one open file.
void failStream(std::FILE* stream) {
  const int descriptor = fileno(stream);
  const int saved = dup(descriptor);
  const int writeOnly = realOpen()("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved < 0 || writeOnly < 0 || dup2(writeOnly, descriptor) < 0) std::abort();
  unsigned char byte = 0;
  (void)realFread()(&byte, 1, 1, stream);
  if (dup2(saved, descriptor) < 0) std::abort();
  (void)close(saved);
  (void)close(writeOnly);
}

// The path by which the stream's own open file can be opened again.
std::string reopenPath(std::FILE* stream) {
  return "/proc/self/fd/" + std::to_string(fileno(stream));
}

void truncateStream(std::FILE* stream, long long size) {
  if (truncate(reopenPath(stream).c_str(), static_cast<off_t>(size)) != 0) std::abort();
}

void rewriteStream(std::FILE* stream) {
  const char* from = std::getenv("HOST_FAULTS_REWRITE_FROM");
  if (from == nullptr) std::abort();
  const int source = realOpen()(from, O_RDONLY | O_CLOEXEC, 0);
  const int target = realOpen()(reopenPath(stream).c_str(), O_WRONLY | O_CLOEXEC, 0);
  if (source < 0 || target < 0) std::abort();
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(source, buffer, sizeof buffer);
    if (got < 0) std::abort();
    if (got == 0) break;
    if (write(target, buffer, static_cast<std::size_t>(got)) != got) std::abort();
  }
  // A time no write of this second can have, so that even a file system
  // with coarse times shows the change.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  if (futimens(target, times) != 0) std::abort();
  (void)close(source);
  (void)close(target);
}

// Runs the change asked for by `variable` once, at the first read of a
// regular file that reaches its offset.
template <typename Change>
void changeOnce(const char* variable, long long at, long long count, Change change) {
  long long offset = 0;
  long long argument = 0;
  if (!parsePair(variable, offset, argument)) return;
  if (at <= offset && offset < at + count) change(argument);
}

bool truncated = false;
bool rewritten = false;

// The changes of the file under the reading program.
void changeStream(std::FILE* stream, long long at, long long count) {
  struct stat info;
  if (at < 0 || fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (!truncated) {
    changeOnce("HOST_FAULTS_TRUNCATE", at, count, [&](long long size) {
      truncated = true;
      truncateStream(stream, size);
    });
  }
  if (!rewritten) {
    changeOnce("HOST_FAULTS_REWRITE", at, count, [&](long long) {
      rewritten = true;
      rewriteStream(stream);
    });
  }
}

long long unseekableBytes = 0;
long long readsReachingFault = 0;

std::size_t faultyFread(void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
  markReached();
  if (size == 1 && count > 0) changeStream(stream, ftello(stream), static_cast<long long>(count));
  const ReadFault& fault = readFault();
  if (!fault.set || size != 1 || count == 0) return realFread()(buffer, size, count, stream);
  long long at = ftello(stream);
  const bool seekable = at >= 0;
  if (!seekable) at = unseekableBytes;
  std::size_t got = 0;
  const auto wanted = static_cast<long long>(count);
  if (at <= fault.offset && fault.offset < at + wanted && ++readsReachingFault == fault.nth) {
    const auto before = static_cast<std::size_t>(fault.offset - at);
    got = before > 0 ? realFread()(buffer, 1, before, stream) : 0;
    failStream(stream);
    errno = EIO;
  } else {
    got = realFread()(buffer, size, count, stream);
  }
  if (!seekable) unseekableBytes += static_cast<long long>(got);
  return got;
}

// An error number from the variable `name`; 0 when it is not set.
int errorFrom(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoi(text) : 0;
}

// Whether an open with `flags` is to fail, with errno set.
bool openFails(int flags) {
  markReached();
  static const int createError = errorFrom("HOST_FAULTS_CREATE");
  if (createError != 0 && (flags & O_CREAT) != 0) {
    errno = createError;
    return true;
  }
  // O_TMPFILE holds the bits of O_DIRECTORY, and makes a file.
  if ((flags & O_DIRECTORY) == 0 || (flags & O_TMPFILE) == O_TMPFILE) return false;
  static long long failing = 0;
  static long long error = EACCES;
  static const bool set = parsePair("HOST_FAULTS_OPENDIR", failing, error);
  static long long calls = 0;
  if (set && ++calls == failing) {
    errno = static_cast<int>(error);
    return true;
  }
  return false;
}

int faultyOpen(const char* path, int flags, mode_t mode) {
  return openFails(flags) ? -1 : realOpen()(path, flags, mode);
}

int faultyOpenat(int directory, const char* path, int flags, mode_t mode) {
  return openFails(flags) ? -1 : realOpenat()(directory, path, flags, mode);
}

// The mode of a call that may create a file, from its variable arguments.
#define CREATE_MODE(flags, mode)                        \
  mode_t mode = 0;                                      \
  if (((flags) & (O_CREAT | O_TMPFILE)) != 0) {         \
    va_list arguments;                                  \
    va_start(arguments, flags);                         \
    mode = static_cast<mode_t>(va_arg(arguments, int)); \
    va_end(arguments);                                  \
  }

}  // namespace

extern "C" {

std::size_t fread(void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
  return faultyFread(buffer, size, count, stream);
}

// Where the C library's fortified headers are used, fread of a buffer of
// known size comes here.
std::size_t __fread_chk(void* buffer, std::size_t, std::size_t size, std::size_t count,
                        std::FILE* stream) {
  return faultyFread(buffer, size, count, stream);
}

int open(const char* path, int flags, ...) {
  CREATE_MODE(flags, mode);
  return faultyOpen(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  CREATE_MODE(flags, mode);
  return faultyOpenat(directory, path, flags, mode);
}

// The same calls where large-file names are asked for.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int directory, const char* path, int flags, ...) __attribute__((alias("openat")));

int mkdirat(int directory, const char* path, mode_t mode) noexcept {
  static const auto realMkdirat = nextDefinition<MkdiratFunction>("mkdirat");
  markReached();
  static const int error = errorFrom("HOST_FAULTS_MKDIR");
  if (error != 0) {
    errno = error;
    return -1;
  }
  return realMkdirat(directory, path, mode);
}

}  // extern "C"
