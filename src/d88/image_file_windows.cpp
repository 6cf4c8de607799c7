// Image reads on Windows: the C runtime's 64-bit positions.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "d88/image_file.h"

bool seekImageFile(std::FILE* file, std::int64_t offset, int origin) {
  return _fseeki64(file, offset, origin) == 0;
}

std::int64_t tellImageFile(std::FILE* file) {
  return _ftelli64(file);
}

std::int64_t seekableSizeOf(std::FILE* file) {
  // The C runtime "seeks" in a pipe without failing.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (GetFileType(handle) != FILE_TYPE_DISK) return -1;
  if (!seekImageFile(file, 0, SEEK_END)) return -1;
  return tellImageFile(file);
}

std::FILE* openTemporaryFile() {
  // tmpfile() would make it in the root of the drive, which users may not
  // write to.
  wchar_t directory[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(directory, L"qlf", 0, name) == 0) {
    return nullptr;
  }
  // T: kept in memory where it can be; D: deleted when closed.
  return _wfopen(name, L"w+bTD");
}

std::FILE* openStandardInput() {
  // The C runtime's own descriptor of the standard input handle, copied, and
  // made binary: the standard input is opened in text mode, which would
  // take CR LF for LF and stop at the first byte 0x1A.
  const int descriptor = _dup(_fileno(stdin));
  if (descriptor < 0) return nullptr;
  std::FILE* input = nullptr;
  if (_setmode(descriptor, _O_BINARY) != -1) input = _fdopen(descriptor, "rb");
  if (input == nullptr) {
    const int error = errno;
    (void)_close(descriptor);
    errno = error;
  }
  return input;
}

bool stampRegularFile(std::FILE* file, ImageFileStamp& stamp) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  FILE_BASIC_INFO basic;
  LARGE_INTEGER size;
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileSizeEx(handle, &size) || (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  stamp.size = size.QuadPart;
  stamp.modified = basic.LastWriteTime.QuadPart;
  stamp.changed = basic.ChangeTime.QuadPart;
  return true;
}
