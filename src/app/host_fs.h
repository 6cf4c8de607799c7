#ifndef QUILLONFILE_APP_HOST_FS_H
#define QUILLONFILE_APP_HOST_FS_H

#include <string>

// Directory calls of the host, given names as the bytes they are.
bool makeDirectory(const char* name);
// Enters `name` only when it is a directory itself: never through a link (on
// Windows a symbolic link or a junction), which could lead anywhere.
bool enterRealDirectory(const char* name);

// The directory the run started in, held open so that the run comes back to
// it through the directory itself and not through "..", which after a
// directory that was swapped for a link would lead somewhere else.
class StartDirectory {
 public:
  StartDirectory();
  ~StartDirectory();
  StartDirectory(const StartDirectory&) = delete;
  StartDirectory& operator=(const StartDirectory&) = delete;

  bool isHeld() const;
  bool returnTo() const;

 private:
#ifdef _WIN32
  std::wstring path;
#else
  int descriptor;
#endif
};

// Whether standard output is a terminal (on Windows a console).
bool standardOutputIsTerminal();

#endif
