#ifndef QUILLONFILE_VOLUME_EXTRACT_H
#define QUILLONFILE_VOLUME_EXTRACT_H

#include "common/host_file.h"
#include "volume/file_name.h"
#include "volume/volume.h"

struct ExtractOptions {
  // The directory the files are made in; null: the current directory.
  const HostDirectory* directory = nullptr;
  // A file that must never be written: the image being read. A name whose
  // entry is that file, under any of its names, is passed over like a file
  // that cannot be created.
  const FileIdentity* protectedFile = nullptr;
  // Standard output is a terminal: control bytes in name lines show as '?'.
  bool maskControlBytes = false;
  // The names the run takes: this host's, or another's, to write here the
  // tree that host's run would write (less the names that host would take
  // for one).
  PathRules rules = kHostPathRules;
};

// Carries out the disk's plan (planDisk, with `options.rules`) in
// `options.directory` (the current directory when null): one name line per
// entry, then each file as the whole clusters of its FAT chain. Only the
// host changes that course: a name it refuses is passed over, a write error
// ends the run. False after a write error or a broken chain, which it has
// reported.
bool extractFiles(const Volume& volume, const ExtractOptions& options = {});

// Writes the write-error message to standard error. The driver reports with
// it the failures of its own that leave the output unwritten.
void reportWriteError();

#endif
