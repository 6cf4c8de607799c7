#ifndef QUILLONFILE_VOLUME_EXTRACT_H
#define QUILLONFILE_VOLUME_EXTRACT_H

#include <array>

#include "volume/volume.h"

// A host file name from a directory entry: up to 8 name bytes, a dot, up to 3
// extension bytes, terminated. The bytes are the image's own (Shift_JIS).
constexpr int kFileNameMaxLength = vol::kEntryNameSize + 1 + vol::kEntryExtensionSize;
using FileName = std::array<char, kFileNameMaxLength + 1>;

FileName buildFileName(const unsigned char* entry);

// Whether `name` names a file in the current directory and nothing else: not
// empty, not "." or "..", no path separator.
bool isSafeFileName(const char* name);

// Writes every file the directory lists into the current directory, each as
// the whole clusters of its FAT chain, printing one name line per entry.
// False after a write error or a broken chain, which it has reported.
bool extractFiles(const Volume& volume);

#endif
