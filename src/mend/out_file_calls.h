#ifndef QUILLONFILE_MEND_OUT_FILE_CALLS_H
#define QUILLONFILE_MEND_OUT_FILE_CALLS_H

// What out_file.cpp, the part of the mender's output calls that is the same
// on every host, shares with the host's own calls (out_file_posix.cpp,
// out_file_windows.cpp), and the calls it is built on.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/host_file.h"
#include "mend/out_file.h"

namespace mend {

// Where OUT goes, told from its path alone.
struct OutPlace {
  std::string directory;  // the path of the directory it goes into
  std::string prefix;     // what stands before its name in its path
  std::string name;       // its own name there
};
OutPlace placeOf(const char* out);

namespace outcalls {

// The temporary file's names are ASCII, and shorter than this.
constexpr std::size_t kMaxTempName = 16;

// A seed for the temporary file's name, other for each run.
std::uint64_t temporarySeed();

// Holds the directory at `path`, following links, as the user named it.
bool holdOutDirectory(const std::string& path, HostDirectory& directory, int& error);

// Creates `name` in `temp.directory` as a new file of its own, armed for
// removal by the signals, and sets `temp.handle`. False with `error` set,
// EEXIST when something has that name.
bool createTempIn(TempFile& temp, const std::string& name, int& error);

}  // namespace outcalls

}  // namespace mend

#endif
