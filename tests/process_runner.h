#ifndef QUILLONFILE_TESTS_PROCESS_RUNNER_H
#define QUILLONFILE_TESTS_PROCESS_RUNNER_H

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
  int status = -1;  // the exit status; 128 + signal when killed by one
  std::string out;
  std::string err;
  // Whether the preloaded fault library saw any of the child's calls.
  bool faultsReached = false;
};

// The status of a child that could not become the unprivileged user, and
// of one whose program could not be started.
constexpr int kStatusNotUnprivileged = 125;
constexpr int kStatusNotStarted = 127;

// Faults the child meets, through the library tools/host_faults.cpp,
// preloaded into it.
struct HostFaults {
  // The `readOccurrence`th read that reaches this byte of a stream fails
  // after the bytes before it. A pipe's bytes count from its first.
  std::optional<long long> readOffset;
  int readOccurrence = 1;
  // Every creation of a file fails with this error number.
  int createError = 0;
  // The first read that reaches byte `truncateAt` of the image truncates
  // it to `truncateTo` bytes first.
  std::optional<long long> truncateAt;
  long long truncateTo = 0;
  // The first read that reaches byte `rewriteAt` of the image first writes
  // the bytes of `rewriteFrom` over it, with a modification time of its own.
  std::optional<long long> rewriteAt;
  std::string rewriteFrom;
  // Every creation of a directory fails with this error number.
  int mkdirError = 0;
  // The `openDirectoryCall`th open of a directory (the start directory
  // first, then each disk's) fails, with EACCES.
  int openDirectoryCall = 0;
};

struct RunOptions {
  // Largest file the child may write (RLIMIT_FSIZE). SIGXFSZ is left as
  // the host has it: killing the child, unless the child ignores it.
  std::optional<long> fileSizeLimit;
  // Most file descriptors the child may hold open (RLIMIT_NOFILE).
  std::optional<long> openFileLimit;
  // Standard output is a pseudo-terminal in raw mode, so that its bytes
  // arrive as written; RunResult::out holds what reached it.
  bool terminalOutput = false;
  // Where standard output goes instead of being captured (POSIX hosts):
  // /dev/full, nowhere (closed), or a pipe whose reader has gone, with
  // SIGPIPE ignored or, as a shell leaves it, not. RunResult::out is then
  // empty.
  enum class LostOutput { kNone, kFullDevice, kClosed, kReaderGone, kReaderGoneSignalled };
  LostOutput lostOutput = LostOutput::kNone;
  // Bytes fed to the child's standard input through a pipe (every host),
  // then this many zero bytes, made as they are written: a pipe of gigabytes
  // costs no memory.
  std::optional<std::string> standardInput;
  long long standardInputZeros = 0;
  // A file the child's standard input reads instead, as `< file` gives it
  // (every host).
  std::optional<std::filesystem::path> standardInputFile;
  // Variables ("NAME=value") put into the child's environment, each in
  // place of any of the same name (every host).
  std::vector<std::string> environment;
  // A FIFO that the test opens for writing once the child opens it for
  // reading, and the bytes written to it.
  std::optional<std::filesystem::path> fifo;
  std::string fifoBytes;
  // The child starts in this directory below workDir, entered one name at
  // a time, so its path may be longer than the host takes at once.
  std::vector<std::string> descend;
  // When the test runs as root, the child runs as the user and group
  // nobody, for whom file permissions hold.
  bool unprivileged = false;
  // The program is one of the build host's own (coreutils' sha256sum, say),
  // started as it is, not through the emulator that runs the target's
  // (POSIX hosts).
  bool hostProgram = false;
  std::optional<HostFaults> faults;
};

// Whether the resource limits, the pseudo-terminal, the lost output, the
// faults and the FIFO of RunOptions work on this host (not on Windows).
bool fileSizeLimitSupported();
bool processOptionsSupported();
// Whether a pseudo-terminal can be had here (a build chroot may lack one).
bool terminalAvailable();
// Why faults cannot be preloaded into the tool here, or empty when they can
// (whether they reach it tells RunResult::faultsReached).
std::string hostFaultsUnavailable();

// Runs `program` with `args` in `workDir`, capturing both streams in files
// kept outside `workDir`.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir, const RunOptions& options = {});

// Everything a run shows: status, both streams and the tree it wrote.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> tree;
  bool operator==(const Outcome& other) const {
    return status == other.status && out == other.out && err == other.err && tree == other.tree;
  }
};
void PrintTo(const Outcome& outcome, std::ostream* os);
// A predicate formatter, as testsupport::sameBytes: a failure names what
// differs of the two runs (status, streams, tree), in sameBytes' and
// sameTree's words.
::testing::AssertionResult sameOutcome(const char* actualExpression, const char* expectedExpression,
                                       const Outcome& actual, const Outcome& expected);

// Runs `program` on `image` (written to a file of its own) in a fresh empty
// directory, with `options` after the image path.
Outcome extractImage(const std::string& program, const std::vector<unsigned char>& image,
                     const std::vector<std::string>& options = {});

}  // namespace testsupport

#endif
