#ifndef QUILLONFILE_MEND_OUT_FILE_H
#define QUILLONFILE_MEND_OUT_FILE_H

// The host's calls by which the mender writes its image without ever losing
// a byte: a new temporary file beside OUT, flushed to the disk, renamed into
// place only when complete and removed on any way out before that, signals
// included. Each host has a file of its own for its calls, out_file_posix.cpp
// and out_file_windows.cpp; what both do alike is out_file.cpp.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/host_file.h"

namespace mend {

struct PathFacts {
  bool exists = false;
  bool directory = false;  // what the path leads to is a directory
  FileIdentity entry;      // the entry itself (a link, not what it names)
  FileIdentity target;     // what it leads to, links followed
};
PathFacts describePath(const char* path);

// Enough of a file's state to tell that it changed while it was read.
struct FileStamp {
  bool known = false;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // in the host's finest unit
  FileIdentity identity;
};
FileStamp stampPath(const char* path);
inline bool sameStamp(const FileStamp& a, const FileStamp& b) {
  return a.known == b.known && a.size == b.size && a.modified == b.modified &&
         a.identity.device == b.identity.device && a.identity.index == b.identity.index;
}

struct TempFile {
  std::intptr_t handle = -1;
  // OUT's directory, held from the file's making to its placing: the file
  // is made, renamed and removed through it, never through a path.
  HostDirectory directory;
  // The file's own name there: short, so that it fits wherever OUT's name
  // fits.
  std::string name;
  // The file by path, for reading it back.
  std::string path;
  std::int64_t end = 0;       // where the writes leave the file's end
  std::int64_t reserved = 0;  // bytes made room for ahead of them
};

// Creates a new file of a name of its own in OUT's directory, with the
// host's default permissions; until it is placed or removed, SIGINT,
// SIGTERM and SIGHUP (a console's Ctrl+C and close on Windows) remove it
// before the program ends. False with `error` set when it cannot be made.
bool createTempBeside(const char* out, TempFile& temp, int& error);
// Writes at the end of the file; patchTemp writes over bytes written
// before, and truncateTemp moves the end back to `size`.
bool writeTemp(TempFile& temp, const unsigned char* bytes, std::size_t size, int& error);
bool patchTemp(TempFile& temp, std::int64_t at, const unsigned char* bytes, std::size_t size,
               int& error);
bool truncateTemp(TempFile& temp, std::int64_t size, int& error);
// Makes room on the disk for `size` bytes before any is written, so that
// the writes and the flush find their blocks in place; a hint, which a file
// system or host without it passes over. The file may be that long until
// cutToWritten() cuts it back to where the writes left its end.
void reserveTemp(TempFile& temp, std::int64_t size);
bool cutToWritten(TempFile& temp, int& error);
// Flushes the file's bytes to the disk and closes it.
bool finishTemp(TempFile& temp, int& error);
void removeTemp(TempFile& temp);

enum class PlaceResult { kPlaced, kExists, kFailed };
// Renames the finished file to `out`'s name in the directory it was made
// in. Without `replace`, an entry already at `out` refuses it in the rename
// itself, so a file made meanwhile is never replaced; with it, the entry is
// replaced, a link never written through.
PlaceResult placeTemp(TempFile& temp, const char* out, bool replace, int& error);

}  // namespace mend

#endif
