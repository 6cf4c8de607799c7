#ifndef QUILLONFILE_IMAGE_RAW_READER_H
#define QUILLONFILE_IMAGE_RAW_READER_H

// A raw sector image: the sectors of one disk and nothing else, 80 tracks
// of five 1024-byte sectors, track after track (both sides of cylinder 0,
// then of cylinder 1, ...). Track t holds R1 to R5 at byte
// (5 t + R - 1) x 1024, with IDs C = t / 2, H = t % 2, N 3; the dump
// recorded nothing of them, so every one is clean. Its disk has no name
// and is a 2D disk.

#include <cstdint>

#include "image/sector_table.h"

namespace raw {

constexpr int kTracks = 80;
constexpr int kSectorsPerTrack = 5;
constexpr int kFirstSector = 1;
constexpr int kSectorSize = 1024;
constexpr int kSizeCode = 3;
constexpr int kTrackBytes = kSectorsPerTrack * kSectorSize;
constexpr std::int64_t kImageSize = std::int64_t{kTracks} * kTrackBytes;
constexpr int kMedia2D = 0x00;

// The table of a raw image's sectors.
void readRaw(SectorTable& table);

}  // namespace raw

#endif
