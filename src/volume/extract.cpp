#include "volume/extract.h"

#include <cstdio>
#include <cstring>

#include "common/little_endian.h"
#include "common/terminal_text.h"
#include "volume/chain.h"
#include "volume/run_messages.h"

namespace {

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
                        const ExtractOptions& options) {
  OutputFile out;
  switch (createOutputFile(name, options.protectedFile, out)) {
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

}  // namespace

void reportWriteError() {
  (void)std::fputs(runMessageBytes(RunMessage::kWriteError), stderr);
}

bool extractFiles(const Volume& volume, const ExtractOptions& options) {
  for (int i = 0; i < vol::kDirEntryCount; ++i) {
    const unsigned char* entry = volume.directory + i * vol::kDirEntrySize;
    if (entry[0] == 0) break;
    const FileName name = buildFileName(entry);
    // The line comes first, so every entry is listed even when its file
    // cannot be made.
    printNameLine(name.data(), options.maskControlBytes);
    if (!isSafeFileName(name.data())) continue;
    switch (extractFile(volume, entry, name.data(), options)) {
      case ChainResult::kDone:
        break;
      case ChainResult::kWriteError:
        reportWriteError();
        return false;
      case ChainResult::kBroken:
        (void)std::fputs(runMessageBytes(RunMessage::kBrokenChain), stderr);
        return false;
    }
  }
  return true;
}
