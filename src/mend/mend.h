#ifndef QUILLONFILE_MEND_MEND_H
#define QUILLONFILE_MEND_MEND_H

// Makes one clean D88 image from one dump or from several dumps of the same
// disks: each disk written again with its tracks in order and every record a
// walk with true counts finds, its sector counts made true; from several
// dumps, each sector taken from the copy that most clean copies agree with.
// What was taken from where, and what no dump holds cleanly, is reported.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/disk_image.h"
#include "volume/volume.h"

namespace mend {

constexpr int kMaxInputs = 16;
// Why an input that opens holds nothing to mend (DiskImage::holdsNothing).
constexpr char kHoldsNothing[] = "an IMD image whose comment never ends (no byte 0x1A)";
// A sector no input holds clean is rebuilt from this many full copies with
// a data CRC error or more: a weak bit rarely flips the same way in most
// of three reads.
constexpr int kMinRebuildCopies = 3;
// The most bytes a mend asks a sink for room for at a time.
constexpr std::size_t kMaxRoom = 64 * 1024;

// A sector as the merge pairs it: its track index and its ID.
struct SectorKey {
  int track = 0;
  int c = 0;
  int h = 0;
  int r = 0;
  int n = 0;
};

// What the inputs themselves do wrong, one finding per input, disk and kind.
enum class InputFindingKind {
  kTooManyDisks,    // its size fields chain on past the 64th disk
  kSizePastEnd,     // a disk's size field runs past the image's end
  kTrackPastDisk,   // a track offset lies past the disk's size
  kTrackPastImage,  // a track starts at or past the image's end
  kSharedOffset,    // two tracks name the same offset
  kDataPastTrack,   // a record's data runs on into the next track's bytes
  kRecordPastDisk,  // a record or its data lies outside its disk
  kCutEnd,          // the image ends inside a record or its data
  kRecordLimit,     // a track holds more records than a walk takes
  // Of an IMD image's own structure (ContainerFindingKind):
  kCutFile,          // the file ends inside a track
  kTrackTwice,       // a track given again: the first is kept
  kTrackOutOfRange,  // a track past index 163 or on a head above 1: left out
  kUnknownValue,     // a value the format has not: nothing after it is kept
  // Of a pipe's or the standard input's copy: more bytes than the offsets
  // address came, and only those are read.
  kPastCopyLimit,
  kCount
};

struct InputFinding {
  int input = 0;
  InputFindingKind kind = InputFindingKind::kTooManyDisks;
  int disk = -1;   // -1: of the image as a whole
  int track = -1;  // the first track concerned
  int tracks = 0;  // how many tracks of the disk
};

enum class DiskFindingKind {
  kNameDiffers,     // this input names the disk otherwise than the first
  kMediaDiffers,    // ... gives another media byte
  kLayoutDiffers,   // ... holds records on other tracks
  kDifferentDisks,  // most sectors clean in two inputs differ: not merged
  kTrackFull,       // a merged track holds more records than a scan takes
  kCount
};

struct DiskFinding {
  DiskFindingKind kind;
  int input;
};

struct Conflict {
  SectorKey sector;
  std::vector<std::vector<int>> groups;  // the inputs of each agreeing group of clean copies
  int taken = 0;
};

// A sector no input holds clean; taken with the bytes a dump recorded.
struct ErrorCopy {
  SectorKey sector;
  int status = 0;   // byte 8 of the copy taken
  int deleted = 0;  // byte 7
  int taken = 0;
};

// A set of inputs, bit k for input k: a sector's note holds one without
// an allocation of its own.
using InputSet = std::uint32_t;
static_assert(kMaxInputs <= 32, "an InputSet holds every input");

// The inputs of `set`, lowest first.
inline std::vector<int> inputsOf(InputSet set) {
  std::vector<int> inputs;
  for (int k = 0; k < kMaxInputs; ++k) {
    if ((set >> k & 1) != 0) inputs.push_back(k);
  }
  return inputs;
}

// A sector no input holds clean, rebuilt bit by bit from the full copies
// with a data CRC error: each bit the value most of them hold, the earliest
// copy's where as many hold each. OUT's record is the earliest copy's, its
// error status kept.
struct RebuiltSector {
  SectorKey sector;
  InputSet copies = 0;  // the inputs whose copies voted
  int differing = 0;    // bytes the copies do not all agree on
  int ties = 0;         // bits decided by the earliest copy
};

struct ShortCopy {
  SectorKey sector;
  int bytes = 0;
  int taken = 0;
};

struct Missing {
  int track = 0;
  int r = 0;
};

// Where OUT's copy of each sector of the volume's geometry came from: an
// input's index, or one of these. Track 0, which the run never reads, by R
// alone, whatever the records' C, H and N.
constexpr int kNoSource = -1;
constexpr int kRebuiltSource = -2;
using SourceTable = std::array<std::array<int, vol::kSectorsPerTrack>, vol::kTrackCount>;

// How one input's copy of a sector of `sources` read, as the mend weighed
// it: the first record of the sector's ID in the input's track (on track 0,
// of the ID whose R OUT's `sources` tells).
struct SectorReading {
  bool held = false;         // the input holds a copy
  bool full = false;         // of at least 128 << N data bytes
  bool clean = false;        // full, read without error, no deleted mark
  std::uint8_t status = 0;   // byte 8 of its record
  std::uint8_t deleted = 0;  // byte 7
  std::uint16_t bytes = 0;   // data bytes the input holds of it
};

struct DiskMend {
  int index = 0;
  int sectors = 0;        // records OUT holds
  std::vector<int> from;  // per input: sectors taken from it (none rebuilt)
  int countsRewritten = 0;
  std::vector<std::optional<std::int64_t>> oldSize;  // per input; none where it lacks the disk
  std::int64_t newSize = 0;
  std::vector<Conflict> conflicts;
  std::vector<ErrorCopy> fromErrors;
  std::vector<RebuiltSector> rebuilt;
  std::vector<ShortCopy> shortCopies;
  std::vector<Missing> missing;  // the volume's sectors OUT lacks
  std::vector<DiskFinding> findings;
  SourceTable sources{};
  // Per sector of `sources`, track by track, then per input, when the mend
  // keeps them (MendOptions::readings): see readingOf.
  std::vector<SectorReading> readings;
  bool volume = false;  // OUT's disk carries the volume format
};

// Input `input`'s copy of the sector of `sources` at track `track`, `r`,
// of a disk that keeps its readings.
inline const SectorReading& readingOf(const DiskMend& disk, int track, int r, int input) {
  const auto inputs = disk.from.size();
  return disk.readings[static_cast<std::size_t>(vol::clusterAt(track, r)) * inputs +
                       static_cast<std::size_t>(input)];
}

struct InputSummary {
  std::string path;
  int disks = 0;
  std::int64_t trailingDropped = 0;
};

// What quillonfile will extract from OUT, in the checker's words.
struct FileCounts {
  int files = 0;
  int ok = 0;
  int suspect = 0;
  int damaged = 0;
  int other = 0;  // replaced, skipped, broken, not reached
};

struct MendReport {
  std::vector<InputSummary> inputs;
  std::string output;
  std::vector<InputFinding> findings;
  std::vector<DiskMend> disks;
  FileCounts files;
  int status = 0;
};

// Takes OUT's bytes as they are made: each disk's header is written first
// as a stand-in and then again, once its tracks are written; a disk found
// to be dumps of different disks is cut back and written again. False
// stops the mend.
struct ByteSink {
  std::function<bool(const unsigned char* bytes, std::size_t size)> write;  // at the end
  std::function<bool(std::int64_t at, const unsigned char* bytes, std::size_t size)> patch;
  std::function<bool(std::int64_t size)> truncate;  // the end moves back to `size`
  // Optional: room at the end for `size` bytes, at most kMaxRoom, which the
  // mend fills in place and then hands over with `commit`; null when the
  // sink failed. Without it, sector data goes through `write`.
  std::function<unsigned char*(std::size_t size)> room;
  std::function<void(std::size_t size)> commit;
};

struct MendOptions {
  // False: a sector no input holds clean is taken from the copy most
  // copies with an error agree with, as when fewer than three can vote.
  bool rebuild = true;
  // True: each disk keeps its `readings`, for a map that tells them.
  bool readings = false;
};

enum class MendResult {
  kWritten,
  kNoRecords,   // no input holds a disk with any record
  kTooLarge,    // OUT would not fit the 32-bit offsets
  kReadError,   // an input could not be read
  kWriteError,  // the sink refused
};

// Mends `inputs` (open images, paired disk by disk) into `sink`, filling
// the report's inputs, findings and disks. Holds the records of one disk of
// each input at a time; sector data is read as OUT is written.
MendResult mendImages(const std::vector<DiskImage*>& inputs, const ByteSink& sink,
                      MendReport& report, int& failedInput, const MendOptions& options = {});

// Whether the sector is one the volume format reads.
inline bool isVolumeSector(const SectorKey& sector) {
  return vol::isVolumeSector(sector.track, sector.c, sector.h, sector.r, sector.n);
}

// Whether the sector is one `sources` tells of: one of the volume's
// geometry, or on track 0, which the run never reads, any of R 1 to 5,
// whatever ID the disk gives its track 0.
inline bool isSourcesSector(const SectorKey& sector) {
  return sector.track == 0 ? sector.r >= vol::kFirstSectorId && sector.r <= vol::kLastSectorId
                           : isVolumeSector(sector);
}

}  // namespace mend

#endif
