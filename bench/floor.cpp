// The floor for a benchmark image: makes the tree a run of quillonfile makes
// (one directory per disk, its files in it) with the fewest calls to the
// host: mkdir and chdir per disk, then open, one write and close per file,
// all from memory. Usage: floor files|large, in an empty directory.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "bench_images.h"

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  const std::vector<benchimages::DiskFiles> disks = benchimages::benchDisks(argv[1]);
  if (disks.empty()) return 2;
  for (std::size_t d = 0; d < disks.size(); ++d) {
    char dir[24];
    std::snprintf(dir, sizeof dir, "%03zu", d);
    if (mkdir(dir, 0777) != 0 || chdir(dir) != 0) return 1;
    for (const benchimages::File& file : disks[d].files) {
      const int fd = open(file.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0) return 1;
      if (write(fd, file.content.data(), file.content.size()) !=
          static_cast<ssize_t>(file.content.size())) {
        return 1;
      }
      if (close(fd) != 0) return 1;
    }
    if (chdir("..") != 0) return 1;
  }
  return 0;
}
