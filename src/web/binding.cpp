// The page's way into the layers. The worker writes the image into the
// in-memory file system and calls these; they read it through D88Image as
// the two programs do, and hand back what the programs would print or
// write. Texts come back as UTF-8, terminated, unless they may hold a 0
// byte; those, and bytes, come back as a pointer and qf_size().

#include <emscripten/emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/host_fs.h"
#include "app/run.h"
#include "check/check_report.h"
#include "check/render.h"
#include "check/shift_jis_text.h"
#include "d88/d88_image.h"
#include "volume/plan.h"
#include "volume/volume.h"
#include "web/page_view.h"
#include "web/zip_name.h"

namespace {

constexpr int kCheckFindings = 1;
constexpr int kCheckTrouble = 2;
constexpr int kRunFailure = 1;

// What the page reads after each call; each call overwrites its own.
std::string report;
std::string view;
std::string messages;
// Bytes or text with 0 bytes in it: read by its size, qf_size().
std::string handed;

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
// another, without clearing: kept between calls, since the page asks for
// the files of one disk after another, and loaded afresh after each check,
// which may be of another image at the same path.
struct LoadedVolume {
  std::string path;
  D88Image image;
  std::unique_ptr<Volume> volume;
  int through = -1;
};
LoadedVolume loaded;

const Volume* volumeThrough(const char* path, int disk) {
  if (loaded.volume == nullptr || loaded.path != path || disk < loaded.through) {
    loaded.path = path;
    loaded.volume = std::make_unique<Volume>();
    loaded.through = -1;
    if (!loaded.image.open(path)) return nullptr;
  }
  if (disk >= loaded.image.diskCount()) return nullptr;
  while (loaded.through < disk) {
    ++loaded.through;
    (void)loaded.image.selectDisk(loaded.through);
    loadVolume(loaded.image, *loaded.volume);
  }
  return loaded.volume.get();
}

// The disks before `disk` loaded as the run loads them, then `disk`
// extracted as the run extracts it.
bool extractOneDisk(D88Image& image, int disk, const RunPlace& place, Volume& volume) {
  for (int d = 0; d < disk; ++d) {
    (void)image.selectDisk(d);
    loadVolume(image, volume);
  }
  return extractDisk(image, disk, place, volume);
}

// The run of `quillonfile path [-d]` in the current directory, through the
// driver's own step for each disk; with `onlyDisk` at 0 or more, just that
// disk's step. The exit status the run ends with.
int runHere(const char* path, bool makeSubdirs, int onlyDisk) {
  D88Image image;
  if (!image.open(path)) return kRunFailure;
  // A fresh volume: all zeros, as a run starts.
  const auto volume = std::make_unique<Volume>();
  if (onlyDisk < 0) return extractAllDisks(image, makeSubdirs, *volume);
  if (onlyDisk >= image.diskCount()) return 0;
  const StartDirectory start;
  const RunPlace place = describeRunPlace(image, makeSubdirs, start);
  return extractOneDisk(image, onlyDisk, place, *volume) ? 0 : kRunFailure;
}

}  // namespace

extern "C" {

// Checks the image as `quillonfile-check --json [-d]` does, the report
// naming it `shownName`; returns the checker's exit status. The report is
// qf_report(), what the page draws beside it qf_view().
EMSCRIPTEN_KEEPALIVE int qf_check(const char* path, const char* shownName, int flat) {
  report.clear();
  view.clear();
  loaded.volume.reset();
  D88Image image;
  if (!image.open(path)) {
    report = std::string("cannot open '") + shownName + "'";
    return kCheckTrouble;
  }
  check::CheckOptions options;
  options.makeSubdirs = flat == 0;
  const check::ImageReport checked = check::checkImage(image, shownName, options);
  if (image.readFailed()) {
    report = std::string("cannot read '") + shownName + "'";
    return kCheckTrouble;
  }
  report = check::renderJson(checked);
  view = web::pageViewJson(checked);
  return checked.ok ? 0 : kCheckFindings;
}

EMSCRIPTEN_KEEPALIVE const char* qf_report() {
  return report.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* qf_view() {
  return view.c_str();
}

// Runs `quillonfile path [-d]` in `outDir`, an empty directory it makes,
// or with `disk` at 0 or more only that disk's part of the run; returns the
// exit status. What the run writes to standard error is qf_messages().
EMSCRIPTEN_KEEPALIVE int qf_extract(const char* path, const char* outDir, int flat, int disk) {
  if (::mkdir(outDir, 0777) != 0 || ::chdir(outDir) != 0) return kRunFailure;
  (void)std::freopen(kRunOutput, "wb", stdout);
  (void)std::freopen(kRunErrors, "wb", stderr);
  const int status = runHere(path, flat == 0, disk);
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  (void)::chdir("/");
  messages = check::shiftJisToUtf8(fileContents(kRunErrors));
  return status;
}

EMSCRIPTEN_KEEPALIVE const char* qf_messages() {
  return messages.c_str();
}

// The bytes of directory entry `entry`'s chain on `disk`, up to where it
// ends or breaks, from the volume as the run loads it: what the run writes
// for it, or for an entry it stops before, what it would have.
EMSCRIPTEN_KEEPALIVE const unsigned char* qf_chain_bytes(const char* path, int disk, int entry) {
  handed.clear();
  const Volume* volume = volumeThrough(path, disk);
  if (volume == nullptr) return nullptr;
  static DiskPlan plan;
  planDisk(*volume, kHostPathRules, true, plan);
  if (entry < 0 || entry >= plan.count) return nullptr;
  const Chain& chain = plan.entries[entry].chain;
  handed.resize(static_cast<std::size_t>(chain.length) * vol::kClusterSize);
  (void)copyChainBytes(*volume, chain, reinterpret_cast<unsigned char*>(handed.data()));
  return reinterpret_cast<const unsigned char*>(handed.data());
}

// Shift_JIS bytes as UTF-8, decoded as the checker decodes names; a file's
// bytes may hold 0 bytes, so this is read by its size.
EMSCRIPTEN_KEEPALIVE const char* qf_text(const unsigned char* data, int size) {
  handed = check::shiftJisToUtf8(
      std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)));
  return handed.c_str();
}

EMSCRIPTEN_KEEPALIVE int qf_size() {
  return static_cast<int>(handed.size());
}

// Host names' bytes, each ended by a 0 byte, as the zip names the files:
// the same, each ended by a 0 byte, read by its size.
EMSCRIPTEN_KEEPALIVE const char* qf_zip_names(const char* names, int size) {
  handed.clear();
  const std::string all(names, static_cast<std::size_t>(size));
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find('\0', at);
    const std::size_t stop = end == std::string::npos ? all.size() : end;
    handed += web::zipName(all.substr(at, stop - at));
    handed += '\0';
    at = stop + 1;
  }
  return handed.c_str();
}

}  // extern "C"
