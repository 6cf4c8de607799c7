#include "app/run.h"

#include <cstdio>
#include <cstring>

#include "app/host_fs.h"
#include "common/host_file.h"
#include "common/terminal_text.h"
#include "d88/d88_image.h"
#include "volume/extract.h"
#include "volume/run_messages.h"
#include "volume/volume.h"

namespace {

const char kUsage[] =
    "Usage: quillonfile image [-d]\n"
    "       -d : not make sub directory\n";
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kMaxArguments = 3;

// The volume is large and outlives every disk; it is reloaded, not cleared.
Volume volume;

using DiskDirName = char[16];

void formatDiskDirName(int index, DiskDirName& out) {
  (void)std::snprintf(out, sizeof out, "%03d", index);
}

void printDiskLine(const D88Image& image, const char* dirName, bool maskControlBytes) {
  if (!maskControlBytes) {
    (void)std::printf("\n[%s] -> %s\n", image.diskName(), dirName);
    return;
  }
  char shown[D88Image::kNameSize + 1];
  maskForTerminal(image.diskName(), shown, sizeof shown);
  (void)std::printf("\n[%s] -> %s\n", shown, dirName);
}

// Enters the disk's own directory, made if missing and reused if present.
// When it cannot be entered, or is no directory of its own but a link or a
// file, the disk goes where the run stands.
bool enterDiskDirectory(const D88Image& image, int index, const RunPlace& place) {
  DiskDirName dirName;
  formatDiskDirName(index, dirName);
  (void)makeDirectory(dirName);
  const bool entered =
      place.start != nullptr && place.start->isHeld() && enterRealDirectory(dirName);
  printDiskLine(image, dirName, place.maskControlBytes);
  return entered;
}

ExtractOptions extractOptionsFor(const RunPlace& place) {
  ExtractOptions options;
  options.maskControlBytes = place.maskControlBytes;
  options.rules = place.rules;
  if (place.image.known) options.protectedFile = &place.image;
  return options;
}

// A read of the image failed: what the run would write from here on could
// be made of bytes that are not the image's, so it ends.
void reportReadError() {
  (void)std::fputs(runMessageBytes(RunMessage::kReadError), stderr);
}

}  // namespace

RunPlace describeRunPlace(const D88Image& image, bool makeSubdirs, const StartDirectory& start) {
  RunPlace place;
  place.makeSubdirs = makeSubdirs;
  place.start = &start;
  place.image = image.imageIdentity();
  place.maskControlBytes = standardOutputIsTerminal();
  return place;
}

bool extractDisk(D88Image& image, int index, const RunPlace& place, Volume& diskVolume) {
  (void)image.selectDisk(index);
  if (image.readFailed()) {
    reportReadError();
    return false;
  }
  const bool entered = place.makeSubdirs && enterDiskDirectory(image, index, place);
  loadVolume(image, diskVolume);
  bool done = false;
  if (image.readFailed()) {
    reportReadError();
  } else {
    done = extractFiles(diskVolume, extractOptionsFor(place));
  }
  if (entered && !place.start->returnTo()) {
    // Staying in the disk's directory would put every later disk below it.
    if (done) reportWriteError();
    return false;
  }
  return done;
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

  ignoreFileSizeSignal();
  D88Image image;
  if (!image.open(argv[1])) {
    (void)std::fputs(runMessageBytes(RunMessage::kOpenError), stderr);
    return kExitFailure;
  }
  return extractAllDisks(image, makeSubdirs, volume);
}

int extractAllDisks(D88Image& image, bool makeSubdirs, Volume& runVolume, PathRules rules) {
  if (image.readFailed()) {
    reportReadError();
    return kExitFailure;
  }
  const StartDirectory start;
  RunPlace place = describeRunPlace(image, makeSubdirs, start);
  place.rules = rules;
  for (int i = 0; i < image.diskCount(); ++i) {
    if (!extractDisk(image, i, place, runVolume)) return kExitFailure;
  }
  return kExitOk;
}
