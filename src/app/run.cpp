#include "app/run.h"

#include <cstdio>
#include <cstring>

#include "app/host_fs.h"
#include "common/host_file.h"
#include "common/terminal_text.h"
#include "image/disk_image.h"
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

void printDiskLine(const DiskImage& image, const char* dirName, bool maskControlBytes) {
  if (!maskControlBytes) {
    (void)std::printf("\n[%s] -> %s\n", image.diskName(), dirName);
    return;
  }
  char shown[DiskImage::kNameSize + 1];
  maskForTerminal(image.diskName(), shown, sizeof shown);
  (void)std::printf("\n[%s] -> %s\n", shown, dirName);
}

enum class DiskPlace { kOwnDirectory, kStartDirectory, kNone };

// Holds the disk's own directory in `directory`, made if missing and
// reused if present. When something of that name is there that is no
// directory of its own (a link, a file, a directory that cannot be
// entered), the disk goes into the start directory. kNone: the directory
// could not be made for another reason, and nothing of the disk can be
// written.
DiskPlace holdDiskDirectory(const DiskImage& image, int index, const RunPlace& place,
                            HeldDirectory& directory) {
  DiskDirName dirName;
  formatDiskDirName(index, dirName);
  const SubdirectoryResult result =
      holdSubdirectory(place.start->handle(), dirName, directory.handle());
  printDiskLine(image, dirName, place.maskControlBytes);
  switch (result) {
    case SubdirectoryResult::kHeld:
      return DiskPlace::kOwnDirectory;
    case SubdirectoryResult::kNotOwn:
      return DiskPlace::kStartDirectory;
    case SubdirectoryResult::kCannotMake:
      break;
  }
  return DiskPlace::kNone;
}

ExtractOptions extractOptionsFor(const RunPlace& place, const HostDirectory& directory) {
  ExtractOptions options;
  options.directory = &directory;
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

// Whether all of the listing reached standard output.
bool listingWritten() {
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

}  // namespace

RunPlace describeRunPlace(const DiskImage& image, bool makeSubdirs, const StartDirectory& start) {
  RunPlace place;
  place.makeSubdirs = makeSubdirs;
  place.start = &start;
  place.image = image.imageIdentity();
  place.maskControlBytes = standardOutputIsTerminal();
  return place;
}

bool extractDisk(DiskImage& image, int index, const RunPlace& place, Volume& diskVolume) {
  (void)image.selectDisk(index);
  if (image.readFailed()) {
    reportReadError();
    return false;
  }
  HeldDirectory diskDirectory;
  const DiskPlace where = place.makeSubdirs ? holdDiskDirectory(image, index, place, diskDirectory)
                                            : DiskPlace::kStartDirectory;
  // Without the start directory's handle no file has a place to go.
  if (where == DiskPlace::kNone || !place.start->isHeld()) {
    reportWriteError();
    return false;
  }
  loadVolume(image, diskVolume);
  if (image.readFailed()) {
    reportReadError();
    return false;
  }
  const HostDirectory& target =
      where == DiskPlace::kOwnDirectory ? diskDirectory.handle() : place.start->handle();
  return extractFiles(diskVolume, extractOptionsFor(place, target));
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

  const bool outputClosed = holdStandardStreams();
  ignoreFileSizeSignal();
  DiskImage image;
  // An image cut before anything it could hold is as good as none.
  if (!image.open(argv[1]) || image.holdsNothing()) {
    (void)std::fputs(runMessageBytes(RunMessage::kOpenError), stderr);
    return kExitFailure;
  }
  const int status = extractAllDisks(image, makeSubdirs, volume);
  // Every file is written; a listing lost on the way (a full disk, a
  // closed pipe where SIGPIPE is ignored, no standard output at all) is
  // the write error. A run that failed already said why.
  if (status == kExitOk && (outputClosed || !listingWritten())) {
    reportWriteError();
    return kExitFailure;
  }
  return status;
}

int extractAllDisks(DiskImage& image, bool makeSubdirs, Volume& runVolume, PathRules rules) {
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
  // What was written may mix bytes of the image before and after the
  // change, as tar reports a file that changed as it was read.
  if (image.imageChanged()) {
    reportReadError();
    return kExitFailure;
  }
  return kExitOk;
}
