/*
 * Fills the sector table by arithmetic alone, without reading the file, since the fixed layout
 * settles every sector's place and ID.
 */
#include "image/raw_reader.h"

#include "image/container.h"

static_assert(raw::kImageSize == container::kRawImageSize, "a raw image is 80 tracks");

namespace raw {

void readRaw(SectorTable& table) {
  table.clear();
  for (int t = 0; t < kTracks; ++t) {
    const std::int64_t start = std::int64_t{t} * kTrackBytes;
    table.startTrack(t, start);
    for (int s = 0; s < kSectorsPerTrack; ++s) {
      TableSector sector;
      // For t = 5 and s = 2 this is 25,600 + 2,048 = 27,648, the place of C 2, H 1, R 3.
      sector.at = start + std::int64_t{s} * kSectorSize;
      sector.dataAt = sector.at;
      sector.size = kSectorSize;
      sector.c = static_cast<unsigned char>(t / 2);
      sector.h = static_cast<unsigned char>(t % 2);
      sector.r = static_cast<unsigned char>(kFirstSector + s);
      sector.n = kSizeCode;
      table.addSector(sector);
    }
    table.endTrack(start + kTrackBytes, false);
  }
}

}  // namespace raw
