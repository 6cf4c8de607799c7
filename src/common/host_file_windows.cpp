// The host file calls of Windows: names are read as Shift_JIS (code page
// 932) and handed on as wide characters, whatever the process's code page.
// Every file and directory of a run is opened relative to the handle of
// the directory it is in (the native calls' root directory), since Windows
// looks up a relative path through the current directory's path on every
// call, and that path may lead elsewhere by the time of the next one; the
// start directory itself is the handle the process holds to its current
// directory, never "." looked up by that path.

#include "common/host_file_windows.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <vector>

#include "common/cp932.h"
#include "common/host_calls.h"

// Not declared by winternl.h; both are in ntdll.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE directory, HANDLE event, PVOID apcRoutine,
                                               PVOID apcContext, PIO_STATUS_BLOCK status,
                                               PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS informationClass,
                                               BOOLEAN returnSingleEntry, PUNICODE_STRING fileName,
                                               BOOLEAN restartScan);
extern "C" PPEB NTAPI RtlGetCurrentPeb();

namespace {

// The native calls' name of `name` in `directory`.
struct RelativeName {
  UNICODE_STRING text;
  OBJECT_ATTRIBUTES attributes;

  RelativeName(HANDLE directory, const wchar_t* name) {
    const std::size_t bytes = std::wcslen(name) * sizeof(wchar_t);
    text.Length = static_cast<USHORT>(bytes);
    text.MaximumLength = static_cast<USHORT>(bytes);
    text.Buffer = const_cast<wchar_t*>(name);
    // Windows compares names without case, as CreateFileW has it do.
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, directory, nullptr);
  }
  RelativeName(const RelativeName&) = delete;
  RelativeName& operator=(const RelativeName&) = delete;
};

// The start of the process's parameters (RTL_USER_PROCESS_PARAMETERS, of
// which winternl.h names only later fields), up to the current directory:
// its path and the handle that the process holds to it, opened when the
// process started and again by each change of directory.
struct ProcessParametersHead {
  ULONG maximumLength;
  ULONG length;
  ULONG flags;
  ULONG debugFlags;
  HANDLE consoleHandle;
  ULONG consoleFlags;
  HANDLE standardInput;
  HANDLE standardOutput;
  HANDLE standardError;
  UNICODE_STRING currentDirectoryPath;
  HANDLE currentDirectoryHandle;
};
static_assert(offsetof(ProcessParametersHead, currentDirectoryHandle) ==
                  (sizeof(void*) == 8 ? 0x48 : 0x2C),
              "the current directory's handle where Windows keeps it");

}  // namespace

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.known = true;
  identity.device = info.dwVolumeSerialNumber;
  identity.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return identity;
}

FileIdentity identityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return {};
  return identityOf(info);
}

HANDLE handleOf(const HostDirectory& directory) {
  return reinterpret_cast<HANDLE>(directory.handle);
}

NTSTATUS openRelative(HANDLE directory, const wchar_t* name, ACCESS_MASK access, ULONG share,
                      ULONG disposition, ULONG options, HANDLE& opened, ULONG_PTR* outcome) {
  RelativeName relative(directory, name);
  IO_STATUS_BLOCK status = {};
  opened = INVALID_HANDLE_VALUE;
  HANDLE handle = nullptr;
  const NTSTATUS result =
      NtCreateFile(&handle, access, &relative.attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
                   share, disposition, options, nullptr, 0);
  if (NT_SUCCESS(result)) opened = handle;
  if (outcome != nullptr) *outcome = status.Information;
  return result;
}

NTSTATUS renameRelative(HANDLE file, HANDLE directory, const wchar_t* name, bool replace) {
  const std::size_t nameBytes = std::wcslen(name) * sizeof(wchar_t);
  // Whole LONGLONGs, aligned as the structure wants.
  std::vector<LONGLONG> buffer(
      (offsetof(FILE_RENAME_INFORMATION, FileName) + nameBytes + sizeof(LONGLONG) - 1) /
          sizeof(LONGLONG) +
      1);
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = directory;
  rename->FileNameLength = static_cast<ULONG>(nameBytes);
  std::memcpy(rename->FileName, name, nameBytes);
  IO_STATUS_BLOCK status = {};
  return NtSetInformationFile(file, &status, rename,
                              static_cast<ULONG>(buffer.size() * sizeof(LONGLONG)),
                              FileRenameInformation);
}

DWORD errorOf(NTSTATUS status) {
  return RtlNtStatusToDosError(status);
}

namespace {

// The native calls' answers that matter here (ntstatus.h, which cannot be
// included beside windows.h).
constexpr NTSTATUS kStatusFileIsADirectory = static_cast<NTSTATUS>(0xC00000BAL);
constexpr NTSTATUS kStatusNoSuchFile = static_cast<NTSTATUS>(0xC000000FL);
constexpr NTSTATUS kStatusNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);

// The listing's class that gives an entry's file index with its names.
constexpr auto kFileIdBothDirectoryInformation = static_cast<FILE_INFORMATION_CLASS>(37);

constexpr UINT kShiftJisCodePage = 932;
// A 12-byte name decodes to at most 12 wide characters.
constexpr int kWideNameSize = 64;
// The name a file is made under before it is renamed over an entry: longer
// than any 8.3 name, so that it can be no entry's short name.
constexpr wchar_t kTemporaryNameFormat[] = L"quillonfile-%08lx-%04x.tmp";
constexpr int kTemporaryNameSize = 40;
constexpr int kMaxTemporaryTries = 16;
// A file of the run: written, and renamed or deleted through its own handle.
constexpr ACCESS_MASK kFileAccess = GENERIC_WRITE | DELETE | SYNCHRONIZE;
constexpr ULONG kFileShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
// FILE_OPEN_REPARSE_POINT: a link is opened itself, never followed.
constexpr ULONG kFileOptions =
    FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT;
constexpr ULONG kDirectoryOptions =
    FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT;
// Room for the entry that a look-up of one name gives back.
constexpr ULONG kEntryInfoSize =
    sizeof(FILE_ID_BOTH_DIR_INFORMATION) + kWideNameSize * sizeof(WCHAR);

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

bool sameNameIgnoringCase(const wchar_t* a, int aLength, const wchar_t* b, int bLength) {
  return CompareStringOrdinal(a, aLength, b, bLength, TRUE) == CSTR_EQUAL;
}

// What the directory's own listing says of the entry a name reaches.
struct ListedEntry {
  bool found = false;
  // The long name is the name itself (as Windows compares names).
  bool ownName = false;
  ULONG attributes = 0;
  std::uint64_t fileId = 0;
};

// Looks `name` up in the listing of `directory`. The listing matches a
// name also by an entry's 8.3 short name (LONGFI~1.TXT for
// longfilename.txt), and shows a link as a reparse point even where
// opening it follows it (wine does so with Unix links). False when the
// listing cannot be read.
bool listEntry(HANDLE directory, const wchar_t* name, ListedEntry& listed) {
  // A handle of its own, so that the look-up starts afresh with this name.
  HANDLE listing = INVALID_HANDLE_VALUE;
  if (!NT_SUCCESS(openRelative(directory, L"", kDirectoryAccess, kShareAll, FILE_OPEN,
                               FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, listing))) {
    return false;
  }
  alignas(LONGLONG) unsigned char buffer[kEntryInfoSize];
  IO_STATUS_BLOCK status = {};
  RelativeName pattern(nullptr, name);
  const NTSTATUS result =
      NtQueryDirectoryFile(listing, nullptr, nullptr, nullptr, &status, buffer, sizeof buffer,
                           kFileIdBothDirectoryInformation, TRUE, &pattern.text, TRUE);
  CloseHandle(listing);
  if (result == kStatusNoSuchFile || result == kStatusNoMoreFiles) return true;
  if (!NT_SUCCESS(result)) return false;
  const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFORMATION*>(buffer);
  listed.found = true;
  listed.ownName = sameNameIgnoringCase(name, -1, entry->FileName,
                                        static_cast<int>(entry->FileNameLength / sizeof(WCHAR)));
  listed.attributes = entry->FileAttributes;
  listed.fileId = static_cast<std::uint64_t>(entry->FileId.QuadPart);
  return true;
}

// Whether the directory just opened as `name` in `parent` is that entry
// itself and not what a link leads to: the parent lists, under that very
// name, a directory that is no reparse point and is the file opened.
bool isOwnSubdirectory(HANDLE parent, const wchar_t* name, HANDLE opened) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(opened, &info)) return false;
  const DWORD attributes = info.dwFileAttributes;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  ListedEntry listed;
  return listEntry(parent, name, listed) && listed.found && listed.ownName &&
         (listed.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(listed.attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         listed.fileId == identityOf(info).index;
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

namespace {

// Whether the entry that `name` reaches in `directory` has `name` as its
// own long name: a name that matches only an entry's short name reaches
// another file, which must be left alone. A listing that finds nothing (a
// dangling link) says nothing against it.
bool isEntrysOwnName(HANDLE directory, const wchar_t* name) {
  ListedEntry listed;
  return listEntry(directory, name, listed) && (!listed.found || listed.ownName);
}

// What stands in a name's place, asked of the entry itself. A directory
// and the kept file are left alone; so is what cannot be told, unless it
// is not there at all (a dangling link shows so).
enum class EntryKind { kReplaceable, kKept };

EntryKind kindOfEntry(HANDLE directory, const wchar_t* name, const FileIdentity* keep) {
  HANDLE entry = INVALID_HANDLE_VALUE;
  const NTSTATUS opened =
      openRelative(directory, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, FILE_OPEN,
                   FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, entry);
  if (!NT_SUCCESS(opened)) {
    const DWORD error = errorOf(opened);
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? EntryKind::kReplaceable
                                                                          : EntryKind::kKept;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(entry, &info) != 0;
  CloseHandle(entry);
  if (!known) return EntryKind::kKept;
  const DWORD attributes = info.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return EntryKind::kKept;
  }
  if (keep != nullptr && isSameFile(identityOf(info), *keep)) return EntryKind::kKept;
  return EntryKind::kReplaceable;
}

// Makes a new file of a name of its own in `directory`, that name in
// `name`.
NTSTATUS createTemporaryFile(HANDLE directory, HANDLE& created,
                             wchar_t (&name)[kTemporaryNameSize]) {
  static unsigned counter = 0;
  NTSTATUS result = kStatusNameCollision;
  for (int tries = 0; tries < kMaxTemporaryTries && result == kStatusNameCollision; ++tries) {
    (void)std::swprintf(name, kTemporaryNameSize, kTemporaryNameFormat, GetCurrentProcessId(),
                        counter++ & 0xFFFFu);
    result =
        openRelative(directory, name, kFileAccess, kFileShare, FILE_CREATE, kFileOptions, created);
  }
  return result;
}

// Whether `name` in `directory` reaches the open file `file`: the
// directory lists, under that very name, an entry that is no link and is
// that file.
enum class NameReaches { kThisFile, kOther, kUnknown };

NameReaches whatNameReaches(HANDLE directory, const wchar_t* name, HANDLE file) {
  const FileIdentity own = identityOfHandle(file);
  ListedEntry listed;
  if (!own.known || !listEntry(directory, name, listed)) return NameReaches::kUnknown;
  const bool reaches = listed.found && listed.ownName &&
                       !(listed.attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                       listed.fileId == own.index;
  return reaches ? NameReaches::kThisFile : NameReaches::kOther;
}

// Deletes the run's own file `file`, made as `name` in `directory`,
// through its handle, and closes it; false when the file is still there.
// The name is looked up again once the handle is closed: wine deletes a
// file at its last close, through the path it was made by, and says
// nothing when that path leads elsewhere by then.
bool deleteOwnFile(HANDLE file, HANDLE directory, const wchar_t* name) {
  const FileIdentity own = identityOfHandle(file);
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  const bool marked =
      SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
  CloseHandle(file);
  ListedEntry listed;
  return marked && own.known && listEntry(directory, name, listed) &&
         !(listed.found && listed.fileId == own.index);
}

CreateResult adoptHandle(HANDLE created, OutputFile& file) {
  file.descriptor =
      _open_osfhandle(reinterpret_cast<std::intptr_t>(created), _O_WRONLY | _O_BINARY);
  if (file.descriptor >= 0) return CreateResult::kCreated;
  // No descriptor left in the C runtime.
  CloseHandle(created);
  return CreateResult::kCannotWrite;
}

// A failure to make a file that has nothing to do with an entry in the way.
CreateResult createFailure(NTSTATUS status) {
  return refusesName(errorOf(status)) ? CreateResult::kRefused : CreateResult::kCannotWrite;
}

// The name is taken: the new file is made under a name of its own and
// renamed over the entry, unless the entry is to be left alone.
CreateResult replaceEntry(HANDLE directory, const wchar_t* name, const FileIdentity* keep,
                          OutputFile& file) {
  if (!isEntrysOwnName(directory, name)) return CreateResult::kRefused;
  if (kindOfEntry(directory, name, keep) == EntryKind::kKept) return CreateResult::kRefused;
  HANDLE created = INVALID_HANDLE_VALUE;
  wchar_t temporaryName[kTemporaryNameSize];
  const NTSTATUS made = createTemporaryFile(directory, created, temporaryName);
  if (!NT_SUCCESS(made)) {
    return made == kStatusNameCollision ? CreateResult::kCannotWrite : createFailure(made);
  }
  if (!NT_SUCCESS(renameRelative(created, directory, name, true))) {
    // The failure cannot tell a refused name (a FIFO, a link to a
    // directory, a file held open without leave to delete it) from a
    // rename that was done all the same, as wine can report one: the name
    // tells. A file that cannot be looked for or deleted is the write
    // error.
    const NameReaches reached = whatNameReaches(directory, name, created);
    if (reached != NameReaches::kThisFile) {
      const bool deleted = deleteOwnFile(created, directory, temporaryName);
      return deleted && reached == NameReaches::kOther ? CreateResult::kRefused
                                                       : CreateResult::kCannotWrite;
    }
  }
  return adoptHandle(created, file);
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

// Nothing is ever removed here.
void setEntryRemovedHook(EntryRemovedHook) {}

// The process's own handle, duplicated, so that the run holds the
// directory even if the process changes directory later (no thread of the
// programs does; a change would close that handle).
bool holdCurrentDirectory(HostDirectory& directory) {
  directory.handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
  const auto* parameters =
      reinterpret_cast<const ProcessParametersHead*>(RtlGetCurrentPeb()->ProcessParameters);
  const HANDLE current = parameters->currentDirectoryHandle;
  HANDLE duplicate = nullptr;
  if (current == nullptr || !DuplicateHandle(GetCurrentProcess(), current, GetCurrentProcess(),
                                             &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return false;
  }
  directory.handle = reinterpret_cast<std::intptr_t>(duplicate);
  return true;
}

void releaseDirectory(HostDirectory& directory) {
  if (handleOf(directory) != INVALID_HANDLE_VALUE) CloseHandle(handleOf(directory));
  directory.handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

SubdirectoryResult holdSubdirectory(const HostDirectory& parent, const char* name,
                                    HostDirectory& directory) {
  wchar_t wide[kWideNameSize];
  if (!decodeShiftJis(name, wide, kWideNameSize)) return SubdirectoryResult::kCannotMake;
  const HANDLE at = handleOf(parent);
  HANDLE opened = INVALID_HANDLE_VALUE;
  NTSTATUS result =
      openRelative(at, wide, kDirectoryAccess, kShareAll, FILE_CREATE, kDirectoryOptions, opened);
  const bool made = NT_SUCCESS(result);
  if (!made && result != kStatusNameCollision) return SubdirectoryResult::kCannotMake;
  if (!made) {
    result =
        openRelative(at, wide, kDirectoryAccess, kShareAll, FILE_OPEN, kDirectoryOptions, opened);
    if (!NT_SUCCESS(result)) return SubdirectoryResult::kNotOwn;
  }
  if (!isOwnSubdirectory(at, wide, opened)) {
    CloseHandle(opened);
    return SubdirectoryResult::kNotOwn;
  }
  directory.handle = reinterpret_cast<std::intptr_t>(opened);
  return SubdirectoryResult::kHeld;
}

CreateResult createOutputFile(const HostDirectory& directory, const char* name,
                              const FileIdentity* keep, OutputFile& file) {
  wchar_t wide[kWideNameSize];
  if (!decodeShiftJis(name, wide, kWideNameSize) || leavesDirectory(wide)) {
    return CreateResult::kRefused;
  }
  const HANDLE at = handleOf(directory);
  HANDLE created = INVALID_HANDLE_VALUE;
  const NTSTATUS result =
      openRelative(at, wide, kFileAccess, kFileShare, FILE_CREATE, kFileOptions, created);
  if (NT_SUCCESS(result)) return adoptHandle(created, file);
  // A directory of that name answers that it is one.
  if (result == kStatusFileIsADirectory) return CreateResult::kRefused;
  if (result != kStatusNameCollision) return createFailure(result);
  return replaceEntry(at, wide, keep, file);
}

bool closeOutputFile(OutputFile& file) {
  const int descriptor = file.descriptor;
  file.descriptor = -1;
  return _close(descriptor) == 0;
}

// Windows has neither the file size signal nor SIGPIPE: a write to a pipe
// whose reader has gone fails.
void ignoreFileSizeSignal() {}
void ignoreBrokenPipeSignal() {}

std::string pathAsGiven(const char* path) {
  const int size = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (size <= 0) return path;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  (void)MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], size);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return path;
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  (void)WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], bytes, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(bytes) - 1);
  return utf8;
}

namespace hostcalls {

long writeSome(int descriptor, const unsigned char* bytes, std::size_t size) {
  const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
  return _write(descriptor, bytes, chunk);
}

bool isStreamClosed(int stream) {
  return _get_osfhandle(stream) == -1;
}

void openNullDeviceAs(int stream) {
  const int held = _open("NUL", _O_RDWR | _O_BINARY);
  if (held >= 0 && held != stream) {
    (void)_dup2(held, stream);
    (void)_close(held);
  }
}

}  // namespace hostcalls
