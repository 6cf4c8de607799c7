#ifndef QUILLONFILE_TESTS_PROCESS_RUNNER_H
#define QUILLONFILE_TESTS_PROCESS_RUNNER_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
  int status = -1;  // the exit status; 128 + signal when killed by one
  std::string out;
  std::string err;
};

struct RunOptions {
  // Largest file the child may write (RLIMIT_FSIZE), with SIGXFSZ ignored so
  // that a write past it fails instead of killing the child.
  std::optional<long> fileSizeLimit;
};

// Runs `program` with `args` in `workDir`, capturing both streams in files
// kept outside `workDir`.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir, const RunOptions& options = {});

}  // namespace testsupport

#endif
