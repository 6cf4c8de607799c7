// quillonfile-check: tells, file by file, what a run of quillonfile on an
// image will write, without writing anything.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "check/check_report.h"
#include "check/console.h"
#include "check/render.h"
#include "common/host_file.h"
#include "d88/d88_image.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFindings = 1;
constexpr int kExitTrouble = 2;

const char kProgram[] = "quillonfile-check";
const char kHelp[] =
    "Usage: quillonfile-check [--json] [-d] [--windows] image\n"
    "       quillonfile-check --help | --version\n"
    "\n"
    "Tells, file by file, what `quillonfile image` will write, reading the image\n"
    "exactly as it does and writing nothing.\n"
    "\n"
    "  --json     one JSON document instead of the table\n"
    "  -d         describe `quillonfile image -d` (every disk into one directory)\n"
    "  --windows  describe the run of the Windows build, from any host: the names\n"
    "             it passes over, and the files a name equal but for case replaces\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when every file will be written whole and as the disk holds\n"
    "it, and nothing else was found; 1 when there is any finding, a suspect file\n"
    "(one the dump recorded trouble with, or read from bytes after the last\n"
    "disk) among them; 2 for a usage error, an image that cannot be opened, an\n"
    "image that cannot be read, or a standard output that cannot take the\n"
    "report.\n";

struct Arguments {
  bool json = false;
  bool flat = false;
  bool windows = false;  // judge names as the Windows build does
  bool help = false;
  bool version = false;
  const char* image = nullptr;
};

int usageError(const std::string& what) {
  (void)std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                     what.c_str(), kProgram);
  return kExitTrouble;
}

// Fills `arguments`; returns 0, or the exit status of a usage error it has
// reported.
int parseArguments(int argc, char* argv[], Arguments& arguments) {
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!optionsEnd && arg[0] == '-' && arg[1] != '\0') {
      if (std::strcmp(arg, "--") == 0) {
        optionsEnd = true;
      } else if (std::strcmp(arg, "--json") == 0) {
        arguments.json = true;
      } else if (std::strcmp(arg, "-d") == 0) {
        arguments.flat = true;
      } else if (std::strcmp(arg, "--windows") == 0) {
        arguments.windows = true;
      } else if (std::strcmp(arg, "--help") == 0) {
        arguments.help = true;
      } else if (std::strcmp(arg, "--version") == 0) {
        arguments.version = true;
      } else {
        return usageError(std::string("unknown option '") + arg + "'");
      }
    } else if (arguments.image != nullptr) {
      return usageError(std::string("one image at a time: '") + arg + "' is one too many");
    } else {
      arguments.image = arg;
    }
  }
  if (!arguments.help && !arguments.version && arguments.image == nullptr) {
    return usageError("no image given");
  }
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
int writeAndEnd(const std::function<void(const check::Sink&)>& write, int status) {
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
  if (arguments.help) {
    return writeAndEnd([](const check::Sink& out) { out(kHelp); }, kExitOk);
  }
  if (arguments.version) {
    return writeAndEnd(
        [](const check::Sink& out) {
          out(std::string(kProgram) + " " + QUILLONFILE_VERSION + "\n");
        },
        kExitOk);
  }

  D88Image image;
  errno = 0;
  if (!image.open(arguments.image)) return failure("open", arguments.image, errno);
  check::CheckOptions options;
  options.makeSubdirs = !arguments.flat;
  if (arguments.windows) options.rules = PathRules::kWindows;
  const check::ImageReport report = check::checkImage(image, pathAsGiven(arguments.image), options);
  if (image.readFailed()) return failure("read", arguments.image, EIO);
  return writeAndEnd(
      [&](const check::Sink& out) {
        if (arguments.json) {
          check::writeJson(report, out);
        } else {
          check::writeText(report, out);
        }
      },
      report.ok ? kExitOk : kExitFindings);
}
