#ifndef QUILLONFILE_D88_TRACK_RECORDS_H
#define QUILLONFILE_D88_TRACK_RECORDS_H

// The records of one track of the current disk as its bytes lay them out,
// whatever their sector counts say: from the track's offset, record after
// record, each 16 bytes and then its data, while one starts inside the
// track's bytes. A track's bytes run from its offset to the smallest of the
// next larger offset in the disk's track table, the disk's end and the
// image's end.

#include <cstdint>
#include <vector>

#include "d88/d88_image.h"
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
  std::int64_t position = 0;  // of its 16-byte header, in the image
  RecordPlace header;
  RecordPlace data;
  std::int64_t dataPosition() const { return position + D88Image::kSectorRecordSize; }
  std::int64_t end() const { return dataPosition() + dataSize; }
};

enum class TrackPlace {
  kPresent,
  kAbsent,       // its offset is 0
  kBeyondDisk,   // its offset lies past the disk's size (or is negative)
  kBeyondImage,  // it starts at or past the image's end
};

// What ends the track's bytes: the first of these that is as near.
enum class TrackEnd { kNextTrack, kDiskEnd, kImageEnd };

// Why the walk of the records stopped.
enum class WalkEnd {
  kTrackEnd,     // the next record would start at or past the track's end
  kImageEnd,     // the next record starts in the track, its header cut by the image's end
  kRecordLimit,  // D88Image::kMaxRecordsPerScan records, and the track goes on
  kReadError,    // the image could not be read there
};

struct TrackRecords {
  int track = 0;
  std::int32_t offset = 0;  // the track table's entry
  TrackPlace place = TrackPlace::kAbsent;
  // The track's bytes in the image, [start, end); empty unless kPresent.
  std::int64_t start = 0;
  std::int64_t end = 0;
  TrackEnd endsAt = TrackEnd::kDiskEnd;
  WalkEnd walkEnd = WalkEnd::kTrackEnd;
  std::vector<TrackRecord> records;  // at most D88Image::kMaxRecordsPerScan
};

// The span and the records of track `track` (0 to 163) of the image's
// current disk; an absent track for a bad index or no current disk.
TrackRecords readTrackRecords(D88Image& image, int track);
// The same into `out`, whose room for records is kept for them: a reader
// of track after track allocates only for its longest.
void readTrackRecords(D88Image& image, int track, TrackRecords& out);

#endif
