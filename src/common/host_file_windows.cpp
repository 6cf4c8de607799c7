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

constexpr UINT kShiftJisCodePage = 932;
// A 12-byte name decodes to at most 12 wide characters.
constexpr int kWideNameSize = 64;

constexpr int kMaxCreateTries = 16;

EntryRemovedHook entryRemovedHook = nullptr;

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.known = true;
  identity.device = info.dwVolumeSerialNumber;
  identity.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return identity;
}

// Whether the wide name leaves the current directory or names a stream:
// the byte rules already refuse these, and this holds them to how Windows
// itself reads the decoded name.
bool leavesDirectory(const wchar_t* name) {
  return std::wcspbrk(name, L"\\/:") != nullptr;
}

// Failures that say something about the name and nothing about the
// directory.
bool refusesName(DWORD error) {
  return error == ERROR_INVALID_NAME || error == ERROR_FILENAME_EXCED_RANGE ||
         error == ERROR_BAD_PATHNAME || error == ERROR_INVALID_PARAMETER ||
         error == ERROR_NO_UNICODE_TRANSLATION;
}

enum class EntryFate { kRemoved, kKept, kReadOnly };

// What is done with the entry found in a name's place, asked of the entry
// itself, never of what a link leads to. A directory and the kept file
// stay; anything else, a symbolic link or a junction too, is removed
// without being opened for writing. An entry gone meanwhile counts as
// removed.
EntryFate clearEntry(const wchar_t* name, const FileIdentity* keep) {
  const HANDLE entry = CreateFileW(
      name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (entry == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND ? EntryFate::kRemoved : EntryFate::kKept;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(entry, &info) != 0;
  CloseHandle(entry);
  if (!known) return EntryFate::kKept;
  const DWORD attributes = info.dwFileAttributes;
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (directory && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return EntryFate::kKept;
  if (keep != nullptr && isSameFile(identityOf(info), *keep)) return EntryFate::kKept;
  if ((directory ? RemoveDirectoryW(name) : DeleteFileW(name)) != 0) return EntryFate::kRemoved;
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
      return EntryFate::kRemoved;
    case ERROR_WRITE_PROTECT:
      return EntryFate::kReadOnly;
    default:
      // A read-only file, or one held open without leave to delete it:
      // this name only.
      return EntryFate::kKept;
  }
}

// A new file of that name and nothing else: CREATE_NEW fails on any entry,
// and opening the reparse point itself keeps a link from being followed to
// a file it would create elsewhere.
HANDLE createNewFile(const wchar_t* name) {
  return CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Why a file could not be created where no entry stood in the way, or
// where one was just removed: the name, or the directory. A removed entry
// that another process holds open lingers, waiting to be deleted, and
// denies access to its name alone.
CreateResult createFailure(DWORD error, bool removedOne) {
  if (refusesName(error)) return CreateResult::kRefused;
  if (removedOne && error == ERROR_ACCESS_DENIED) return CreateResult::kRefused;
  return CreateResult::kCannotWrite;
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

// A Shift_JIS name as the wide characters Windows stores. False when a byte
// is no part of a Shift_JIS character (code page 932), or when the name does
// not fit `size` wide characters with the terminator.
bool decodeShiftJis(const char* bytes, wchar_t* out, int size) {
  // Without MB_ERR_INVALID_CHARS every byte pair the code page lacks would
  // become U+30FB, the same as the real character 81 45.
  return isShiftJisText(bytes) &&
         MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, bytes, -1, out, size) > 0;
}

}  // namespace

OpenFileFacts describeOpenFile(std::FILE* file) {
  OpenFileFacts facts;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  BY_HANDLE_FILE_INFORMATION info;
  if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info)) {
    facts.identity = identityOf(info);
    facts.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  return facts;
}

void setEntryRemovedHook(EntryRemovedHook hook) {
  entryRemovedHook = hook;
}

CreateResult createOutputFile(const char* name, const FileIdentity* keep, OutputFile& file) {
  wchar_t wide[kWideNameSize];
  if (!decodeShiftJis(name, wide, kWideNameSize) || leavesDirectory(wide)) {
    return CreateResult::kRefused;
  }
  bool removedOne = false;
  for (int tries = 0; tries < kMaxCreateTries; ++tries) {
    const HANDLE created = createNewFile(wide);
    if (created != INVALID_HANDLE_VALUE) {
      file.descriptor =
          _open_osfhandle(reinterpret_cast<std::intptr_t>(created), _O_WRONLY | _O_BINARY);
      if (file.descriptor >= 0) return CreateResult::kCreated;
      // No descriptor left in the C runtime.
      CloseHandle(created);
      return CreateResult::kCannotWrite;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return createFailure(error, removedOne);
    }
    switch (clearEntry(wide, keep)) {
      case EntryFate::kRemoved:
        break;
      case EntryFate::kKept:
        return CreateResult::kRefused;
      case EntryFate::kReadOnly:
        return CreateResult::kCannotWrite;
    }
    removedOne = true;
    if (entryRemovedHook != nullptr) entryRemovedHook(name);
  }
  return CreateResult::kRefused;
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

// Windows has no file size signal.
void ignoreFileSizeSignal() {}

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
