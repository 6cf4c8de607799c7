#ifndef QUILLONFILE_COMMON_HOST_CALLS_H
#define QUILLONFILE_COMMON_HOST_CALLS_H

#include <cstddef>

// The host calls that host_file.cpp, the part of the host's file calls that
// is the same on every host, is built on. Each host file defines them:
// host_file_posix.cpp and host_file_windows.cpp.
namespace hostcalls {

// Writes some of `bytes` to `descriptor`; the count written, or -1 with
// errno telling why.
long writeSome(int descriptor, const unsigned char* bytes, std::size_t size);

// Whether the standard stream `stream` (0, 1 or 2) is closed.
bool isStreamClosed(int stream);

// Opens the null device for reading and writing as the descriptor `stream`.
void openNullDeviceAs(int stream);

}  // namespace hostcalls

#endif
