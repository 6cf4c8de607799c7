#ifndef QUILLONFILE_COMMON_HOST_FILE_POSIX_H
#define QUILLONFILE_COMMON_HOST_FILE_POSIX_H

// What the POSIX host files (host_file_posix.cpp, and the programs' own
// *_posix.cpp) share of the host's calls.

#include <sys/stat.h>

#include "common/host_file.h"

// The identity of what `info` describes: its device and inode.
FileIdentity identityOf(const struct stat& info);

#endif
