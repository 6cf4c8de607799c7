#ifndef QUILLONFILE_COMMON_HOST_FILE_H
#define QUILLONFILE_COMMON_HOST_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The host's file calls that decide where a write lands. Names are the
// image's bytes: handed on unchanged on POSIX hosts, read as Shift_JIS (code
// page 932) on Windows, whatever the process's code page. Each host has a
// file of its own for its calls, host_file_posix.cpp and
// host_file_windows.cpp; what both do alike is host_file.cpp, built on the
// few calls of host_calls.h.

// Which file an entry or an open file is: device and inode, or on Windows
// the volume serial number and the file index. Every hard link of a file
// has the same identity.
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t index = 0;
};

inline bool isSameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.index == b.index;
}

// What an open file is, asked of the open file itself, so that no path is
// looked up again.
struct OpenFileFacts {
  FileIdentity identity;
  // Some hosts open a directory for reading.
  bool directory = false;
};
OpenFileFacts describeOpenFile(std::FILE* file);

// An output file, written with one buffer of the caller's per file.
struct OutputFile {
  int descriptor = -1;
};

enum class CreateResult {
  kCreated,
  // Nothing is made under this one name: the host does not take the name
  // (too long, not valid on its file system), or a directory, the kept file
  // or an entry that cannot be removed is in its place. The next file may
  // well be created.
  kRefused,
  // The directory takes no new file: it cannot be written or is gone, the
  // host is out of room, inodes or descriptors, its file system is
  // read-only or reports an error; or another process makes the name anew
  // each time the run clears it. No further file can be written either.
  kCannotWrite,
};

// A directory held open. Every file of a run is made, looked up and
// replaced relative to such a handle, never through a path, so that a
// directory renamed, moved or swapped for a link meanwhile cannot send a
// file anywhere else: the handle stays with the directory it opened. The
// value is the host's own handle (a descriptor, a Windows HANDLE), opaque
// to every caller.
struct HostDirectory {
  std::intptr_t handle = -1;
};

// Holds the current directory through the hold the process itself has on
// it, never through its path: on POSIX hosts "." opened relative to the
// kernel's own reference, on Windows the handle the process keeps to it,
// duplicated. A directory renamed or swapped for a link since it became
// the current one is still the one held. False when it cannot be held.
bool holdCurrentDirectory(HostDirectory& directory);
// Lets the handle go; a directory never held is left alone.
void releaseDirectory(HostDirectory& directory);

enum class SubdirectoryResult {
  kHeld,
  // Something of that name is there and is no directory of its own that
  // can be entered: a file, a link (on Windows also a junction), a
  // directory the run may not enter.
  kNotOwn,
  // The directory could not be made for another reason than that the name
  // is taken: no room, no inodes, a read-only file system. Nothing can be
  // written there.
  kCannotMake,
};

// Makes the directory `name` in `parent`, or reuses it when it is there,
// and holds it: itself, never what a link leads to.
SubdirectoryResult holdSubdirectory(const HostDirectory& parent, const char* name,
                                    HostDirectory& directory);

// Creates `name` in `directory` as a new regular file of its own: whatever
// is in its place is never opened for writing, so nothing is ever written
// through a link, a hard link, a device or a FIFO. On POSIX hosts such an
// entry is removed and the file created anew, again when another process
// makes the name in between; on Windows the file is made under a name of
// its own and renamed over the entry, which is never deleted, since a link
// there cannot always be told from a file. A directory, the file `keep`
// (any of its hard links) when given, and on Windows an entry that the
// name reaches only as its short 8.3 name, are left alone and the name is
// refused. Looking at the entry costs a call only where one is in the way.
CreateResult createOutputFile(const HostDirectory& directory, const char* name,
                              const FileIdentity* keep, OutputFile& file);
// Writes all `size` bytes; false when the host refused any of them.
bool writeOutputFile(OutputFile& file, const unsigned char* bytes, std::size_t size);
// False when closing reported a failure of an earlier write.
bool closeOutputFile(OutputFile& file);

// A write past the process's file size limit then fails, and is reported as
// any failed write is, instead of SIGXFSZ killing the program halfway
// through a file. Nothing to do on hosts without that signal.
void ignoreFileSizeSignal();

// A write to a pipe whose reader has gone then fails (EPIPE), and is
// reported as any failed write to standard output is, instead of SIGPIPE
// ending the program without a word. Nothing to do on hosts without that
// signal.
void ignoreBrokenPipeSignal();

// Puts the null device in the place of each standard stream that was
// closed when the program started, so that no file it opens becomes one of
// them (the image as standard output, say). True when standard output was
// closed: what is written to it goes nowhere.
bool holdStandardStreams();

// Called, when set, after createOutputFile has removed the entry in a
// name's place and before it creates the file: the moment at which another
// process could make that name again. Lets tests be that other process.
// Windows never removes an entry, and never calls it.
using EntryRemovedHook = void (*)(const char* name);
void setEntryRemovedHook(EntryRemovedHook hook);

// A path as the user typed it, as UTF-8 for the programs' reports: on
// Windows the arguments come in the ANSI code page.
std::string pathAsGiven(const char* path);

#endif
