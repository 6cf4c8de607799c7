#include "app/host_fs.h"

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32
bool makeDirectory(const char* name) {
  return _mkdir(name) == 0;
}
bool changeDirectory(const char* name) {
  return _chdir(name) == 0;
}
#else
// 0777 lets the user's umask decide, as for any directory the host makes.
bool makeDirectory(const char* name) {
  return mkdir(name, 0777) == 0;
}
bool changeDirectory(const char* name) {
  return chdir(name) == 0;
}
#endif
