#ifndef QUILLONFILE_VOLUME_EXTRACT_H
#define QUILLONFILE_VOLUME_EXTRACT_H

#include "volume/file_name.h"
#include "volume/volume.h"

// Writes every file the directory lists into the current directory, each as
// the whole clusters of its FAT chain, printing one name line per entry.
// False after a write error or a broken chain, which it has reported.
bool extractFiles(const Volume& volume);

#endif
