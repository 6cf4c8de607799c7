// The floor for a benchmark image: makes the tree a run of quillonfile makes
// (one directory per disk, its files in it) with the fewest calls to the
// host: mkdir and chdir per disk, then open, one write and close per file,
// all from memory. Usage: floor files|large [TIMING], in an empty directory.
// The bytes are made in memory first; only the writing counts, so the
// program times that phase itself and writes its wall and CPU seconds to
// TIMING, and marks its start for a system-call trace with a getppid call.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "bench_images.h"

namespace {

double now() {
  timespec time;
  clock_gettime(CLOCK_MONOTONIC, &time);
  return static_cast<double>(time.tv_sec) + time.tv_nsec / 1e9;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int writeTree(const std::vector<benchimages::DiskFiles>& disks) {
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

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2 && argc != 3) return 2;
  const std::vector<benchimages::DiskFiles> disks = benchimages::benchDisks(argv[1]);
  if (disks.empty()) return 2;
  (void)getppid();  // the mark: what a trace shows after this is the writing
  const double wallStart = now();
  const double cpuStart = cpuSeconds();
  const int status = writeTree(disks);
  const double wall = now() - wallStart;
  const double cpu = cpuSeconds() - cpuStart;
  if (argc == 3) {
    std::FILE* timing = std::fopen(argv[2], "w");
    if (timing == nullptr) return 1;
    std::fprintf(timing, "%.6f %.6f\n", wall, cpu);
    if (std::fclose(timing) != 0) return 1;
  }
  return status;
}
