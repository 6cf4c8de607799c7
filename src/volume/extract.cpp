#include "volume/extract.h"

#include <cstdio>
#include <cstring>

#include "common/little_endian.h"
#include "common/terminal_text.h"
#include "volume/chain.h"

namespace {

// "ファイルを書き込めません. " and "クラスタが破損しています." in Shift_JIS.
const char kWriteErrorMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9"
    "\x82\xF1\x2E\x20\n";
const char kBrokenChainMessage[] =
    "\n\x83\x4E\x83\x89\x83\x58\x83\x5E\x82\xAA\x94\x6A\x91\xB9\x82\xB5\x82\xC4\x82\xA2\x82\xDC"
    "\x82\xB7\x2E\n";

// Large enough for the longest chain that can end (every cluster once), so a
// file goes to the host in one write.
unsigned char outputBuffer[vol::kDataAreaBytes];

// How the extraction of one entry ended; kDone also for a file passed over.
enum class ChainResult { kDone, kWriteError, kBroken };

int firstClusterOf(const unsigned char* entry) {
  return static_cast<int>(readLe16(entry + vol::kEntryFirstClusterOffset));
}

// Gathers the file's clusters in `outputBuffer` and returns how many bytes
// they fill; `broken` tells whether the chain broke after them.
std::size_t gatherChain(const Volume& volume, int firstCluster, bool& broken) {
  static Chain chain;
  followChain(volume, firstCluster, chain);
  for (int i = 0; i < chain.length; ++i) {
    std::memcpy(outputBuffer + static_cast<std::size_t>(i) * vol::kClusterSize,
                volume.dataArea + chain.clusters[i] * vol::kClusterSize, vol::kClusterSize);
  }
  broken = chain.broken;
  return static_cast<std::size_t>(chain.length) * vol::kClusterSize;
}

// Creates the file and writes its chain; a name the host refuses is passed
// over without a report, a directory that takes no file is a write error.
// The clusters before a break are written too, and a failure to write
// them, at writing or at closing, is what gets reported: the user learns
// that the disk is full, not only that the chain broke after it.
ChainResult extractFile(const Volume& volume, const unsigned char* entry, const char* name,
                        const HostDirectory& directory, const ExtractOptions& options) {
  OutputFile out;
  switch (createOutputFile(directory, name, options.protectedFile, out)) {
    case CreateResult::kCreated:
      break;
    case CreateResult::kRefused:
      return ChainResult::kDone;
    case CreateResult::kCannotWrite:
      return ChainResult::kWriteError;
  }
  bool broken = false;
  const std::size_t size = gatherChain(volume, firstClusterOf(entry), broken);
  const bool written = writeOutputFile(out, outputBuffer, size);
  if (!closeOutputFile(out) || !written) return ChainResult::kWriteError;
  return broken ? ChainResult::kBroken : ChainResult::kDone;
}

void printNameLine(const char* name, bool maskControlBytes) {
  if (!maskControlBytes) {
    (void)std::printf("%-12s\n", name);
    return;
  }
  FileName shown;
  maskForTerminal(name, shown.data(), shown.size());
  (void)std::printf("%-12s\n", shown.data());
}

// The walk itself, into `directory`.
bool extractInto(const Volume& volume, const HostDirectory& directory,
                 const ExtractOptions& options) {
  for (int i = 0; i < vol::kDirEntryCount; ++i) {
    const unsigned char* entry = volume.directory + i * vol::kDirEntrySize;
    if (entry[0] == 0) break;
    const FileName name = buildFileName(entry);
    // The line comes first, so every entry is listed even when its file
    // cannot be made.
    printNameLine(name.data(), options.maskControlBytes);
    if (!isSafeFileName(name.data())) continue;
    switch (extractFile(volume, entry, name.data(), directory, options)) {
      case ChainResult::kDone:
        break;
      case ChainResult::kWriteError:
        reportWriteError();
        return false;
      case ChainResult::kBroken:
        (void)std::fputs(kBrokenChainMessage, stderr);
        return false;
    }
  }
  return true;
}

}  // namespace

void reportWriteError() {
  (void)std::fputs(kWriteErrorMessage, stderr);
}

bool extractFiles(const Volume& volume, const ExtractOptions& options) {
  if (options.directory != nullptr) return extractInto(volume, *options.directory, options);
  HostDirectory here;
  const bool held = holdCurrentDirectory(here);
  const bool done = held && extractInto(volume, here, options);
  releaseDirectory(here);
  // Where no file can be made, none was.
  if (!held) reportWriteError();
  return done;
}
