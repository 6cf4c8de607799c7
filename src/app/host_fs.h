#ifndef QUILLONFILE_APP_HOST_FS_H
#define QUILLONFILE_APP_HOST_FS_H

#include "common/host_file.h"

// A directory of the run, held from the moment it is opened until the
// object goes: every disk directory is made in the start directory through
// its handle, and every file is made through the handle of the directory
// it goes to, so that neither the current directory nor any path is ever
// looked up again.
class HeldDirectory {
 public:
  HeldDirectory() = default;
  ~HeldDirectory() { releaseDirectory(directory); }
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;

  bool isHeld() const { return directory.handle != -1; }
  const HostDirectory& handle() const { return directory; }
  HostDirectory& handle() { return directory; }

 private:
  HostDirectory directory;
};

// The directory the run started in.
class StartDirectory : public HeldDirectory {
 public:
  StartDirectory() { (void)holdCurrentDirectory(handle()); }
};

// Whether standard output is a terminal (on Windows a console).
bool standardOutputIsTerminal();

#endif
