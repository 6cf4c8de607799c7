// measure RESULT PROGRAM [ARG...]: runs PROGRAM and writes to RESULT its wall
// time, CPU time (user + system) in seconds and peak resident memory in KiB.
// A small launcher of its own, because a child's peak memory counts the
// process it was forked from until its exec.

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6;
}

double now() {
  timespec time;
  clock_gettime(CLOCK_MONOTONIC, &time);
  return static_cast<double>(time.tv_sec) + time.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) return 2;
  const double start = now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return 1;
  const double wall = now() - start;
  std::FILE* result = std::fopen(argv[1], "w");
  if (result == nullptr) return 1;
  std::fprintf(result, "%.6f %.6f %ld\n", wall, seconds(usage.ru_utime) + seconds(usage.ru_stime),
               usage.ru_maxrss);
  if (std::fclose(result) != 0) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
