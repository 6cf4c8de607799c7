// quillonfile-check: tells, file by file, what a run of quillonfile on an
// image will write, without writing anything.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "check/check_report.h"
#include "check/console.h"
#include "check/written_hashes.h"
#include "common/command_line.h"
#include "common/hashes.h"
#include "common/host_file.h"
#include "image/disk_image.h"
#include "report/check_json.h"
#include "report/check_sums.h"
#include "report/check_table.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFindings = 1;
constexpr int kExitTrouble = 2;

const char kProgram[] = "quillonfile-check";
const char kUsage[] =
    "Usage: quillonfile-check [--json [--hash ALG[,ALG...]]] [-d] [--windows] image\n"
    "       quillonfile-check --sums md5|sha1|sha256 [-d] [--windows] image\n"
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
    "  --hash ALG[,ALG...]\n"
    "              with --json: the hashes of each file the run writes (of the\n"
    "              bytes it writes), of each disk (of its volume data: tracks 1\n"
    "              to 79, the same in any container) and of the image file;\n"
    "              ALG is crc32, md5, sha1 or sha256, or all for the four\n"
    "  --sums md5|sha1|sha256\n"
    "              instead of the table, the sums of the files the run leaves,\n"
    "              as md5sum, sha1sum or sha256sum print them, by the paths the\n"
    "              run writes (with --windows, the names in UTF-8): `sha256sum\n"
    "              -c SUMS` where the run writes checks what it wrote\n"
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
    "report. The same with --sums.\n";

enum OptionId { kJsonOption, kFlatOption, kWindowsOption, kHashOption, kSumsOption };

const char kHashNames[] = "crc32, md5, sha1, sha256 or all";
const char kSumsNames[] = "md5, sha1 or sha256";

const std::vector<commandline::Option>& checkOptions() {
  static const std::vector<commandline::Option> options = {
      {kJsonOption, 0, "json", nullptr},
      {kFlatOption, 'd', nullptr, nullptr},
      {kWindowsOption, 0, "windows", nullptr},
      {kHashOption, 0, "hash", "the hashes to add: crc32, md5, sha1, sha256 or all"},
      {kSumsOption, 0, "sums", "the hash to list: md5, sha1 or sha256"},
  };
  return options;
}

struct Arguments {
  bool json = false;
  bool flat = false;
  bool windows = false;  // judge names as the Windows build does
  hashes::AlgorithmSet hashes;
  // --sums: the one algorithm, or none.
  hashes::AlgorithmSet sums;
  commandline::Request request = commandline::Request::kRun;
  const char* image = nullptr;
};

int usageError(const std::string& what) {
  return commandline::usageError(kProgram, kUsage, what);
}

// The algorithms `list` names, comma-separated, into `chosen`; what is
// wrong with it, or "".
std::string readHashList(const std::string& list, hashes::AlgorithmSet& chosen) {
  for (std::size_t at = 0;;) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    const std::string name = list.substr(at, comma - at);
    hashes::Algorithm algorithm{};
    if (name == "all") {
      chosen.add(hashes::AlgorithmSet::all());
    } else if (hashes::algorithmNamed(name, algorithm)) {
      chosen.add(algorithm);
    } else if (name.empty()) {
      return "a hash's name left out in '--hash " + list + "': " + kHashNames;
    } else {
      return "unknown hash '" + name + "' in '--hash " + list + "': " + kHashNames;
    }
    if (comma == list.size()) return "";
    at = comma + 1;
  }
}

// The one algorithm --sums names; what is wrong with it, or "". CRC-32
// is none of them: no program checks a list of its sums.
std::string readSumsName(const std::string& name, hashes::AlgorithmSet& chosen) {
  hashes::Algorithm algorithm{};
  if (!hashes::algorithmNamed(name, algorithm) || algorithm == hashes::Algorithm::kCrc32) {
    return "unknown hash '" + name + "' for '--sums': " + kSumsNames;
  }
  chosen.add(algorithm);
  return "";
}

// Takes the options with a value; what is wrong with them, or "".
std::string readHashOptions(const commandline::CommandLine& line, Arguments& arguments) {
  for (const commandline::GivenOption& given : line.options) {
    std::string problem;
    if (given.id == kHashOption) {
      problem = readHashList(given.value, arguments.hashes);
    } else if (given.id == kSumsOption) {
      if (!arguments.sums.empty()) return "one '--sums' at a time";
      problem = readSumsName(given.value, arguments.sums);
    }
    if (!problem.empty()) return problem;
  }
  if (!arguments.sums.empty() && (arguments.json || !arguments.hashes.empty())) {
    return "'--sums' lists sums instead of any report: neither '--json' nor '--hash' goes with it";
  }
  if (!arguments.hashes.empty() && !arguments.json) {
    return "'--hash' adds to the JSON: it needs '--json' (a list for sha256sum -c is '--sums')";
  }
  return "";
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
  if (const std::string problem = readHashOptions(line, arguments); !problem.empty()) {
    return usageError(problem);
  }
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

// Tells the first of `algorithms` that cannot be used here; false for none.
bool anyUnavailable(hashes::AlgorithmSet algorithms) {
  for (hashes::Algorithm algorithm : algorithms.list()) {
    const std::string why = hashes::unavailable(algorithm);
    if (why.empty()) continue;
    (void)std::fprintf(stderr, "%s: cannot hash with %s: %s\n", kProgram,
                       hashes::algorithmName(algorithm), why.c_str());
    return true;
  }
  return false;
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

  hashes::AlgorithmSet hashed = arguments.hashes;
  hashed.add(arguments.sums);
  if (anyUnavailable(hashed)) return kExitTrouble;

  DiskImage image;
  errno = 0;
  const bool opened = commandline::isStandardInput(arguments.image) ? image.openStandardInput()
                                                                    : image.open(arguments.image);
  if (!opened) return failure("open", arguments.image, errno);
  check::CheckOptions options;
  options.makeSubdirs = !arguments.flat;
  if (arguments.windows) options.rules = PathRules::kWindows;
  if (!hashed.empty()) check::hashWrittenBytes(hashed, options);
  check::ImageReport report = check::checkImage(image, pathAsGiven(arguments.image), options);
  if (!arguments.hashes.empty()) check::hashImageBytes(image, arguments.hashes, report);
  if (image.readFailed()) return failure("read", arguments.image, EIO);
  return writeAndEnd(
      [&](const report::Sink& out) {
        if (arguments.json) {
          report::writeJson(report, out);
        } else if (!arguments.sums.empty()) {
          report::writeSums(report, arguments.sums.list().front(), options.rules, out);
        } else {
          report::writeText(report, out);
        }
      },
      report.ok ? kExitOk : kExitFindings);
}
