#ifndef QUILLONFILE_IMAGE_CONTAINER_H
#define QUILLONFILE_IMAGE_CONTAINER_H

// Which container a file is, from its bytes alone: never from its name,
// which a pipe does not have.
//
// - IMD: it starts with "IMD " and has a CR or LF within its first 128
//   bytes, with only bytes 0x20 to 0x7E before it. A D88 cannot start so
//   unless its name holds a line end: byte 16, the end of the name field,
//   is 0.
// - raw: exactly 409,600 bytes (80 tracks of five 1024-byte sectors), and
//   neither IMD nor a plausible D88.
// - D88: anything else, read as any D88 is (any 688 bytes are a disk
//   header).
// A plausible D88 starts with a disk header whose size field is at least
// 688, whatever the file's size (so that a D88 cut short stays one), and
// whose 164 track offsets are each 0 or from 688 to below the size field.

#include <cstdint>

enum class Container { kD88, kImd, kRaw, kCount };

// What was found wrong with the file itself, beyond its sectors: all but
// the last by IMD's reader, which lists its tracks one after another; the
// last of a file of any container.
enum class ContainerFindingKind {
  kCutComment,       // no 0x1A ends the comment: nothing after it can be read
  kCutFile,          // the file ends inside a track
  kTrackTwice,       // a track given again: the first one is read
  kTrackOutOfRange,  // a track whose index passes 163 or whose head passes 1: not read
  kUnknownValue,     // a mode, size code or record type the format has not: reading stops
  // Through a pipe or the standard input, which is copied to be read: the
  // file goes on past the 2^31 bytes the offsets address, and only those
  // are read.
  kPastCopyLimit,
};

struct ContainerFinding {
  ContainerFindingKind kind = ContainerFindingKind::kCutFile;
  // Where in the file: the track's start, the comment's, or where the copy
  // stops.
  std::int64_t at = 0;
  // The track's cylinder and head as the file gives them; -1 where no
  // track header was read.
  int cylinder = -1;
  int head = -1;
};

namespace container {

constexpr char kImdSignature[] = "IMD ";
constexpr int kImdSignatureSize = 4;
// The header line ends within this many first bytes.
constexpr int kImdLineLimit = 128;
constexpr unsigned char kLowestLineByte = 0x20;
constexpr unsigned char kHighestLineByte = 0x7E;
constexpr std::int64_t kRawImageSize = std::int64_t{80} * 5 * 1024;
// What the factory reads of a file to tell it: a D88 disk header.
constexpr int kDetectBytes = 688;

// Whether the first `size` bytes of a file (at most kDetectBytes are
// looked at) start an IMD image.
bool startsImd(const unsigned char* bytes, int size);
// Whether they start with a plausible D88 disk header.
bool startsPlausibleD88(const unsigned char* bytes, int size);
// The container of a file of `fileSize` bytes whose first `size` bytes
// (up to kDetectBytes) are `bytes`.
Container detect(const unsigned char* bytes, int size, std::int64_t fileSize);

}  // namespace container

#endif
