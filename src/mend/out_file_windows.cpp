// The mender's output calls on Windows: paths in the process's code page, as
// the C runtime's fopen takes the inputs; the temporary file is made,
// renamed and removed relative to the handle of OUT's directory.

#include <io.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cwchar>

#include "common/host_file_windows.h"
#include "mend/out_file_calls.h"

namespace mend {

namespace {

// The file is written through its handle and read back by path for the
// report meanwhile; its name is deleted through the directory's handle,
// by the signal handlers too, while it is open.
constexpr ACCESS_MASK kTempAccess = GENERIC_WRITE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG kTempShare = FILE_SHARE_READ | FILE_SHARE_DELETE;
constexpr ULONG kTempOptions = FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT;
// Opening the file again by its name, to rename or delete it: itself,
// never what a link there leads to.
constexpr ULONG kEntryOptions =
    FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT;

// What the console handler and the signal handlers remove.
HANDLE armedDirectory = INVALID_HANDLE_VALUE;
wchar_t armedName[outcalls::kMaxTempName];
// The console handler runs on a thread of its own, where holding signals off would not help, so
// the flag is read and written through interlocked calls.
volatile LONG armed = 0;

std::wstring wideName(const std::string& name) {
  // The temporary file's names are ASCII.
  return std::wstring(name.begin(), name.end());
}

// Deletes `name` in `directory`, as the handle that opens it closes.
bool deleteByName(HANDLE directory, const wchar_t* name) {
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!NT_SUCCESS(openRelative(directory, name, DELETE | SYNCHRONIZE, kShareAll, FILE_OPEN,
                               kEntryOptions | FILE_DELETE_ON_CLOSE, file))) {
    return false;
  }
  CloseHandle(file);
  return true;
}

void removeArmed() {
  if (InterlockedCompareExchange(&armed, 0, 0) != 0) {
    (void)deleteByName(armedDirectory, armedName);
  }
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

void installHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  (void)SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  (void)std::signal(SIGINT, onSignal);
  (void)std::signal(SIGTERM, onSignal);
}

bool identityOfPath(const char* path, DWORD flags, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE handle = CreateFileA(path, 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool got = GetFileInformationByHandle(handle, &info) != 0;
  (void)CloseHandle(handle);
  return got;
}

// Two callers depend on EEXIST: createTempBeside() tries another name on it and placeTemp()
// reports kExists. Codes not listed become EIO, which ends the tries and counts as a plain
// failure.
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

// Forgets the file, placed or removed, and lets its directory go.
void forgetTemp(TempFile& temp) {
  disarm();
  temp.name.clear();
  temp.path.clear();
  releaseDirectory(temp.directory);
}

// OUT's own name as Windows reads the path: without the dots and spaces
// it drops at the end of a name. Empty for a device (NUL, CON, ...) and
// for a path that ends in a separator.
std::wstring finalNameOf(const char* out) {
  const int size = MultiByteToWideChar(CP_ACP, 0, out, -1, nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  (void)MultiByteToWideChar(CP_ACP, 0, out, -1, &wide[0], size);
  const DWORD fullSize = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (fullSize == 0) return {};
  std::wstring full(fullSize, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), fullSize, &full[0], nullptr);
  if (length == 0 || length >= fullSize) return {};
  full.resize(length);
  if (full.rfind(L"\\\\.\\", 0) == 0) return {};
  const std::size_t at = full.find_last_of(L"\\/");
  return at == std::wstring::npos ? full : full.substr(at + 1);
}

}  // namespace

namespace outcalls {

std::uint64_t temporarySeed() {
  LARGE_INTEGER now;
  (void)QueryPerformanceCounter(&now);
  return static_cast<std::uint64_t>(GetCurrentProcessId()) << 32 ^
         static_cast<std::uint64_t>(now.QuadPart);
}

bool holdOutDirectory(const std::string& path, HostDirectory& directory, int& error) {
  const HANDLE opened = CreateFileA(path.c_str(), kDirectoryAccess, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    error = errnoOf(GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(opened, &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(opened);
    error = ENOTDIR;
    return false;
  }
  directory.handle = reinterpret_cast<std::intptr_t>(opened);
  return true;
}

bool createTempIn(TempFile& temp, const std::string& name, int& error) {
  installHandlers();
  const HANDLE directory = handleOf(temp.directory);
  const std::wstring wide = wideName(name);
  // Armed before the file exists: a handler that comes first finds no
  // file, and one that comes after removes it.
  armedDirectory = directory;
  std::wmemcpy(armedName, wide.c_str(), wide.size() + 1);
  (void)InterlockedExchange(&armed, 1);
  HANDLE created = INVALID_HANDLE_VALUE;
  const NTSTATUS status = openRelative(directory, wide.c_str(), kTempAccess, kTempShare,
                                       FILE_CREATE, kTempOptions, created);
  if (!NT_SUCCESS(status)) {
    disarm();
    error = status == kStatusNameCollision ? EEXIST : errnoOf(errorOf(status));
    return false;
  }
  temp.handle = reinterpret_cast<std::intptr_t>(created);
  return true;
}

}  // namespace outcalls

PathFacts describePath(const char* path) {
  PathFacts facts;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return facts;
  facts.exists = true;
  BY_HANDLE_FILE_INFORMATION info;
  // The first lookup opens a link itself and the second follows it, so for a plain file both give
  // the same identity. Either may fail alone, which leaves just its own part unfilled.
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
  // A directory gets the same unknown stamp as a path that cannot be opened.
  if (!identityOfPath(path, 0, info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return stamp;
  }
  stamp.known = true;
  stamp.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  // File times count in steps of 100 ns. The halves are joined unsigned and only then made signed,
  // so the low half cannot spread a sign into the high one.
  stamp.modified = static_cast<std::int64_t>(
      static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
      info.ftLastWriteTime.dwLowDateTime);
  stamp.identity = identityOf(info);
  return stamp;
}

bool writeTemp(TempFile& temp, const unsigned char* bytes, std::size_t size, int& error) {
  const auto handle = reinterpret_cast<HANDLE>(temp.handle);
  while (size > 0) {
    // WriteFile() takes a 32-bit count, so large blocks go in pieces of at most 1 GiB: 2.5 GiB is
    // written as 1, 1 and 0.5.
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
  // Writes go where the file pointer stands, so patching means moving it to `at`, writing, and
  // moving it back to the end.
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
  // SetEndOfFile() cuts at the file pointer, so the seek has to come first; it also leaves the
  // pointer where the next write belongs.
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
  // Succeeds at once because reserveTemp() never makes the file longer than its writes do.
  return true;
}

bool finishTemp(TempFile& temp, int& error) {
  const auto handle = reinterpret_cast<HANDLE>(temp.handle);
  // Cleared first, so that removeTemp() after a failed flush or close does not close the same
  // handle again.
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
  if (!temp.name.empty()) {
    (void)deleteByName(handleOf(temp.directory), wideName(temp.name).c_str());
  }
  forgetTemp(temp);
}

PlaceResult placeTemp(TempFile& temp, const char* out, bool replace, int& error) {
  const std::wstring name = finalNameOf(out);
  if (name.empty()) {
    error = EINVAL;
    return PlaceResult::kFailed;
  }
  const HANDLE directory = handleOf(temp.directory);
  HANDLE file = INVALID_HANDLE_VALUE;
  NTSTATUS status = openRelative(directory, wideName(temp.name).c_str(), DELETE | SYNCHRONIZE,
                                 kShareAll, FILE_OPEN, kEntryOptions, file);
  if (NT_SUCCESS(status)) {
    status = renameRelative(file, directory, name.c_str(), replace);
    CloseHandle(file);
  }
  if (!NT_SUCCESS(status)) {
    error = status == kStatusNameCollision ? EEXIST : errnoOf(errorOf(status));
    return error == EEXIST ? PlaceResult::kExists : PlaceResult::kFailed;
  }
  forgetTemp(temp);
  return PlaceResult::kPlaced;
}

}  // namespace mend
