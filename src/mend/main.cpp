// quillonfile-mend: writes a new D88 image that quillonfile reads in full,
// from one dump or from several dumps of the same disks, and tells what it
// took from where.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/command_line.h"
#include "common/host_file.h"
#include "image/disk_image.h"
#include "mend/buffered_out.h"
#include "mend/mend.h"
#include "mend/out_file.h"
#include "mend/outcome.h"
#include "report/mend_json.h"
#include "report/mend_text.h"

namespace {

// Status 1 has no constant here: it comes from the report, whose status run() returns once OUT is
// in place.
constexpr int kExitOk = 0;
constexpr int kExitTrouble = 2;

const char kProgram[] = "quillonfile-mend";
const char kUsage[] =
    "Usage: quillonfile-mend [--json] [--force] [--no-rebuild] -o OUT IMAGE...\n"
    "       quillonfile-mend -h | --help | --version\n";
const char kAbout[] =
    "\n"
    "Writes OUT, a D88 image that quillonfile reads in full: each disk of IMAGE\n"
    "again with its tracks in order and true sector counts. An IMAGE may be D88\n"
    "(or D77), IMD or a raw sector image of 409,600 bytes, told from its bytes,\n"
    "and the dumps any mix of them; an IMD sector's deleted mark and data error\n"
    "become D88's (bytes 7 and 8), one it could not read no sector. Given\n"
    "several dumps of the same disks (at most 16), takes each sector from the\n"
    "copy most clean copies agree with, and tells what no dump holds cleanly: a\n"
    "sector with no clean copy and three or more read with a data CRC error is\n"
    "rebuilt, each bit the value most of them hold, and keeps the error status.\n"
    "An IMAGE of - is the standard input, read to its end, once at most; the\n"
    "report names it -.\n"
    "\n"
    "  -o OUT, --output=OUT\n"
    "              the image to write (also -oOUT, --output OUT); never one of the\n"
    "              inputs, nor -\n"
    "  --force     replace OUT if it exists (a link is replaced, not written\n"
    "              through)\n"
    "  --json      one JSON document instead of the text\n"
    "  --no-rebuild\n"
    "              rebuild no sector: where no copy is clean, take the full copy\n"
    "              with an error that most such copies agree with\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Options and images go in any order; after --, each is taken as a name even\n"
    "when it starts with -.\n"
    "\n"
    "Exit status: 0 when every sector the volume format reads is in OUT full,\n"
    "clean and without conflict; 1 when OUT was written and some of them are\n"
    "missing, short, taken from errors, rebuilt or in conflict; 2 when OUT was\n"
    "not written (a usage error, an input that cannot be read, changes while it\n"
    "is read or holds no disk with any record, OUT refused) or standard output\n"
    "did not take the report.\n";

enum OptionId { kJsonOption, kForceOption, kNoRebuildOption, kOutOption };

const std::vector<commandline::Option>& mendOptions() {
  static const std::vector<commandline::Option> options = {
      {kJsonOption, 0, "json", nullptr},
      {kForceOption, 0, "force", nullptr},
      {kNoRebuildOption, 0, "no-rebuild", nullptr},
      {kOutOption, 'o', "output", "the image to write"},
  };
  return options;
}

struct Arguments {
  bool json = false;
  bool force = false;
  mend::MendOptions mend;
  commandline::Request request = commandline::Request::kRun;
  const char* out = nullptr;
  std::vector<const char*> inputs;
};

int usageError(const std::string& what) {
  return commandline::usageError(kProgram, kUsage, what);
}

int failure(const std::string& what) {
  (void)std::fprintf(stderr, "%s: %s\n", kProgram, what.c_str());
  return kExitTrouble;
}

// `error` is an errno value. A 0, when the failed call left no reason, is told as EIO, since the
// text for 0 would speak of no error.
int cannot(const char* doing, const char* path, int error) {
  return failure(std::string("cannot ") + doing + " '" + path +
                 "': " + std::strerror(error != 0 ? error : EIO));
}

// Fills `arguments`; returns 0, or the exit status of a usage error it has
// reported.
int parseArguments(int argc, char* argv[], Arguments& arguments) {
  commandline::CommandLine line;
  if (const std::string problem = commandline::readCommandLine(argc, argv, mendOptions(), line);
      !problem.empty()) {
    return usageError(problem);
  }
  arguments.request = line.request;
  if (line.request != commandline::Request::kRun) return 0;
  for (const commandline::GivenOption& given : line.options) {
    arguments.json |= given.id == kJsonOption;
    arguments.force |= given.id == kForceOption;
    if (given.id == kNoRebuildOption) arguments.mend.rebuild = false;
    if (given.id != kOutOption) continue;
    if (arguments.out != nullptr) return usageError("one '-o' at a time");
    arguments.out = given.value;
  }
  arguments.inputs = line.operands;
  if (arguments.out == nullptr) return usageError("no '-o OUT' given");
  if (commandline::isStandardInput(arguments.out) || arguments.out[0] == '\0') {
    return usageError("OUT must be a file: the image is written beside it first");
  }
  if (arguments.inputs.empty()) return usageError("no image given");
  if (arguments.inputs.size() > static_cast<std::size_t>(mend::kMaxInputs)) {
    return usageError("at most " + std::to_string(mend::kMaxInputs) + " images");
  }
  return 0;
}

// Has `write` write to standard output piece by piece, so that a long
// report is never held whole, then ends with `status`, or with
// kExitTrouble when standard output did not take all of it. After the
// first piece that fails, nothing more is written.
int writeAndEnd(const std::function<void(const report::Sink&)>& write, int status) {
  bool written = true;
  int error = 0;
  write([&written, &error](const std::string& piece) {
    if (!written) return;
    errno = 0;
    if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) {
      written = false;
      error = errno;
    }
  });
  if (written) {
    errno = 0;
    written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    error = errno;
  }
  if (!written) return cannot("write", "standard output", error);
  return status;
}

int writeAndEnd(const std::string& text, int status) {
  return writeAndEnd([&text](const report::Sink& out) { out(text); }, status);
}

// The temporary file's calls for OUT's buffer, keeping the host's reason
// for a failure.
mend::OutFileCalls tempFileCalls(mend::TempFile& temp, int& error) {
  mend::OutFileCalls calls;
  // The calls hold references, so `temp` and `error` must outlive the buffer that uses them.
  // writeMended() reads `error` after a failure.
  calls.append = [&temp, &error](const unsigned char* bytes, std::size_t size) {
    return mend::writeTemp(temp, bytes, size, error);
  };
  calls.patch = [&temp, &error](std::int64_t at, const unsigned char* bytes, std::size_t size) {
    return mend::patchTemp(temp, at, bytes, size, error);
  };
  calls.truncate = [&temp, &error](std::int64_t size) {
    return mend::truncateTemp(temp, size, error);
  };
  return calls;
}

// Why OUT is refused before anything is read into it; empty when it is not.
std::string refusalOf(const Arguments& arguments, const std::vector<FileIdentity>& inputs) {
  const mend::PathFacts out = mend::describePath(arguments.out);
  if (!out.exists) return "";
  // Comes before the test of --force, which cannot lift this refusal. Both the path's own entry
  // and its target are compared, so a link to an input is refused too. The message numbers inputs
  // from 0.
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    if (isSameFile(out.entry, inputs[k]) || isSameFile(out.target, inputs[k])) {
      return std::string("'") + arguments.out + "' is input " + std::to_string(k) + " ('" +
             arguments.inputs[k] + "'): an input is never written over";
    }
  }
  if (out.directory) return std::string("'") + arguments.out + "' is a directory";
  if (!arguments.force) {
    return std::string("'") + arguments.out + "' exists (--force replaces it)";
  }
  return "";
}

struct Inputs {
  std::vector<std::unique_ptr<DiskImage>> images;
  std::vector<mend::FileStamp> stamps;
  std::vector<FileIdentity> identities;
};

int openInputs(const Arguments& arguments, Inputs& inputs) {
  for (const char* path : arguments.inputs) {
    // The standard input is read to its end at open: its copy cannot
    // change.
    const bool standardInput = commandline::isStandardInput(path);
    inputs.stamps.push_back(standardInput ? mend::FileStamp{} : mend::stampPath(path));
    inputs.images.push_back(std::make_unique<DiskImage>());
    DiskImage& image = *inputs.images.back();
    errno = 0;
    if (!(standardInput ? image.openStandardInput() : image.open(path))) {
      return cannot("open", path, errno);
    }
    if (image.readFailed()) return cannot("read", path, EIO);
    if (image.holdsNothing()) {
      return failure(std::string("cannot read '") + path + "': " + mend::kHoldsNothing);
    }
    inputs.identities.push_back(image.imageIdentity());
  }
  return 0;
}

// Whether any input changed since it was opened: a mend of bytes that were
// never all there at once is no copy of anything.
int changedInput(const Arguments& arguments, const Inputs& inputs) {
  for (std::size_t k = 0; k < arguments.inputs.size(); ++k) {
    if (inputs.images[k]->readFailed()) return static_cast<int>(k);
    // An input whose stamp could not be taken has nothing to be compared with and is passed over.
    // A failed read, tested above, still counts against it.
    if (!inputs.stamps[k].known) continue;
    if (!mend::sameStamp(inputs.stamps[k], mend::stampPath(arguments.inputs[k]))) {
      return static_cast<int>(k);
    }
  }
  return -1;
}

int mendFailure(mend::MendResult result, const Arguments& arguments, int failedInput,
                int writeError) {
  switch (result) {
    case mend::MendResult::kReadError:
      return cannot(
          "read",
          failedInput >= 0 ? arguments.inputs[static_cast<std::size_t>(failedInput)] : "an input",
          EIO);
    case mend::MendResult::kNoRecords:
    case mend::MendResult::kTooLarge: {
      const std::vector<std::string> inputs(arguments.inputs.begin(), arguments.inputs.end());
      return failure(mend::failureText(result, inputs, arguments.out, failedInput));
    }
    case mend::MendResult::kWriteError:
    case mend::MendResult::kWritten:
      break;
  }
  return cannot("write", arguments.out, writeError);
}

// Mends the inputs into the temporary file and flushes it to the disk;
// 0, or the status of a failure it has told. The file stays either way.
int writeMended(const Arguments& arguments, Inputs& inputs, mend::TempFile& temp,
                mend::MendReport& report) {
  std::vector<DiskImage*> images;
  for (const auto& image : inputs.images) images.push_back(image.get());
  int writeError = 0;
  mend::BufferedOut writer(tempFileCalls(temp, writeError));
  int failedInput = -1;
  const mend::MendResult result =
      mend::mendImages(images, writer.sink(), report, failedInput, arguments.mend);
  if (result != mend::MendResult::kWritten || !writer.flush() ||
      !mend::cutToWritten(temp, writeError)) {
    return mendFailure(
        result == mend::MendResult::kWritten ? mend::MendResult::kWriteError : result, arguments,
        failedInput, writeError);
  }
  return 0;
}

// Reads the written file as the checker does, for the report's end.
int judgeMended(const std::string& path, mend::MendReport& report) {
  DiskImage written;
  errno = 0;
  if (!written.open(path.c_str())) return cannot("read", path.c_str(), errno);
  mend::judgeOutput(written, report.output, report);
  return 0;
}

// Flushes the written file to the disk and reads it back for the report,
// side by side: the flush waits on the device, the read-back only on what
// the host has cached. Then makes sure that no input changed while it was
// read. 0, or the status of a failure it has told.
int finishAndJudge(const Arguments& arguments, const Inputs& inputs, mend::TempFile& temp,
                   mend::MendReport& report) {
  // Copied before the thread starts, so that this side does not read `temp` while finishTemp()
  // works on it.
  const std::string path = temp.path;
  int error = 0;
  bool finished = false;
  std::thread flush([&temp, &error, &finished] { finished = mend::finishTemp(temp, error); });
  const int judged = judgeMended(path, report);
  // Joined before any return: destroying a thread that is still joinable ends the program, and
  // `finished` and `error` may be read only once the thread is done.
  flush.join();
  if (!finished) return cannot("write", arguments.out, error);
  if (judged != 0) return judged;
  if (const int changed = changedInput(arguments, inputs); changed >= 0) {
    return failure(std::string("'") + arguments.inputs[static_cast<std::size_t>(changed)] +
                   "' changed while it was read: nothing written");
  }
  return 0;
}

// Renames the finished file into place; 0, or the status of a refusal or
// failure it has told.
int placeMended(const Arguments& arguments, mend::TempFile& temp) {
  int error = 0;
  // OUT may have appeared since refusalOf() looked, so the answer that it exists can still come
  // here, after all the work.
  switch (mend::placeTemp(temp, arguments.out, arguments.force, error)) {
    case mend::PlaceResult::kPlaced:
      return 0;
    case mend::PlaceResult::kExists:
      return failure(std::string("refused: '") + arguments.out + "' exists (--force replaces it)");
    case mend::PlaceResult::kFailed:
      break;
  }
  return cannot("write", arguments.out, error);
}

int run(const Arguments& arguments) {
  Inputs inputs;
  if (const int status = openInputs(arguments, inputs); status != 0) return status;
  if (const std::string refusal = refusalOf(arguments, inputs.identities); !refusal.empty()) {
    return failure("refused: " + refusal);
  }
  mend::TempFile temp;
  int error = 0;
  if (!mend::createTempBeside(arguments.out, temp, error)) {
    return cannot("write", arguments.out, error);
  }
  // OUT is about as large as its largest input.
  std::int64_t largest = 0;
  for (const auto& image : inputs.images) largest = std::max(largest, image->imageSize());
  mend::reserveTemp(temp, largest);
  mend::MendReport report;
  report.output = pathAsGiven(arguments.out);
  int status = writeMended(arguments, inputs, temp, report);
  if (status == 0) {
    for (std::size_t k = 0; k < arguments.inputs.size(); ++k) {
      report.inputs[k].path = pathAsGiven(arguments.inputs[k]);
    }
    status = finishAndJudge(arguments, inputs, temp, report);
  }
  if (status == 0) status = placeMended(arguments, temp);
  if (status != 0) {
    mend::removeTemp(temp);
    return status;
  }
  return writeAndEnd(
      [&](const report::Sink& out) {
        if (arguments.json) {
          report::writeJson(report, out);
        } else {
          report::writeText(report, out);
        }
      },
      report.status);
}

}  // namespace

int main(int argc, char* argv[]) {
  (void)holdStandardStreams();
  ignoreFileSizeSignal();
  ignoreBrokenPipeSignal();
  Arguments arguments;
  if (const int status = parseArguments(argc, argv, arguments); status != 0) return status;
  if (arguments.request == commandline::Request::kHelp) {
    return writeAndEnd(std::string(kUsage) + kAbout, kExitOk);
  }
  if (arguments.request == commandline::Request::kVersion) {
    return writeAndEnd(std::string(kProgram) + " " + QUILLONFILE_VERSION + "\n", kExitOk);
  }
  return run(arguments);
}
