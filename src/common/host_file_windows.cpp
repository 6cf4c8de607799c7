// The host file calls of Windows: names are read as Shift_JIS (code page
// 932) and handed to the wide-character calls, whatever the process's code
// page.

#include "common/host_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "common/cp932.h"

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

constexpr UINT kShiftJisCodePage = 932;
// A 12-byte name decodes to at most 12 wide characters.
constexpr int kWideNameSize = 64;

FileIdentity identifyHandle(HANDLE handle) {
  FileIdentity identity;
  BY_HANDLE_FILE_INFORMATION info;
  if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info)) {
    identity.known = true;
    identity.device = info.dwVolumeSerialNumber;
    identity.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  }
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return identity;
}

// Opens for nothing but asking what it is; directories need backup
// semantics to be opened at all.
HANDLE openForQuery(const wchar_t* path, DWORD flags) {
  return CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

HANDLE openPathForQuery(const char* path) {
  return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether the wide name leaves the current directory or names a stream:
// the byte rules already refuse these, and this holds them to how Windows
// itself reads the decoded name.
bool leavesDirectory(const wchar_t* name) {
  return std::wcspbrk(name, L"\\/:") != nullptr;
}

// A symbolic link or a junction of that name is removed, not written through.
bool removeReparsePoint(const wchar_t* name) {
  const DWORD attributes = GetFileAttributesW(name);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryW(name) != 0;
  return DeleteFileW(name) != 0;
}

}  // namespace

namespace {

// Whether every byte of the name belongs to a character of code page 932.
// The code page itself lets 0x80 through as U+0080 and 0xA0 and 0xFD to
// 0xFF into the private use area, even when told to refuse what is not its
// own.
bool isShiftJisText(const char* bytes) {
  const auto* text = reinterpret_cast<const unsigned char*>(bytes);
  const std::size_t size = std::strlen(bytes);
  for (std::size_t at = 0; at < size;) {
    std::size_t length = 1;
    if (cp932::decodeCharacter(text + at, size - at, length) == cp932::kNoCharacter) return false;
    at += length;
  }
  return true;
}

}  // namespace

bool decodeShiftJis(const char* bytes, wchar_t* out, int size) {
  // Without MB_ERR_INVALID_CHARS every byte pair the code page lacks would
  // become U+30FB, the same as the real character 81 45.
  return isShiftJisText(bytes) &&
         MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, bytes, -1, out, size) > 0;
}

FileIdentity identifyPath(const char* path) {
  return identifyHandle(openPathForQuery(path));
}

FileIdentity identifyDirectoryHolding(const char* path) {
  HANDLE handle = openPathForQuery(path);
  if (handle == INVALID_HANDLE_VALUE) return {};
  wchar_t finalPath[MAX_PATH * 4];
  const DWORD length = GetFinalPathNameByHandleW(handle, finalPath, MAX_PATH * 4, 0);
  CloseHandle(handle);
  if (length == 0 || length >= MAX_PATH * 4) return {};
  wchar_t* lastSeparator = std::wcsrchr(finalPath, L'\\');
  if (lastSeparator == nullptr) return {};
  lastSeparator[1] = L'\0';
  return identifyHandle(openForQuery(finalPath, 0));
}

FileIdentity identifyEntry(const char* name) {
  wchar_t wide[kWideNameSize];
  if (!decodeShiftJis(name, wide, kWideNameSize)) return {};
  return identifyHandle(openForQuery(wide, FILE_FLAG_OPEN_REPARSE_POINT));
}

FileIdentity identifyCurrentDirectory() {
  return identifyHandle(openForQuery(L".", 0));
}

CreateResult createOutputFile(const char* name, OutputFile& file) {
  wchar_t wide[kWideNameSize];
  if (!decodeShiftJis(name, wide, kWideNameSize) || leavesDirectory(wide)) {
    return CreateResult::kRefused;
  }
  int flags = _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT;
  if (removeReparsePoint(wide)) flags |= _O_EXCL;
  file.descriptor = _wopen(wide, flags, _S_IREAD | _S_IWRITE);
  return file.descriptor >= 0 ? CreateResult::kCreated : createFailure();
}

namespace {

// Writes some of `bytes`; the count written, or -1.
long writeSome(int descriptor, const unsigned char* bytes, std::size_t size) {
  const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
  return _write(descriptor, bytes, chunk);
}

}  // namespace

bool closeOutputFile(OutputFile& file) {
  const int descriptor = file.descriptor;
  file.descriptor = -1;
  return _close(descriptor) == 0;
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
