#ifndef QUILLONFILE_VOLUME_FILE_NAME_H
#define QUILLONFILE_VOLUME_FILE_NAME_H

#include <array>

#include "common/cp932.h"
#include "common/host_config.h"
#include "volume/volume.h"

// A host file name from a directory entry: up to 8 name bytes, a dot, up to 3
// extension bytes, terminated. The bytes are the image's own (Shift_JIS).
constexpr int kFileNameMaxLength = vol::kEntryNameSize + 1 + vol::kEntryExtensionSize;
using FileName = std::array<char, kFileNameMaxLength + 1>;

FileName buildFileName(const unsigned char* entry);

// Shift_JIS lead bytes: each takes the byte after it as its second byte.
inline bool isShiftJisLead(unsigned char value) {
  return cp932::isLeadByte(value);
}

// How the host reads a file name. Windows also separates paths with 0x5C
// (but not as the second byte of a Shift_JIS character), takes ':' for a
// drive or a stream, and gives device names such as CON to any file name
// whose part before the first dot is one. It stores names as the
// characters code page 932 decodes them to, refuses some characters, and
// drops a final dot or space: a name with bytes that are no Shift_JIS
// character (the code page would turn each into one same character, or let
// it through as another), with one of those characters, or with that end
// would be lost, or merged with another.
enum class PathRules { kPosix, kWindows };
constexpr PathRules kHostPathRules = kWindowsHost ? PathRules::kWindows : PathRules::kPosix;

// Why a name cannot be a file of its own in the current directory.
enum class NameProblem {
  kNone,
  kEmpty,
  kDot,                 // "." or ".."
  kSlash,               // a path separator on every host
  kBackslash,           // 0x5C outside a Shift_JIS character: a separator on Windows
  kColon,               // a drive or a stream on Windows
  kDevice,              // CON, NUL, COM1...: a device on Windows
  kNotShiftJis,         // bytes that start no character of code page 932
  kReservedCharacter,   // < > " | ? *, which Windows refuses in a name
  kControl,             // U+0001 to U+001F, which Windows refuses too
  kTrailingDotOrSpace,  // Windows drops them, and writes another name
  kCount
};

NameProblem nameProblem(const char* name, PathRules rules = kHostPathRules);

// Whether `name` names a file in the current directory and nothing else: not
// empty, not "." or "..", no path separator, and under Windows rules no ':',
// no device name, and a name Windows stores as it is.
inline bool isSafeFileName(const char* name, PathRules rules = kHostPathRules) {
  return nameProblem(name, rules) == NameProblem::kNone;
}

#endif
