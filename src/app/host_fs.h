#ifndef QUILLONFILE_APP_HOST_FS_H
#define QUILLONFILE_APP_HOST_FS_H

// Directory calls of the host, given names as the bytes they are.
bool makeDirectory(const char* name);
bool changeDirectory(const char* name);

#endif
