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

// An anonymous file, gone when it is closed or the run ends.
std::FILE* openTemporaryFile();

#endif
