#include "process_runner.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "test_support.h"

namespace testsupport {

namespace {

#ifdef _WIN32

// One argument of a command line as the C runtime splits it again.
std::string quoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

HANDLE inheritableFile(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int runChild(const std::string& program, const std::vector<std::string>& args,
             const std::filesystem::path& workDir, const std::string& outPath,
             const std::string& errPath) {
  std::string commandLine = quoteArgument(program);
  for (const std::string& arg : args) commandLine += " " + quoteArgument(arg);
  std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back('\0');
  HANDLE out = inheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = inheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE in = inheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  const std::string dir = workDir.string();
  const BOOL started = CreateProcessA(program.c_str(), mutableLine.data(), nullptr, nullptr, TRUE,
                                      0, nullptr, dir.c_str(), &startup, &process);
  CloseHandle(out);
  CloseHandle(err);
  CloseHandle(in);
  if (!started) return -1;
  DWORD status = 0;
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(status);
}

#else

[[noreturn]] void execChild(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& workDir, const std::string& outPath,
                            const std::string& errPath, const RunOptions& options) {
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int in = ::open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
      ::dup2(in, 0) < 0 || ::chdir(workDir.c_str()) != 0) {
    ::_exit(126);
  }
  if (options.fileSizeLimit) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {static_cast<rlim_t>(*options.fileSizeLimit),
                          static_cast<rlim_t>(*options.fileSizeLimit)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

int runChild(const std::string& program, const std::vector<std::string>& args,
             const std::filesystem::path& workDir, const std::string& outPath,
             const std::string& errPath, const RunOptions& options) {
  const pid_t child = ::fork();
  if (child == 0) execChild(program, args, workDir, outPath, errPath, options);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

#endif

}  // namespace

bool fileSizeLimitSupported() {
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
  (void)options;
  result.status = runChild(program, args, workDir, outPath, errPath);
#else
  result.status = runChild(program, args, workDir, outPath, errPath, options);
#endif
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

Outcome extractImage(const std::string& program, const std::vector<unsigned char>& image,
                     const std::vector<std::string>& options) {
  TempDir images;
  TempDir work;
  std::vector<std::string> args = {writeImage(images.path(), "in.d88", image)};
  args.insert(args.end(), options.begin(), options.end());
  const RunResult result = runProgram(program, args, work.path());
  return {result.status, result.out, result.err, readTree(work.path())};
}

}  // namespace testsupport
