#include "process_runner.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "test_launcher.h"
#include "test_support.h"

namespace testsupport {

namespace {

// Feeds the child's standard input as RunOptions tells, through `write`,
// which takes bytes and their count and is false once the child stops
// reading; false then.
template <typename Write>
bool feedStandardInput(const RunOptions& options, Write write) {
  const std::string& bytes = *options.standardInput;
  if (!write(bytes.data(), bytes.size())) return false;
  static const char kZeros[1 << 16] = {};
  for (long long left = options.standardInputZeros; left > 0;) {
    const auto chunk = static_cast<std::size_t>(std::min<long long>(left, sizeof kZeros));
    if (!write(kZeros, chunk)) return false;
    left -= static_cast<long long>(chunk);
  }
  return true;
}

#ifdef _WIN32

// One argument of a command line as the C runtime splits it again.
std::string quoteArgument(const std::string& arg) {
  // An empty argument must be quoted, or it would vanish from the command line and shift the ones
  // after it.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only in front of a quote. There each is doubled and one more escapes
    // the quote, so one backslash and a quote become three backslashes and a quote; before other
    // characters they stay as they are.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Backslashes at the end stand before the closing quote, so they are doubled to keep it from
  // being read as an escaped one.
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

HANDLE inheritableFile(const std::string& path, DWORD access, DWORD disposition) {
  // The TRUE makes the handle inheritable. Without it the child could not use it as a standard
  // stream, even with inheritance switched on in CreateProcessA.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The name of an environment entry "NAME=value"; a name of Windows' own
// may start with '='.
std::string variableName(const std::string& entry) {
  return entry.substr(0, entry.find('=', 1));
}

// The test's own environment, with `additions` put in place of any of the
// same names (which Windows compares regardless of case), as the block
// CreateProcessA takes.
std::string environmentBlock(const std::vector<std::string>& additions) {
  std::vector<std::string> entries;
  char* strings = GetEnvironmentStringsA();
  for (const char* entry = strings; entry != nullptr && *entry != '\0';
       entry += std::strlen(entry) + 1) {
    const std::string text = entry;
    bool replaced = false;
    for (const std::string& addition : additions) {
      replaced =
          replaced || _stricmp(variableName(text).c_str(), variableName(addition).c_str()) == 0;
    }
    if (!replaced) entries.push_back(text);
  }
  if (strings != nullptr) FreeEnvironmentStringsA(strings);
  entries.insert(entries.end(), additions.begin(), additions.end());
  std::string block;
  for (const std::string& entry : entries) block += entry + '\0';
  return block + '\0';
}

// The child's standard input: the file or the read end of a pipe, whose
// write end, not inherited, goes to `writeEnd`, or else NUL.
HANDLE childInput(const RunOptions& options, HANDLE& writeEnd) {
  writeEnd = INVALID_HANDLE_VALUE;
  if (options.standardInputFile) {
    return inheritableFile(options.standardInputFile->string(), GENERIC_READ, OPEN_EXISTING);
  }
  if (!options.standardInput) return inheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = INVALID_HANDLE_VALUE;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return INVALID_HANDLE_VALUE;
  (void)SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
  return readEnd;
}

// Writes all of `size` bytes from `bytes` to the pipe; false when the child
// stopped reading early.
bool writeAll(HANDLE writeEnd, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1 << 16));
    DWORD wrote = 0;
    if (!WriteFile(writeEnd, bytes + done, chunk, &wrote, nullptr) || wrote == 0) return false;
    done += wrote;
  }
  return true;
}

// Feeds the pipe and closes it; a child that stops reading early ends the
// writing.
void feedPipe(HANDLE writeEnd, const RunOptions& options) {
  (void)feedStandardInput(options, [writeEnd](const char* bytes, std::size_t size) {
    return writeAll(writeEnd, bytes, size);
  });
  CloseHandle(writeEnd);
}

int runChild(const std::string& program, const std::vector<std::string>& args,
             const std::filesystem::path& workDir, const std::string& outPath,
             const std::string& errPath, const RunOptions& options) {
  std::string commandLine = quoteArgument(program);
  for (const std::string& arg : args) commandLine += " " + quoteArgument(arg);
  std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back('\0');
  std::string environment = environmentBlock(options.environment);
  HANDLE out = inheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = inheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE inputWriter = INVALID_HANDLE_VALUE;
  HANDLE in = childInput(options, inputWriter);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  const std::string dir = workDir.string();
  // Under wine with many tests at once, starting a process now and then
  // fails for want of resources of wine's own; a few more tries get it.
  BOOL started = FALSE;
  for (int tries = 0; tries < 5 && !started; ++tries) {
    if (tries > 0) Sleep(200);
    started = CreateProcessA(program.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, 0,
                             &environment[0], dir.c_str(), &startup, &process);
  }
  CloseHandle(out);
  CloseHandle(err);
  CloseHandle(in);
  if (inputWriter != INVALID_HANDLE_VALUE) {
    if (started) {
      feedPipe(inputWriter, options);
    } else {
      CloseHandle(inputWriter);
    }
  }
  if (!started) return -1;
  DWORD status = 0;
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(status);
}

#else

// Runs in the forked child. Soft and hard limit are set alike, so an unprivileged program cannot
// raise them again, and _exit leaves without flushing stdio buffers copied from the test.
void setLimit(int resource, long value) {
  const rlimit limit = {static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  if (::setrlimit(resource, &limit) != 0) ::_exit(126);
}

// A pseudo-terminal in raw mode: no CR before each LF, bytes as written.
struct Terminal {
  // -1 stands for not opened. There is no destructor, so the descriptors stay open until someone
  // closes them.
  int master = -1;
  int slave = -1;  // held until the child is gone, or the master reads EIO early
  std::string slavePath;
};

bool openTerminal(Terminal& terminal) {
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
  terminal.master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal.master < 0 || ::grantpt(terminal.master) != 0 || ::unlockpt(terminal.master) != 0) {
    return false;
  }
  const char* name = ::ptsname(terminal.master);
  if (name == nullptr) return false;
  // Copied at once, because ptsname returns storage that a later call may overwrite.
  terminal.slavePath = name;
  terminal.slave = ::open(name, O_RDWR | O_NOCTTY);
  if (terminal.slave < 0) return false;
  termios mode;
  if (::tcgetattr(terminal.slave, &mode) != 0) return false;
  ::cfmakeraw(&mode);
  return ::tcsetattr(terminal.slave, TCSANOW, &mode) == 0;
}

// The user and group nobody of Debian and most other systems.
constexpr uid_t kNobody = 65534;

bool enterDirectories(const std::filesystem::path& workDir, const std::vector<std::string>& names) {
  if (::chdir(workDir.c_str()) != 0) return false;
  // One step per name, so a directory can be entered whose full path is longer than a single call
  // accepts.
  for (const std::string& name : names) {
    if (::chdir(name.c_str()) != 0) return false;
  }
  return true;
}

// The child's environment: the test's own, with `additions` ("NAME=value")
// put in place of any of the same names.
std::vector<std::string> childEnvironment(const std::vector<std::string>& additions) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const std::string& addition : additions) {
      const std::size_t equals = addition.find('=');
      // The comparison takes in the '=', so LD_PRELOAD= does not match a longer name that begins
      // the same way. Every addition must contain one: without it the compared length wraps to 0
      // and each variable would count as replaced.
      replaced = replaced || text.compare(0, equals + 1, addition, 0, equals + 1) == 0;
    }
    if (!replaced) environment.push_back(text);
  }
  environment.insert(environment.end(), additions.begin(), additions.end());
  return environment;
}

// The variables that preload the fault library with `faults`; `mark` is
// made when it reaches the child's calls.
std::vector<std::string> faultEnvironment(const HostFaults& faults, const std::string& mark) {
  std::vector<std::string> variables = {std::string("LD_PRELOAD=") + HOST_FAULTS_LIBRARY,
                                        "HOST_FAULTS_MARK=" + mark};
  // AddressSanitizer wants its runtime first among the libraries, which a
  // preloaded one is not; it works all the same.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options the test was started with are kept: a=1 becomes a=1:verify_asan_link_order=0, while an
  // unset or empty variable gives the new option alone, without a leading colon.
  variables.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                      (asan != nullptr && *asan != '\0' ? ":" : "") + "verify_asan_link_order=0");
  // Offsets are optional values because 0 is a valid offset. For the error numbers and the call
  // count below, 0 itself means no fault.
  if (faults.readOffset) {
    variables.push_back("HOST_FAULTS_READ=" + std::to_string(*faults.readOffset) + "," +
                        std::to_string(faults.readOccurrence));
  }
  if (faults.createError != 0) {
    variables.push_back("HOST_FAULTS_CREATE=" + std::to_string(faults.createError));
  }
  if (faults.truncateAt) {
    variables.push_back("HOST_FAULTS_TRUNCATE=" + std::to_string(*faults.truncateAt) + "," +
                        std::to_string(faults.truncateTo));
  }
  if (faults.rewriteAt) {
    variables.push_back("HOST_FAULTS_REWRITE=" + std::to_string(*faults.rewriteAt));
    variables.push_back("HOST_FAULTS_REWRITE_FROM=" + faults.rewriteFrom);
  }
  if (faults.mkdirError != 0) {
    variables.push_back("HOST_FAULTS_MKDIR=" + std::to_string(faults.mkdirError));
  }
  if (faults.openDirectoryCall != 0) {
    variables.push_back("HOST_FAULTS_OPENDIR=" + std::to_string(faults.openDirectoryCall));
  }
  return variables;
}

// A descriptor for a standard output that loses what is written to it.
int lostOutputDescriptor(RunOptions::LostOutput lost) {
  if (lost != RunOptions::LostOutput::kReaderGone &&
      lost != RunOptions::LostOutput::kReaderGoneSignalled) {
    return ::open("/dev/full", O_WRONLY);
  }
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  (void)::close(ends[0]);
  return ends[1];
}

[[noreturn]] void execChild(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& workDir, const std::string& outPath,
                            const std::string& errPath, const RunOptions& options,
                            const Terminal& terminal, int inputPipe,
                            const std::vector<std::string>& environment) {
  const int out = options.terminalOutput ? ::open(terminal.slavePath.c_str(), O_WRONLY | O_NOCTTY)
                  : options.lostOutput != RunOptions::LostOutput::kNone
                      ? lostOutputDescriptor(options.lostOutput)
                      : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int in = inputPipe >= 0              ? inputPipe
                 : options.standardInputFile ? ::open(options.standardInputFile->c_str(), O_RDONLY)
                                             : ::open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
      ::dup2(in, 0) < 0 || !enterDirectories(workDir, options.descend)) {
    ::_exit(126);
  }
  // Nothing of the test's own stays open in the child: descriptor limits
  // then count from the three streams.
  for (int fd = 3; fd < 1024; ++fd) (void)::close(fd);
  if (options.lostOutput == RunOptions::LostOutput::kClosed) (void)::close(1);
  // Whatever the test was started with (the runner itself ignores
  // SIGPIPE), the child meets the signals as a program started from a
  // shell does, unless asked otherwise; ignored signals stay ignored across
  // exec.
  ::signal(SIGPIPE, options.lostOutput == RunOptions::LostOutput::kReaderGone ? SIG_IGN : SIG_DFL);
  ::signal(SIGXFSZ, SIG_DFL);
  if (options.fileSizeLimit) setLimit(RLIMIT_FSIZE, *options.fileSizeLimit);
  if (options.openFileLimit) setLimit(RLIMIT_NOFILE, *options.openFileLimit);
  if (options.unprivileged && ::geteuid() == 0 &&
      (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
    ::_exit(kStatusNotUnprivileged);
  }
  static const char* const kLauncher[] = {QUILLONFILE_LAUNCHER_ARGS nullptr};
  std::vector<char*> argv;
  for (const char* const* arg = kLauncher; *arg != nullptr && !options.hostProgram; ++arg) {
    argv.push_back(const_cast<char*>(*arg));
  }
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& variable : environment)
    envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(kStatusNotStarted);
}

// Everything the child left on the terminal; the tests' runs write far
// less than a terminal buffers.
std::string drainTerminal(const Terminal& terminal) {
  (void)::fcntl(terminal.master, F_SETFL, ::fcntl(terminal.master, F_GETFL) | O_NONBLOCK);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    // The master is non-blocking, so an empty buffer gives an error, which is taken as the end.
    // Calling this before the child has ended could therefore cut its output short.
    const ssize_t got = ::read(terminal.master, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

bool writeAll(int fd, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = ::write(fd, bytes + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;  // the child stopped reading
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool writeAll(int fd, const std::string& bytes) {
  return writeAll(fd, bytes.data(), bytes.size());
}

// Opens the FIFO for writing once the child has opened it for reading, or
// gives up after about ten seconds rather than wait for ever.
void feedFifo(const std::filesystem::path& fifo, const std::string& bytes) {
  for (int tries = 0; tries < 1000; ++tries) {
    // Without a reader, a non-blocking open for writing fails at once, where a blocking one would
    // hang if the child never opened the FIFO.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // Blocking mode is restored before writing: writeAll treats a full pipe in non-blocking mode
    // as a failure and would drop the rest.
    if (fd >= 0) {
      (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      (void)writeAll(fd, bytes);
      (void)::close(fd);
      return;
    }
    ::usleep(10000);
  }
}

int statusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // The convention of shells: a child killed by signal 11 gives 139, which keeps it apart from
  // ordinary small exit codes.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int runChild(const std::string& program, const std::vector<std::string>& args,
             const std::filesystem::path& workDir, const std::string& outPath,
             const std::string& errPath, const RunOptions& options, const std::string& faultMark,
             std::string* terminalBytes) {
  std::vector<std::string> additions =
      options.faults ? faultEnvironment(*options.faults, faultMark) : std::vector<std::string>{};
  additions.insert(additions.end(), options.environment.begin(), options.environment.end());
  const std::vector<std::string> environment = childEnvironment(additions);
  Terminal terminal;
  if (options.terminalOutput && !openTerminal(terminal)) return -1;
  int input[2] = {-1, -1};
  if (options.standardInput && ::pipe(input) != 0) return -1;
#ifdef F_SETPIPE_SZ
  // Gigabytes of zeros pass in fewer turns through a larger pipe, where the
  // host makes one.
  if (options.standardInputZeros > 0) (void)::fcntl(input[1], F_SETPIPE_SZ, 1 << 20);
#endif
  // A child that stops reading early must not kill the test.
  ::signal(SIGPIPE, SIG_IGN);
  const pid_t child = ::fork();
  if (child == 0) {
    execChild(program, args, workDir, outPath, errPath, options, terminal, input[0], environment);
  }
  if (options.standardInput) {
    (void)::close(input[0]);
    if (child > 0) {
      const int fd = input[1];
      (void)feedStandardInput(
          options, [fd](const char* bytes, std::size_t size) { return writeAll(fd, bytes, size); });
    }
    (void)::close(input[1]);
  }
  if (options.fifo && child > 0) feedFifo(*options.fifo, options.fifoBytes);
  int status = 0;
  const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
  if (options.terminalOutput) {
    *terminalBytes = drainTerminal(terminal);
    (void)::close(terminal.slave);
    (void)::close(terminal.master);
  }
  return waited ? statusOf(status) : -1;
}

#endif

}  // namespace

bool fileSizeLimitSupported() {
  return processOptionsSupported();
}

bool terminalAvailable() {
#ifdef _WIN32
  return false;
#else
  Terminal terminal;
  const bool opened = openTerminal(terminal);
  // openTerminal can fail with the master already open, so whatever was opened is closed, whatever
  // the result.
  for (int fd : {terminal.slave, terminal.master}) {
    if (fd >= 0) (void)::close(fd);
  }
  return opened;
#endif
}

// GoogleTest finds this by its name and prints outcomes with it. Files are shown by size alone, to
// keep a failure message readable.
void PrintTo(const Outcome& outcome, std::ostream* os) {
  *os << "status " << outcome.status << ", out " << ::testing::PrintToString(outcome.out)
      << ", err " << ::testing::PrintToString(outcome.err) << ", " << outcome.tree.size()
      << " entries:";
  for (const auto& [name, content] : outcome.tree) {
    *os << " " << ::testing::PrintToString(name) << " (" << content.size() << " bytes)";
  }
}

::testing::AssertionResult sameOutcome(const char* actualExpression, const char* expectedExpression,
                                       const Outcome& actual, const Outcome& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "Expected the same run in " << actualExpression << " and " << expectedExpression
          << "\n";
  if (actual.status != expected.status) {
    failure << "status: " << actual.status << " and " << expected.status << "\n";
  }
  const auto stream = [&](const char* name, const std::string& mine, const std::string& theirs) {
    if (mine != theirs)
      failure << name << ": " << bytesDifference("actual", mine, "expected", theirs);
  };
  stream("standard output", actual.out, expected.out);
  stream("standard error", actual.err, expected.err);
  if (actual.tree != expected.tree) {
    failure << "tree: " << treeDifference("actual", actual.tree, "expected", expected.tree);
  }
  return failure;
}

std::string hostFaultsUnavailable() {
  if (std::string(HOST_FAULTS_LIBRARY).empty()) {
    return "no fault library to preload: a Windows, emulated or static build";
  }
  return "";
}

bool processOptionsSupported() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir, const RunOptions& options) {
  TempDir streams;
  const std::string outPath = (streams.path() / "stdout").string();
  const std::string errPath = (streams.path() / "stderr").string();
  RunResult result;
#ifdef _WIN32
  result.status = runChild(program, args, workDir, outPath, errPath, options);
#else
  std::string terminalBytes;
  const std::string faultMark = (streams.path() / "faults-reached").string();
  result.status =
      runChild(program, args, workDir, outPath, errPath, options, faultMark, &terminalBytes);
  result.faultsReached = std::filesystem::exists(faultMark);
  if (options.terminalOutput) {
    result.out = terminalBytes;
    result.err = readFile(errPath);
    return result;
  }
#endif
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

Outcome extractImage(const std::string& program, const std::vector<unsigned char>& image,
                     const std::vector<std::string>& options) {
  // The image lies outside the working directory, so the tree read afterwards does not include the
  // input.
  TempDir images;
  TempDir work;
  std::vector<std::string> args = {writeImage(images.path(), "in.d88", image)};
  // The image path stays the first argument, with the options behind it.
  args.insert(args.end(), options.begin(), options.end());
  const RunResult result = runProgram(program, args, work.path());
  return {result.status, result.out, result.err, readTree(work.path())};
}

}  // namespace testsupport
