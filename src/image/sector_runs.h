#ifndef QUILLONFILE_IMAGE_SECTOR_RUNS_H
#define QUILLONFILE_IMAGE_SECTOR_RUNS_H

// A run of consecutive sectors, as every container reads it: the sectors
// asked for on one track are looked up at once, then copied in turn; the
// run stops at the first sector that comes back short and tells those after
// it; past `lastSector` it steps to the next track, the other side of the
// cylinder or side 0 of the next one, at `firstSector`. A container gives
// only its lookup and its copy of a found sector, so that the run reads the
// same whatever holds the disk.

#include <algorithm>

#include "image/sector_outcome.h"

namespace sector_runs {

// Largest size code N whose sector size, 128 << N, is a positive int.
constexpr int kMaxSizeCode = 23;
constexpr int kBaseSectorSize = 128;

// Tells the sectors of a run after the one at R `r`, which came back short
// with `failed`: never asked for, or on the same track failing alike.
inline void tellSectorsAfter(const SectorOutcome& failed, int r, int lastSector,
                             long long bytesLeft, int sectorSize, SectorRun& run) {
  bool sameTrack = true;
  for (; bytesLeft > 0 && run.sectors < SectorRun::kMaxSectors; bytesLeft -= sectorSize) {
    if (r == lastSector) sameTrack = false;
    ++r;
    SectorOutcome after;
    after.fault = SectorFault::kNotAsked;
    if (sameTrack && failed.wholeTrack) {
      after.fault = failed.fault;
      after.wholeTrack = true;
    }
    run.sector[run.sectors++] = after;
  }
}

// Reads totalBytes from consecutive sectors from (track, c, h, r, n) into
// `buffer` (null: copies nothing) and returns the bytes read before the
// first short sector; `run`, when given, tells each sector's outcome.
// `lookUp(track, c, h, firstR, ids, n, found)` finds the IDs of Rs firstR
// to firstR + ids - 1 of one track, at most kMaxLookups of them, into
// `found`; `readFound(found, buffer, maxBytes, outcome)` copies at most
// maxBytes of a found sector and returns the length it counts as read.
template <typename Found, int kMaxLookups, typename LookUp, typename ReadFound>
int readSectorRun(int firstSector, int lastSector, int track, int c, int h, int r, int n,
                  unsigned char* buffer, int totalBytes, SectorRun* run, LookUp&& lookUp,
                  ReadFound&& readFound) {
  if (run != nullptr) run->sectors = 0;
  if (n < 0 || n > kMaxSizeCode) return 0;
  const int sectorSize = kBaseSectorSize << n;
  int chunk = sectorSize;
  int total = 0;
  Found found[kMaxLookups];
  while (total < totalBytes) {
    // The sectors asked for on this track, looked up in one walk; past
    // lastSector a run stays on its track.
    const int sectors = (totalBytes - total - 1) / sectorSize + 1;
    const int onTrack = r <= lastSector ? std::min(sectors, lastSector - r + 1) : sectors;
    const int walked = std::clamp(onTrack, 1, kMaxLookups);
    lookUp(track, c, h, r, walked, n, found);
    for (int i = 0; i < walked && total < totalBytes; ++i) {
      chunk = std::min(chunk, totalBytes - total);
      SectorOutcome outcome;
      unsigned char* into = buffer != nullptr ? buffer + total : nullptr;
      const int got = readFound(found[i], into, chunk, outcome);
      if (run != nullptr && run->sectors < SectorRun::kMaxSectors) {
        run->sector[run->sectors++] = outcome;
      }
      if (got < chunk) {
        if (run != nullptr) {
          const long long left = static_cast<long long>(totalBytes) - total - chunk;
          tellSectorsAfter(outcome, r + i, lastSector, left, sectorSize, *run);
        }
        return total;
      }
      total += chunk;
    }
    if (r + walked - 1 == lastSector) {
      // Next track: the other side of this cylinder, or side 0 of the next.
      ++track;
      if (h == 0) {
        h = 1;
      } else {
        h = 0;
        ++c;
      }
      r = firstSector;
    } else {
      r += walked;
    }
  }
  return total;
}

}  // namespace sector_runs

#endif
