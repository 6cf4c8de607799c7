#include "volume/extract.h"

#include <bitset>
#include <cstdio>
#include <cstring>

#include "common/little_endian.h"

namespace {

// "ファイルを書き込めません. " and "クラスタが破損しています." in Shift_JIS.
const char kWriteErrorMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9"
    "\x82\xF1\x2E\x20\n";
const char kBrokenChainMessage[] =
    "\n\x83\x4E\x83\x89\x83\x58\x83\x5E\x82\xAA\x94\x6A\x91\xB9\x82\xB5\x82\xC4\x82\xA2\x82\xDC"
    "\x82\xB7\x2E\n";

// Large enough for the longest chain that can end (every cluster once), so a
// file goes to the host in one write when it is closed.
char outputBuffer[vol::kDataAreaBytes];

// How the extraction of one entry ended; kDone also for a file passed over.
enum class ChainResult { kDone, kWriteError, kBroken };

int firstClusterOf(const unsigned char* entry) {
  return static_cast<int>(readLe16(entry + vol::kEntryFirstClusterOffset));
}

// A chain is broken when a link (or the first cluster) names no cluster, or
// comes back to one already written: such a chain would never end.
ChainResult writeChain(const Volume& volume, int cluster, std::FILE* out) {
  std::bitset<vol::kClusterCount> written;
  for (;;) {
    if (cluster >= vol::kClusterCount || written.test(static_cast<std::size_t>(cluster))) {
      return ChainResult::kBroken;
    }
    written.set(static_cast<std::size_t>(cluster));
    (void)std::fwrite(volume.dataArea + cluster * vol::kClusterSize, 1, vol::kClusterSize, out);
    if (std::ferror(out)) return ChainResult::kWriteError;
    const int next = volume.fat[cluster];
    if (next == vol::kEndOfChain) return ChainResult::kDone;
    cluster = next;
  }
}

// Creates the file and writes its chain; a file that cannot be created is
// passed over without a report. The file is closed on every path, so
// whatever is buffered reaches the host; a failure to do that at closing is
// a write error like any other.
ChainResult extractFile(const Volume& volume, const unsigned char* entry, const char* name) {
  std::FILE* out = std::fopen(name, "wb");
  if (out == nullptr) return ChainResult::kDone;
  (void)std::setvbuf(out, outputBuffer, _IOFBF, sizeof outputBuffer);
  ChainResult result = writeChain(volume, firstClusterOf(entry), out);
  if (std::fclose(out) != 0 && result == ChainResult::kDone) result = ChainResult::kWriteError;
  return result;
}

}  // namespace

bool extractFiles(const Volume& volume) {
  for (int i = 0; i < vol::kDirEntryCount; ++i) {
    const unsigned char* entry = volume.directory + i * vol::kDirEntrySize;
    if (entry[0] == 0) break;
    const FileName name = buildFileName(entry);
    // The line comes first, so every entry is listed even when its file
    // cannot be made.
    (void)std::printf("%-12s\n", name.data());
    if (!isSafeFileName(name.data())) continue;
    switch (extractFile(volume, entry, name.data())) {
      case ChainResult::kDone:
        break;
      case ChainResult::kWriteError:
        (void)std::fputs(kWriteErrorMessage, stderr);
        return false;
      case ChainResult::kBroken:
        (void)std::fputs(kBrokenChainMessage, stderr);
        return false;
    }
  }
  return true;
}
