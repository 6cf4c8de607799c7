// The page's way into the layers. The worker writes the image into the
// in-memory file system and calls these; they read it through DiskImage as
// the two programs do, and hand back what the programs would print or
// write. Each call keeps nothing for a later one: it hands back one block,
// made for it, which the worker reads and frees with qf_free (a null
// pointer when not even that could be made):
//   int32 status, uint32 count, then count parts, each a uint32 size and
//   that many bytes
// all little-endian, texts as UTF-8 without a closing 0 byte.

#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/host_fs.h"
#include "app/run.h"
#include "check/check_report.h"
#include "check/written_hashes.h"
#include "common/hashes.h"
#include "common/shift_jis_text.h"
#include "image/disk_image.h"
#include "mend/buffered_out.h"
#include "mend/exit_statuses.h"
#include "mend/mend.h"
#include "mend/outcome.h"
#include "report/check_json.h"
#include "report/check_sums.h"
#include "report/mend_json.h"
#include "report/mend_text.h"
#include "volume/plan.h"
#include "volume/run_messages.h"
#include "volume/volume.h"
#include "web/mend_view.h"
#include "web/page_view.h"
#include "web/zip_name.h"

namespace {

constexpr int kCheckFindings = 1;
constexpr int kCheckTrouble = 2;
constexpr int kRunFailure = 1;

// A qf_extract that could not make its directory ran nothing.
constexpr int kRunNotStarted = -1;

// Stores `value` little-endian at `out`, returning the byte after it.
unsigned char* storeLe32(std::uint32_t value, unsigned char* out) {
  for (int shift = 0; shift < 32; shift += 8) *out++ = static_cast<unsigned char>(value >> shift);
  return out;
}

// The block a call hands back: its status and its parts, in memory of its
// own that the worker frees. Written straight into that memory: a report
// can run to megabytes.
unsigned char* handOver(int status, std::initializer_list<const std::string*> parts) {
  constexpr std::size_t kFieldBytes = 4;
  std::size_t size = 2 * kFieldBytes;
  for (const std::string* part : parts) size += kFieldBytes + part->size();
  auto* block = static_cast<unsigned char*>(std::malloc(size));
  if (block == nullptr) return nullptr;
  unsigned char* at = storeLe32(static_cast<std::uint32_t>(status), block);
  at = storeLe32(static_cast<std::uint32_t>(parts.size()), at);
  for (const std::string* part : parts) {
    at = storeLe32(static_cast<std::uint32_t>(part->size()), at);
    std::memcpy(at, part->data(), part->size());
    at += part->size();
  }
  return block;
}

// The run's two streams go to files of the in-memory file system, read back
// as the bytes the run wrote.
const char kRunOutput[] = "/run-stdout";
const char kRunErrors[] = "/run-stderr";

std::string fileContents(const char* path) {
  std::string contents;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return contents;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) contents.append(buffer, got);
  (void)std::fclose(file);
  return contents;
}

// The volume as the run holds it after loading disks 0 to `disk`, one after
// another, without clearing; false when the image does not open or has no
// such disk.
bool loadThrough(const char* path, int disk, DiskImage& image, Volume& volume) {
  if (!image.open(path) || disk < 0 || disk >= image.diskCount()) return false;
  for (int d = 0; d <= disk; ++d) {
    (void)image.selectDisk(d);
    loadVolume(image, volume);
  }
  return true;
}

// The words of the run's messages in `written`, space-separated: the page
// tells what each means from the view.
std::string messageWordsOf(const std::string& written) {
  std::string words;
  for (const RunMessageText& message : kRunMessages) {
    if (written.find(message.bytes) == std::string::npos) continue;
    if (!words.empty()) words += ' ';
    words += message.word;
  }
  return words;
}

// The disks before `disk` loaded as the run loads them, then `disk`
// extracted as the run extracts it.
bool extractOneDisk(DiskImage& image, int disk, const RunPlace& place, Volume& volume) {
  for (int d = 0; d < disk; ++d) {
    (void)image.selectDisk(d);
    loadVolume(image, volume);
  }
  return extractDisk(image, disk, place, volume);
}

// The run of `quillonfile path [-d]` in the current directory, through the
// driver's own step for each disk, names taken by `rules`; with `onlyDisk`
// at 0 or more, just that disk's step. The exit status the run ends with.
int runHere(const char* path, bool makeSubdirs, int onlyDisk, PathRules rules) {
  DiskImage image;
  if (!image.open(path) || image.holdsNothing()) return kRunFailure;
  // A fresh volume: all zeros, as a run starts.
  const auto volume = std::make_unique<Volume>();
  if (onlyDisk < 0) return extractAllDisks(image, makeSubdirs, *volume, rules);
  if (onlyDisk >= image.diskCount()) return 0;
  const StartDirectory start;
  RunPlace place = describeRunPlace(image, makeSubdirs, start);
  place.rules = rules;
  return extractOneDisk(image, onlyDisk, place, *volume) ? 0 : kRunFailure;
}

// The mended image goes to a file of the in-memory file system, which
// holds it in the module's memory: past this the page refuses it, as it
// refuses an image of more to open.
constexpr std::int64_t kMendedLimit = std::int64_t{256} << 20;

// Room for `bytes` in the file open as `fd`, for what is then written after
// its end: the in-memory file system makes room for a growing file by
// copying it whole, an eighth larger each time, some thirty copies of a
// mended image.
EM_JS(void, reserveFileRoom, (int fd, double bytes),
      { MEMFS.expandFileStorage(FS.getStream(fd).node, bytes); });

// OUT's file on the in-memory file system, up to kMendedLimit.
class MendedFile {
 public:
  // `room`: the bytes the file is expected to take.
  MendedFile(int file, std::int64_t room) : fd(file), expected(room) {}
  mend::OutFileCalls calls() {
    mend::OutFileCalls calls;
    calls.append = [this](const unsigned char* bytes, std::size_t size) {
      if (!fits(end, size) || !writeAt(end, bytes, size)) return false;
      // The file system keeps the first write to an empty file as the
      // file's storage: room is made after it.
      if (end == 0) reserveFileRoom(fd, static_cast<double>(expected));
      end += static_cast<std::int64_t>(size);
      return true;
    };
    calls.patch = [this](std::int64_t at, const unsigned char* bytes, std::size_t size) {
      return at >= 0 && fits(at, size) && writeAt(at, bytes, size);
    };
    calls.truncate = [this](std::int64_t size) {
      if (size < 0 || size > end || ::ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
      end = size;
      return true;
    };
    return calls;
  }
  bool overLimit = false;

 private:
  bool fits(std::int64_t at, std::size_t size) {
    overLimit =
        overLimit || at > kMendedLimit || size > static_cast<std::size_t>(kMendedLimit - at);
    return !overLimit;
  }
  bool writeAt(std::int64_t at, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
      const ssize_t wrote = ::pwrite(fd, bytes, size, static_cast<off_t>(at));
      if (wrote <= 0) return false;
      bytes += wrote;
      size -= static_cast<std::size_t>(wrote);
      at += wrote;
    }
    return true;
  }
  int fd;
  std::int64_t expected;
  std::int64_t end = 0;
};

// `count` strings, each ended by a 0 byte, one after another.
std::vector<std::string> splitStrings(const char* joined, int count) {
  std::vector<std::string> strings;
  for (int i = 0; i < count; ++i) {
    strings.emplace_back(joined);
    joined += strings.back().size() + 1;
  }
  return strings;
}

// Opens every input; the message of the first that does not open, or "".
std::string openInputs(const std::vector<std::string>& paths, const std::vector<std::string>& names,
                       std::vector<std::unique_ptr<DiskImage>>& images) {
  for (std::size_t k = 0; k < paths.size(); ++k) {
    images.push_back(std::make_unique<DiskImage>());
    if (!images.back()->open(paths[k].c_str())) return "cannot open '" + names[k] + "'";
    if (images.back()->readFailed()) return "cannot read '" + names[k] + "'";
    if (images.back()->holdsNothing()) {
      return "cannot read '" + names[k] + "': " + mend::kHoldsNothing;
    }
  }
  return "";
}

// The message of the first input whose reading failed during the mend, or "".
std::string failedRead(const std::vector<std::unique_ptr<DiskImage>>& images,
                       const std::vector<std::string>& names) {
  for (std::size_t k = 0; k < images.size(); ++k) {
    if (images[k]->readFailed()) return "cannot read '" + names[k] + "'";
  }
  return "";
}

// Mends the open inputs into `outPath`; "" or why nothing was written.
std::string mendInto(const std::vector<std::unique_ptr<DiskImage>>& images,
                     const std::vector<std::string>& names, const char* outPath,
                     const std::string& outName, mend::MendReport& report) {
  const int fd = ::open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return "cannot write '" + outName + "'";
  // A mended image is about as large as its largest input.
  std::int64_t largest = 0;
  for (const auto& image : images) largest = std::max(largest, image->imageSize());
  MendedFile file(fd, std::min(largest, kMendedLimit));
  mend::BufferedOut out(file.calls());
  std::vector<DiskImage*> inputs;
  for (const auto& image : images) inputs.push_back(image.get());
  int failedInput = -1;
  // The page's map tells how each input read each sector.
  mend::MendOptions options;
  options.readings = true;
  mend::MendResult result = mend::mendImages(inputs, out.sink(), report, failedInput, options);
  if (result == mend::MendResult::kWritten && !out.flush()) result = mend::MendResult::kWriteError;
  const bool closed = ::close(fd) == 0;
  if (result == mend::MendResult::kWriteError && file.overLimit) {
    return "cannot write '" + outName +
           "': the mended image would pass the 256 MiB this page holds";
  }
  if (result != mend::MendResult::kWritten) {
    return mend::failureText(result, names, outName, failedInput);
  }
  if (!closed) return "cannot write '" + outName + "'";
  return failedRead(images, names);
}

}  // namespace

extern "C" {

// Checks the image as `quillonfile-check --json [-d] [--windows]` does,
// with `hashed` as `--hash all` does too, the report naming it
// `shownName`: the checker's exit status, then the report, what the page
// draws beside it and, with `hashed`, what `quillonfile-check --sums
// sha256 [-d] [--windows]` prints; for an image that cannot be read, the
// checker's message and no view.
EMSCRIPTEN_KEEPALIVE unsigned char* qf_check(const char* path, const char* shownName, int flat,
                                             int windows, int hashed) {
  DiskImage image;
  if (!image.open(path)) {
    const std::string message = std::string("cannot open '") + shownName + "'";
    return handOver(kCheckTrouble, {&message});
  }
  check::CheckOptions options;
  options.makeSubdirs = flat == 0;
  if (windows != 0) options.rules = PathRules::kWindows;
  const hashes::AlgorithmSet algorithms =
      hashed != 0 ? hashes::AlgorithmSet::all() : hashes::AlgorithmSet{};
  if (!algorithms.empty()) check::hashWrittenBytes(algorithms, options);
  check::ImageReport checked = check::checkImage(image, shownName, options);
  if (!algorithms.empty()) check::hashImageBytes(image, algorithms, checked);
  if (image.readFailed()) {
    const std::string message = std::string("cannot read '") + shownName + "'";
    return handOver(kCheckTrouble, {&message});
  }
  const std::string report = report::renderJson(checked);
  const std::string view = web::pageViewJson(checked);
  const std::string sums =
      algorithms.empty() ? ""
                         : report::renderSums(checked, hashes::Algorithm::kSha256, options.rules);
  return handOver(checked.ok ? 0 : kCheckFindings, {&report, &view, &sums});
}

// Runs `quillonfile path [-d]` in `outDir`, an empty directory it makes,
// or with `disk` at 0 or more only that disk's part of the run; with
// `windows`, passing over the names the Windows build passes over. The
// exit status, then what the run writes to standard error, then its
// messages' words. When `outDir` cannot be made the run does not start:
// kRunNotStarted and why.
EMSCRIPTEN_KEEPALIVE unsigned char* qf_extract(const char* path, const char* outDir, int flat,
                                               int disk, int windows) {
  if (::mkdir(outDir, 0777) != 0 || ::chdir(outDir) != 0) {
    const std::string why = std::string("cannot make the run's directory ") + outDir;
    return handOver(kRunNotStarted, {&why});
  }
  (void)std::freopen(kRunOutput, "wb", stdout);
  (void)std::freopen(kRunErrors, "wb", stderr);
  const int status =
      runHere(path, flat == 0, disk, windows != 0 ? PathRules::kWindows : kHostPathRules);
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  (void)::chdir("/");
  const std::string written = fileContents(kRunErrors);
  const std::string messages = shiftJisToUtf8(written);
  const std::string words = messageWordsOf(written);
  return handOver(status, {&messages, &words});
}

// The bytes of directory entry `entry`'s chain on `disk`, up to where it
// ends or breaks, from the volume as the run loads it: what the run writes
// for it, or for an entry it stops before, what it would have. Status 1 and
// no bytes when there is no such disk or entry.
EMSCRIPTEN_KEEPALIVE unsigned char* qf_chain_bytes(const char* path, int disk, int entry) {
  std::string bytes;
  DiskImage image;
  // A fresh volume: all zeros, as a run starts.
  const auto volume = std::make_unique<Volume>();
  if (!loadThrough(path, disk, image, *volume)) return handOver(1, {&bytes});
  static DiskPlan plan;
  planDisk(*volume, kHostPathRules, true, plan);
  if (entry < 0 || entry >= plan.count) return handOver(1, {&bytes});
  const Chain& chain = plan.entries[entry].chain;
  bytes.resize(static_cast<std::size_t>(chain.length) * vol::kClusterSize);
  (void)copyChainBytes(*volume, chain, reinterpret_cast<unsigned char*>(&bytes[0]));
  return handOver(0, {&bytes});
}

// Shift_JIS bytes as UTF-8, decoded as the checker decodes names.
EMSCRIPTEN_KEEPALIVE unsigned char* qf_text(const unsigned char* data, int size) {
  const std::string text = shiftJisToUtf8(
      std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)));
  return handOver(0, {&text});
}

// Host names' bytes, each ended by a 0 byte, as the zip names the files:
// the same, each ended by a 0 byte.
EMSCRIPTEN_KEEPALIVE unsigned char* qf_zip_names(const char* names, int size) {
  std::string zipped;
  const std::string all(names, static_cast<std::size_t>(size));
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find('\0', at);
    const std::size_t stop = end == std::string::npos ? all.size() : end;
    zipped += web::zipName(all.substr(at, stop - at));
    zipped += '\0';
    at = stop + 1;
  }
  return handOver(0, {&zipped});
}

// Mends `count` images (their paths, then the names the report gives them,
// each ended by a 0 byte) into `outPath` as `quillonfile-mend --json -o
// outName` does: the mend's exit status, then its JSON document, its text,
// what the status means and what the page draws of it, its map. When
// nothing could be written: status 2, and why, as the program says it;
// `outPath` is then removed.
EMSCRIPTEN_KEEPALIVE unsigned char* qf_mend(const char* paths, const char* names, int count,
                                            const char* outPath, const char* outName) {
  constexpr int kMendTrouble = 2;
  const std::vector<std::string> inputPaths = splitStrings(paths, std::max(count, 0));
  const std::vector<std::string> inputNames = splitStrings(names, std::max(count, 0));
  std::vector<std::unique_ptr<DiskImage>> images;
  std::string why = count < 1 || count > mend::kMaxInputs
                        ? "at most " + std::to_string(mend::kMaxInputs) + " images"
                        : openInputs(inputPaths, inputNames, images);
  mend::MendReport report;
  report.output = outName;
  if (why.empty()) why = mendInto(images, inputNames, outPath, outName, report);
  if (why.empty()) {
    for (std::size_t k = 0; k < inputNames.size(); ++k) report.inputs[k].path = inputNames[k];
    DiskImage written;
    if (!written.open(outPath)) why = "cannot read '" + std::string(outName) + "'";
    if (why.empty()) mend::judgeOutput(written, outName, report);
  }
  if (!why.empty()) {
    (void)::unlink(outPath);
    return handOver(kMendTrouble, {&why});
  }
  const std::string json = report::renderJson(report);
  const std::string text = report::renderText(report);
  const std::string meaning = mend::exitStatusSentence(report.status);
  const std::string view = web::mendViewJson(report);
  return handOver(report.status, {&json, &text, &meaning, &view});
}

// What the page tells of a file it was handed that the browser can no
// longer read, named `name`: one moved or deleted since it was chosen.
EMSCRIPTEN_KEEPALIVE unsigned char* qf_unreadable_file(const char* name) {
  const std::string text = std::string(name) + " can no longer be read (moved or deleted?)";
  return handOver(0, {&text});
}

// Frees a block one of the calls above handed back.
EMSCRIPTEN_KEEPALIVE void qf_free(unsigned char* block) {
  std::free(block);
}

}  // extern "C"
