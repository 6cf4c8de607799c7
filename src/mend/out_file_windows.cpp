// The mender's output calls on Windows: paths in the process's code page, as
// the C runtime's fopen takes the inputs.

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "common/host_file_windows.h"
#include "mend/out_file.h"

namespace mend {

namespace {

constexpr int kMaxTempTries = 64;
constexpr std::size_t kMaxTempPath = 32768;

// What the console handler and the signal handlers remove.
char armedPath[kMaxTempPath];
volatile LONG armed = 0;

void removeArmed() {
  if (InterlockedCompareExchange(&armed, 0, 0) != 0) (void)DeleteFileA(armedPath);
}

BOOL WINAPI onConsoleEvent(DWORD) {
  removeArmed();
  // Not handled: the default handler ends the process.
  return FALSE;
}

void onSignal(int signal) {
  removeArmed();
  (void)std::signal(signal, SIG_DFL);
  (void)std::raise(signal);
}

bool identityOfPath(const char* path, DWORD flags, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE handle =
      CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool got = GetFileInformationByHandle(handle, &info) != 0;
  (void)CloseHandle(handle);
  return got;
}

int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
      return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

void disarm() {
  (void)InterlockedExchange(&armed, 0);
}

}  // namespace

PathFacts describePath(const char* path) {
  PathFacts facts;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return facts;
  facts.exists = true;
  BY_HANDLE_FILE_INFORMATION info;
  if (identityOfPath(path, FILE_FLAG_OPEN_REPARSE_POINT, info)) facts.entry = identityOf(info);
  if (identityOfPath(path, 0, info)) {
    facts.target = identityOf(info);
    facts.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  return facts;
}

FileStamp stampPath(const char* path) {
  FileStamp stamp;
  BY_HANDLE_FILE_INFORMATION info;
  if (!identityOfPath(path, 0, info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return stamp;
  }
  stamp.known = true;
  stamp.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  stamp.modified = static_cast<std::int64_t>(
      static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
      info.ftLastWriteTime.dwLowDateTime);
  stamp.identity = identityOf(info);
  return stamp;
}

bool createTempBeside(const char* out, TempFile& temp, int& error) {
  const std::string outPath(out);
  const std::size_t slash = outPath.find_last_of("/\\:");
  const std::string base = slash == std::string::npos ? outPath : outPath.substr(slash + 1);
  const std::string prefix =
      (slash == std::string::npos ? std::string() : outPath.substr(0, slash + 1)) + "~" + base;
  (void)SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  (void)std::signal(SIGINT, onSignal);
  (void)std::signal(SIGTERM, onSignal);
  unsigned seed = static_cast<unsigned>(GetCurrentProcessId()) * 2654435761u ^
                  static_cast<unsigned>(GetTickCount());
  for (int tries = 0; tries < kMaxTempTries; ++tries) {
    seed = seed * 1103515245u + 12345u;
    char suffix[16];
    (void)std::snprintf(suffix, sizeof suffix, ".%06x.tmp", (seed >> 8) & 0xFFFFFF);
    const std::string path = prefix + suffix;
    if (path.size() >= kMaxTempPath) {
      error = ENAMETOOLONG;
      return false;
    }
    // Armed before the file exists: a handler that comes first finds no
    // file, and one that comes after removes it.
    std::memcpy(armedPath, path.c_str(), path.size() + 1);
    (void)InterlockedExchange(&armed, 1);
    // Shared for reading: the file is read back for the report while it
    // is flushed to the disk.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      temp.handle = reinterpret_cast<std::intptr_t>(handle);
      temp.path = path;
      return true;
    }
    disarm();
    error = errnoOf(GetLastError());
    if (error != EEXIST) return false;
  }
  return false;
}

bool writeTemp(TempFile& temp, const unsigned char* bytes, std::size_t size, int& error) {
  const auto handle = reinterpret_cast<HANDLE>(temp.handle);
  while (size > 0) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD wrote = 0;
    if (!WriteFile(handle, bytes, chunk, &wrote, nullptr)) {
      error = errnoOf(GetLastError());
      return false;
    }
    bytes += wrote;
    size -= wrote;
  }
  return true;
}

bool patchTemp(TempFile& temp, std::int64_t at, const unsigned char* bytes, std::size_t size,
               int& error) {
  const auto handle = reinterpret_cast<HANDLE>(temp.handle);
  LARGE_INTEGER position;
  position.QuadPart = at;
  LARGE_INTEGER end;
  end.QuadPart = 0;
  if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) {
    error = errnoOf(GetLastError());
    return false;
  }
  const bool wrote = writeTemp(temp, bytes, size, error);
  // Later writes go at the end again.
  if (!SetFilePointerEx(handle, end, nullptr, FILE_END) && wrote) {
    error = errnoOf(GetLastError());
    return false;
  }
  return wrote;
}

bool truncateTemp(TempFile& temp, std::int64_t size, int& error) {
  const auto handle = reinterpret_cast<HANDLE>(temp.handle);
  LARGE_INTEGER position;
  position.QuadPart = size;
  if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    error = errnoOf(GetLastError());
    return false;
  }
  return true;
}

void reserveTemp(TempFile& temp, std::int64_t size) {
  // NTFS finds room as the writes come; nothing is made ahead of them.
  (void)temp;
  (void)size;
}

bool cutToWritten(TempFile& temp, int& error) {
  (void)temp;
  (void)error;
  return true;
}

bool finishTemp(TempFile& temp, int& error) {
  const auto handle = reinterpret_cast<HANDLE>(temp.handle);
  temp.handle = -1;
  const bool flushed = FlushFileBuffers(handle) != 0;
  if (!flushed) error = errnoOf(GetLastError());
  const bool closed = CloseHandle(handle) != 0;
  if (flushed && !closed) error = errnoOf(GetLastError());
  return flushed && closed;
}

void removeTemp(TempFile& temp) {
  if (temp.handle != -1) (void)CloseHandle(reinterpret_cast<HANDLE>(temp.handle));
  temp.handle = -1;
  if (!temp.path.empty()) (void)DeleteFileA(temp.path.c_str());
  disarm();
  temp.path.clear();
}

PlaceResult placeTemp(TempFile& temp, const char* out, bool replace, int& error) {
  // Without MOVEFILE_REPLACE_EXISTING an existing entry fails the move
  // itself; with it, a link is replaced as an entry, not written through.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExA(temp.path.c_str(), out, flags)) {
    error = errnoOf(GetLastError());
    return error == EEXIST ? PlaceResult::kExists : PlaceResult::kFailed;
  }
  disarm();
  temp.path.clear();
  return PlaceResult::kPlaced;
}

}  // namespace mend
