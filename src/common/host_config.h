#ifndef QUILLONFILE_COMMON_HOST_CONFIG_H
#define QUILLONFILE_COMMON_HOST_CONFIG_H

// Which host the program is built for, for the few rules that are the
// host's and not its calls' (how it reads a file name). The calls
// themselves are in a file per host: *_posix.cpp and *_windows.cpp.
#ifdef _WIN32
constexpr bool kWindowsHost = true;
#else
constexpr bool kWindowsHost = false;
#endif

#endif
