#ifndef QUILLONFILE_COMMON_HOST_FILE_WINDOWS_H
#define QUILLONFILE_COMMON_HOST_FILE_WINDOWS_H

// What the Windows host files (host_file_windows.cpp, and the programs'
// own *_windows.cpp) share of the host's calls: the native calls that
// open, rename and delete a name relative to the handle of the directory
// it is in, never through a path.

// clang-format off
#include <windows.h>
#include <winternl.h>
// clang-format on

#include "common/host_file.h"

// What a directory handle is opened for: listing and looking up names in
// it, and telling what it is.
constexpr ACCESS_MASK kDirectoryAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The native calls' answer for a name that is taken (ntstatus.h, which
// cannot be included beside windows.h).
constexpr NTSTATUS kStatusNameCollision = static_cast<NTSTATUS>(0xC0000035L);

// The identity of what `info` describes: its volume's serial number and
// its file index.
FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info);
// The identity of the open file; not known when it cannot be told.
FileIdentity identityOfHandle(HANDLE handle);

HANDLE handleOf(const HostDirectory& directory);

// Opens or makes `name` in `directory` (the native calls' root
// directory); the native status, with `opened` INVALID_HANDLE_VALUE on a
// failure and `outcome`, when given, what was done.
NTSTATUS openRelative(HANDLE directory, const wchar_t* name, ACCESS_MASK access, ULONG share,
                      ULONG disposition, ULONG options, HANDLE& opened,
                      ULONG_PTR* outcome = nullptr);

// Renames the open file `file` (opened with DELETE access) to `name` in
// `directory`. With `replace`, an entry there is replaced in one step,
// never opened or deleted, so that a link there goes and what it leads to
// stays; without it, an entry there fails the rename
// (kStatusNameCollision). The native status.
NTSTATUS renameRelative(HANDLE file, HANDLE directory, const wchar_t* name, bool replace);

// The Win32 error of a native status.
DWORD errorOf(NTSTATUS status);

#endif
