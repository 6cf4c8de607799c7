#ifndef QUILLONFILE_COMMON_HOST_FILE_H
#define QUILLONFILE_COMMON_HOST_FILE_H

#include <cstddef>
#include <cstdint>

// The host's file calls that decide where a write lands. Names are the
// image's bytes: handed on unchanged on POSIX hosts, read as Shift_JIS (code
// page 932) on Windows, whatever the process's code page. Each host has a
// file of its own: host_file_posix.cpp and host_file_windows.cpp.

// Which file a name leads to: device and inode, or on Windows the volume
// serial number and the file index.
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t index = 0;
};

inline bool isSameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.index == b.index;
}

// The file `path` leads to, through any links.
FileIdentity identifyPath(const char* path);
// The directory that really holds the file `path` leads to, through any links.
FileIdentity identifyDirectoryHolding(const char* path);
// The entry `name` of the current directory itself; a link is not followed.
FileIdentity identifyEntry(const char* name);
FileIdentity identifyCurrentDirectory();

// An output file, written with one buffer of the caller's per file.
struct OutputFile {
  int descriptor = -1;
};

enum class CreateResult {
  kCreated,
  // The host refuses this one name (it is a directory, read-only, not
  // allowed there...); the next file may well be created.
  kRefused,
  // The host has run out of room, inodes or descriptors, or its file system
  // is read-only: no further file can be written either.
  kHostCannotWrite,
};

// Creates or truncates the regular file `name` in the current directory.
// Never through a link: a link of that name is replaced by the file. A FIFO
// of that name does not keep the run waiting for a reader.
CreateResult createOutputFile(const char* name, OutputFile& file);
// Writes all `size` bytes; false when the host refused any of them.
bool writeOutputFile(OutputFile& file, const unsigned char* bytes, std::size_t size);
// False when closing reported a failure of an earlier write.
bool closeOutputFile(OutputFile& file);

#ifdef _WIN32
// A Shift_JIS name as the wide characters Windows stores. False when a byte
// is no part of a Shift_JIS character (code page 932), or when the name does
// not fit `size` wide characters with the terminator.
bool decodeShiftJis(const char* bytes, wchar_t* out, int size);
#endif

#endif
