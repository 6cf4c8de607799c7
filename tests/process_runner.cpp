#include "process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace testsupport {

namespace {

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

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir, const RunOptions& options) {
  TempDir streams;
  const std::string outPath = (streams.path() / "stdout").string();
  const std::string errPath = (streams.path() / "stderr").string();
  RunResult result;
  const pid_t child = ::fork();
  if (child == 0) execChild(program, args, workDir, outPath, errPath, options);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return result;
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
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
