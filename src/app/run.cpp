#include "app/run.h"

#include <cstdio>
#include <cstring>

#include "app/host_fs.h"
#include "d88/d88_image.h"
#include "volume/extract.h"
#include "volume/volume.h"

namespace {

const char kUsage[] =
    "Usage: quillonfile image [-d]\n"
    "       -d : not make sub directory\n";
// "ファイルをオープンできません" in Shift_JIS.
const char kOpenErrorMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1\n";

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kMaxArguments = 3;

// The volume is large and outlives every disk; it is reloaded, not cleared.
Volume volume;

using DiskDirName = char[16];

void formatDiskDirName(int index, DiskDirName& out) {
  (void)std::snprintf(out, sizeof out, "%03d", index);
}

// Enters the disk's own directory, made if missing and reused if present.
// When it cannot be entered the disk goes where the run stands.
bool enterDiskDirectory(const D88Image& image, int index) {
  DiskDirName dirName;
  formatDiskDirName(index, dirName);
  (void)makeDirectory(dirName);
  const bool entered = changeDirectory(dirName);
  (void)std::printf("\n[%s] -> %s\n", image.diskName(), dirName);
  return entered;
}

}  // namespace

bool extractDisk(D88Image& image, int index, bool makeSubdirs, Volume& diskVolume) {
  (void)image.selectDisk(index);
  const bool entered = makeSubdirs && enterDiskDirectory(image, index);
  loadVolume(image, diskVolume);
  const bool extracted = extractFiles(diskVolume);
  if (entered) (void)changeDirectory("..");
  return extracted;
}

int runQuillonfile(int argc, const char* const argv[]) {
  const int arguments = argc - 1;
  if (arguments < 1 || arguments > kMaxArguments) {
    (void)std::fputs(kUsage, stderr);
    return kExitFailure;
  }
  // "-d" counts only as the one option after the image; anything else after
  // the image is ignored.
  const bool makeSubdirs = !(arguments == 2 && std::strcmp(argv[2], "-d") == 0);

  D88Image image;
  if (!image.open(argv[1])) {
    (void)std::fputs(kOpenErrorMessage, stderr);
    return kExitFailure;
  }
  for (int i = 0; i < image.diskCount(); ++i) {
    if (!extractDisk(image, i, makeSubdirs, volume)) return kExitFailure;
  }
  return kExitOk;
}
