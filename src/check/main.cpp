// quillonfile-check: tells, file by file, what a run of quillonfile on an
// image will write, without writing anything.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "check/check_report.h"
#include "check/console.h"
#include "common/command_line.h"
#include "common/host_file.h"
#include "image/disk_image.h"
#include "report/check_json.h"
#include "report/check_table.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFindings = 1;
constexpr int kExitTrouble = 2;

const char kProgram[] = "quillonfile-check";
const char kUsage[] =
    "Usage: quillonfile-check [--json] [-d] [--windows] image\n"
    "       quillonfile-check -h | --help | --version\n";
const char kAbout[] =
    "\n"
    "Tells, file by file, what `quillonfile image` will write, reading the image\n"
    "exactly as it does and writing nothing. The image is D88 (or D77), IMD or a\n"
    "raw sector image of 409,600 bytes, told from its bytes; the report names\n"
    "which. An image of - is the standard input, read to its end; the report\n"
    "names it -.\n"
    "\n"
    "  --json      one JSON document instead of the table\n"
    "  -d          describe `quillonfile image -d` (every disk into one directory)\n"
    "  --windows   describe the run of the Windows build, from any host: the names\n"
    "              it passes over, and the files a name equal but for case replaces\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Options and the image go in any order; after --, the image is taken as a\n"
    "name even when it starts with -.\n"
    "\n"
    "Exit status: 0 when every file will be written whole and as the disk holds\n"
    "it, and nothing else was found; 1 when there is any finding, a suspect file\n"
    "(one the dump recorded trouble with, or read from bytes after the last\n"
    "disk) among them; 2 for a usage error, an image that cannot be opened, an\n"
    "image that cannot be read, or a standard output that cannot take the\n"
    "report.\n";

enum OptionId { kJsonOption, kFlatOption, kWindowsOption };

const std::vector<commandline::Option>& checkOptions() {
  static const std::vector<commandline::Option> options = {
      {kJsonOption, 0, "json", nullptr},
      {kFlatOption, 'd', nullptr, nullptr},
      {kWindowsOption, 0, "windows", nullptr},
  };
  return options;
}

struct Arguments {
  bool json = false;
  bool flat = false;
  bool windows = false;  // judge names as the Windows build does
  commandline::Request request = commandline::Request::kRun;
  const char* image = nullptr;
};

int usageError(const std::string& what) {
  return commandline::usageError(kProgram, kUsage, what);
}

// Fills `arguments`; returns 0, or the exit status of a usage error it has
// reported.
int parseArguments(int argc, char* argv[], Arguments& arguments) {
  commandline::CommandLine line;
  if (const std::string problem = commandline::readCommandLine(argc, argv, checkOptions(), line);
      !problem.empty()) {
    return usageError(problem);
  }
  for (const commandline::GivenOption& given : line.options) {
    arguments.json |= given.id == kJsonOption;
    arguments.flat |= given.id == kFlatOption;
    arguments.windows |= given.id == kWindowsOption;
  }
  arguments.request = line.request;
  if (line.request != commandline::Request::kRun) return 0;
  if (line.operands.size() > 1) {
    return usageError(std::string("one image at a time: '") + line.operands[1] +
                      "' is one too many");
  }
  if (line.operands.empty()) return usageError("no image given");
  arguments.image = line.operands[0];
  return 0;
}

// UTF-8 text to standard output; a Windows console is given it as wide
// characters, so that it shows right whatever its code page. False when it
// could not all be written, with errno telling why.
bool writeOut(const std::string& text) {
  bool written = false;
  if (writeToConsole(text, written)) return written;
  // Anything else gets the UTF-8 bytes through the text stream.
  errno = 0;
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

// The stream can have failed at any write, the last flush succeeding after
// it: its error state tells.
bool flushOut() {
  errno = 0;
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

int failure(const char* doing, const char* path, int error) {
  (void)std::fprintf(stderr, "%s: cannot %s '%s': %s\n", kProgram, doing, path,
                     std::strerror(error != 0 ? error : EIO));
  return kExitTrouble;
}

// Has `write` write to standard output piece by piece, so that a long
// report is never held whole, then ends with `status`, or with
// kExitTrouble when standard output did not take all of it. After the first
// piece that fails, nothing more is written.
int writeAndEnd(const std::function<void(const report::Sink&)>& write, int status) {
  bool written = true;
  int error = 0;
  write([&written, &error](const std::string& piece) {
    if (written && !writeOut(piece)) {
      written = false;
      error = errno;
    }
  });
  if (!written || !flushOut()) return failure("write", "standard output", written ? errno : error);
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  ignoreFileSizeSignal();
  ignoreBrokenPipeSignal();
  Arguments arguments;
  if (const int status = parseArguments(argc, argv, arguments); status != 0) return status;
  if (arguments.request == commandline::Request::kHelp) {
    return writeAndEnd([](const report::Sink& out) { out(std::string(kUsage) + kAbout); }, kExitOk);
  }
  if (arguments.request == commandline::Request::kVersion) {
    return writeAndEnd(
        [](const report::Sink& out) {
          out(std::string(kProgram) + " " + QUILLONFILE_VERSION + "\n");
        },
        kExitOk);
  }

  DiskImage image;
  errno = 0;
  const bool opened = commandline::isStandardInput(arguments.image) ? image.openStandardInput()
                                                                    : image.open(arguments.image);
  if (!opened) return failure("open", arguments.image, errno);
  check::CheckOptions options;
  options.makeSubdirs = !arguments.flat;
  if (arguments.windows) options.rules = PathRules::kWindows;
  const check::ImageReport report = check::checkImage(image, pathAsGiven(arguments.image), options);
  if (image.readFailed()) return failure("read", arguments.image, EIO);
  return writeAndEnd(
      [&](const report::Sink& out) {
        if (arguments.json) {
          report::writeJson(report, out);
        } else {
          report::writeText(report, out);
        }
      },
      report.ok ? kExitOk : kExitFindings);
}
