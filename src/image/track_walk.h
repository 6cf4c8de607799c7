#ifndef QUILLONFILE_IMAGE_TRACK_WALK_H
#define QUILLONFILE_IMAGE_TRACK_WALK_H

// The records of one track of the current disk as the image lays them out,
// whatever their sector counts say: for a reader that wants every record a
// track holds, not only those a lookup's scan reaches. Every container
// describes its sectors in the terms of a D88 sector record (ID, sector
// count, density, deleted mark, status, data size), which is what the
// checker tells and the mender writes.

#include <cstdint>
#include <vector>

#include "d88/sector_record.h"

// Where a record's header or its data lies: wholly inside the track's
// bytes, the disk's (offset to offset + size) and the image's.
struct RecordPlace {
  bool inTrack = false;
  bool inDisk = false;
  bool inImage = false;
};

// A record as the walk found it: its fields, and where it and its data lie.
struct TrackRecord : d88::SectorRecord {
  // Where its bytes start in the image: a D88 record's 16 bytes, or the
  // first byte another container keeps for the sector.
  std::int64_t position = 0;
  // Where its data lies; for data of one byte repeated (`repeated`), where
  // that byte, `fill`, lies.
  std::int64_t dataAt = 0;
  bool repeated = false;
  unsigned char fill = 0;
  // Its bytes from `position` to end() are a D88 record and its data, as
  // a D88 image holds them.
  bool storedAsRecord = true;
  RecordPlace header;
  RecordPlace data;
  std::int64_t dataPosition() const { return dataAt; }
  // Where its bytes in the image end.
  std::int64_t end() const { return repeated ? dataAt + 1 : dataAt + dataSize; }
};

enum class TrackPlace {
  kPresent,
  kAbsent,       // its offset is 0: the disk has no such track
  kBeyondDisk,   // its offset lies past the disk's size (or is negative)
  kBeyondImage,  // it starts at or past the image's end
  kNotListed,    // the image lists its tracks, and not this one
};

// What ends the track's bytes: the first of these that is as near.
enum class TrackEnd { kNextTrack, kDiskEnd, kImageEnd };

// Why the walk of the records stopped.
enum class WalkEnd {
  kTrackEnd,     // the next record would start at or past the track's end
  kImageEnd,     // the next record starts in the track, its header cut by the image's end
  kRecordLimit,  // kMaxRecordsPerWalk records, and the track goes on
  kReadError,    // the image could not be read there
};

struct TrackRecords {
  // No real track holds more records than this, nor does a scan of the
  // run read more.
  static constexpr int kMaxRecordsPerWalk = 256;
  int track = 0;
  std::int32_t offset = 0;  // where the track starts in its disk
  TrackPlace place = TrackPlace::kAbsent;
  // The track's bytes in the image, [start, end); empty unless kPresent.
  std::int64_t start = 0;
  std::int64_t end = 0;
  TrackEnd endsAt = TrackEnd::kDiskEnd;
  WalkEnd walkEnd = WalkEnd::kTrackEnd;
  std::vector<TrackRecord> records;  // at most kMaxRecordsPerWalk
};

#endif
