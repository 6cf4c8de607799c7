#ifndef QUILLONFILE_D88_IMAGE_FILE_H
#define QUILLONFILE_D88_IMAGE_FILE_H

#include <cstdint>
#include <cstdio>

// The host's calls for reading an image file at positions of our own. Each
// host has a file of its own: image_file_posix.cpp and image_file_windows.cpp.

// 64-bit positions on every host, so that the size of any file can be told.
bool seekImageFile(std::FILE* file, std::int64_t offset, int origin);
std::int64_t tellImageFile(std::FILE* file);

// The file's size, or -1 when it cannot be read at positions of our own (a
// pipe, a terminal, a socket). Leaves the stream at the end of the file.
std::int64_t seekableSizeOf(std::FILE* file);

// What tells whether a regular file changed while it was read: its size,
// its modification time and its change time (on Windows the time its
// attributes or contents last changed, not st_ctime, which is the creation
// time there). A rename, chmod or new hard link changes the change time
// too, as tar sees it.
struct ImageFileStamp {
  std::int64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
};

inline bool operator==(const ImageFileStamp& a, const ImageFileStamp& b) {
  return a.size == b.size && a.modified == b.modified && a.changed == b.changed;
}

// The stamp of the open file; false when it is no regular file (a device,
// a FIFO, a file of /proc or sysfs, whose size says nothing) or cannot be
// told.
bool stampRegularFile(std::FILE* file, ImageFileStamp& stamp);

// An anonymous file, gone when it is closed or the run ends.
std::FILE* openTemporaryFile();

// A stream of its own on the process's standard input, read as bytes (on
// Windows not as text), from where the standard input stands; closing it
// leaves the standard input open. Null, with errno set, when there is no
// standard input to read.
std::FILE* openStandardInput();

#endif
