#ifndef QUILLONFILE_IMAGE_SECTOR_OUTCOME_H
#define QUILLONFILE_IMAGE_SECTOR_OUTCOME_H

// What a sector read tells its caller, whatever container holds the disk.

#include <cstdint>

// Why a sector came back short, or not at all.
enum class SectorFault : unsigned char {
  kNone,
  kAbsentTrack,       // the track's offset is 0, or there is no such track
  kTrackOutsideDisk,  // the track's offset lies past the disk's size, or before the image
  kCutOff,            // the image ends before the sector's record or inside its data
  kCountZero,         // a record whose sector count is 0 ended the scan
  kNotFound,          // the scan ended without a record of that ID
  kShortData,         // the record holds fewer data bytes than were asked for
  kNotAsked,          // a run stopped at an earlier sector before asking for it
  // Told only by a reader that walks a track's records itself: the scan
  // stopped before a record of that ID that the track holds.
  kCountEndsScan,  // a record's sector count, not 0, ended the scan
  kScanLimit,      // the bound on records per scan ended it
  // The dump lists the sector but could not read it: it holds no data.
  kUnavailable,
  // An image that lists the tracks it holds (IMD, raw) does not hold this
  // one: it has no offsets that could be 0.
  kNoTrack,
  kCount
};

// What one sector read found, for a caller that wants to tell it.
struct SectorOutcome {
  SectorFault fault = SectorFault::kNone;
  // The fault is the track's own (no track, or no first record to scan), so
  // every sector of the track fails the same way.
  bool wholeTrack = false;
  // How many of the bytes asked for the image held: the leading bytes of
  // the buffer that were copied from the image.
  int held = 0;
  // The record that was taken for the sector: where its bytes start in the
  // image (-1 when none was) and where the bytes the read took of it end,
  // and what the dump recorded in it: the deleted data mark (D88's byte 7)
  // and the drive's status when the disk was dumped (byte 8). The run reads
  // neither.
  std::int64_t recordAt = -1;
  std::int64_t recordEnd = -1;
  int deletedMark = 0;
  int recordedStatus = 0;
};

// The outcome of each sector of one run, in run order; runs longer than
// kMaxSectors have their first kMaxSectors told.
struct SectorRun {
  static constexpr int kMaxSectors = 16;
  int sectors = 0;
  SectorOutcome sector[kMaxSectors];
};

#endif
