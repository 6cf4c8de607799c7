#ifndef QUILLONFILE_CHECK_CHECK_REPORT_H
#define QUILLONFILE_CHECK_CHECK_REPORT_H

// What a run of quillonfile on an image will write, file by file, found by
// reading the image exactly as the run does: the same index, the same
// selection of each disk, the same load into one volume that is not cleared
// between disks. Nothing is written.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/hashes.h"
#include "image/disk_image.h"
#include "volume/file_name.h"
#include "volume/plan.h"
#include "volume/volume.h"

namespace check {

// Where the bytes of a sector come from when the load did not put this
// disk's in place: an earlier disk of the run, or the zeros of the start.
constexpr int kZeros = -1;

// kSuspect: written whole and from this disk's own sectors as far as the
// run can tell, but the dump recorded trouble with one of them, or its bytes
// lie past every disk, where the size fields may be wrong.
enum class FileStatus {
  kOk,
  kSuspect,
  kDamaged,
  kReplaced,
  kSkipped,
  kBroken,
  kNotReached,
  kCount
};

enum class FindingKind {
  kBroken,         // the chain names no cluster or comes back to one
  kSkipped,        // the name cannot be a file on this host
  kWindowsSkips,   // a name this host takes but Windows would pass over
  kReplaced,       // a later entry writes a file of the same name
  kMissing,        // a cluster whose sector the load did not put in place
  kTrack0,         // clusters 0 to 4: never read, written as zeros
  kSystem,         // clusters 5 to 8: the FAT and directory sectors
  kShared,         // clusters in the chain of another file of the disk too
  kNotReached,     // an earlier broken chain ended the run
  kDirectory,      // the entry comes from directory bytes that are not this disk's
  kFat,            // the chain follows FAT links that are not this disk's
  kDeletedMark,    // the dump recorded a deleted data mark for the sector
  kRecordedError,  // the dump recorded that the drive could not read the sector cleanly
  kOutsideDisk,    // the sector's record or data lie outside this disk's bytes
  // Of a disk rather than a file:
  kPastEnd,     // its size field runs past the end of the image
  kFormat,      // it does not carry the volume format
  kCountsZero,  // every record it holds gives a sector count of 0
  // Of the image:
  kNoDisk,  // no disk header at all, such as an empty file
  // Of an IMD image's own structure (ContainerFindingKind):
  kCutComment,       // its comment never ends: nothing can be read
  kCutFile,          // the file ends inside a track
  kTrackTwice,       // a track given again: the first is read
  kTrackOutOfRange,  // a track past index 163 or on a head above 1: not read
  kUnknownValue,     // a value the format has not: nothing after it is read
  // Of a pipe's or the standard input's copy: more bytes than the offsets
  // address came, and only those are read.
  kPastCopyLimit,
  kCount
};

enum class DiskFormat {
  kVolume,  // some data track holds a record of the volume's geometry
  kOther,   // records, none of that geometry: another file system
  kEmpty,   // no track yields a record at all: no D88 disk
  kCount
};

enum class BrokenWay { kFirstCluster, kLink, kLoop, kCount };

// The system sector a finding is about: none (a file's own cluster), the
// directory or the FAT.
enum class SystemRole { kNone, kDirectory, kFat, kCount };

// Where the bytes of a sector lie that are not its own disk's: another
// disk's span (its index), or past every disk's.
constexpr int kAfterLastDisk = -2;

struct Finding {
  explicit Finding(FindingKind what) : kind(what) {}
  FindingKind kind;
  std::vector<int> clusters;  // the clusters concerned
  // kBroken: how, at which cluster (the last one written, or the first
  // cluster itself) and the link or first cluster that breaks it.
  BrokenWay broken = BrokenWay::kLink;
  int at = -1;
  int link = -1;
  // kMissing: the sector, why the load did not put it in place, how many of
  // its first bytes are this disk's all the same, and what is written
  // after them. kDirectory, kFat: writtenFrom is whose bytes they are.
  int track = -1;
  int r = -1;
  int writtenFrom = kZeros;
  int present = 0;
  SectorFault why = SectorFault::kNone;
  // kSkipped, kWindowsSkips: why.
  NameProblem problem = NameProblem::kNone;
  // kReplaced: the entry that replaces it; kShared: the other entries.
  std::vector<std::pair<int, int>> others;  // (disk, entry)
  // kPastEnd: how many bytes of the disk the image lacks.
  std::int64_t bytes = 0;
  // kFormat: what the disk is, and for kOther the size code most of its
  // records give.
  DiskFormat format = DiskFormat::kVolume;
  int sizeCode = -1;
  // kDeletedMark, kRecordedError, kOutsideDisk: the system sector concerned
  // (with track and r), or kNone for the cluster in `clusters`.
  SystemRole role = SystemRole::kNone;
  // kRecordedError: the status byte the dump recorded.
  int recordedStatus = 0;
  // kOutsideDisk: the disk whose span holds the bytes, or kAfterLastDisk.
  int in = kAfterLastDisk;
  // The findings of an image's own structure: where in the file (for
  // kPastCopyLimit, where the copy stops), and the track's cylinder and
  // head as the file gives them (-1: none read).
  std::int64_t offset = -1;
  int cylinder = -1;
  int head = -1;
};

// A sector of the volume's geometry whose record says more than that it
// was read without trouble: its status byte and whether it was written with
// a deleted data mark.
struct RecordedSector {
  int track;
  int r;
  int status;
  bool deleted;
};

struct FileReport {
  int entry = 0;
  std::string name;  // the bytes the run creates it by
  int firstCluster = 0;
  std::vector<int> clusters;  // as written, up to a break
  std::int64_t bytes = 0;
  FileStatus status = FileStatus::kOk;
  std::vector<Finding> findings;
  // What the run does with the entry, as its disk's plan decides.
  EntryAction action = EntryAction::kWrite;
  bool reached = true;
  // When asked for: of the bytes the run writes for it (those before the
  // break of a chain it ends on). None for an entry it writes no file for.
  hashes::Digests hashes;
};

// Whether the run writes a file for the entry (a later one may replace it).
inline bool runWrites(const FileReport& file) {
  return file.reached && createsFile(file.action);
}

// A sector of a data track the load did not put in place whole: its first
// `present` bytes are this disk's, those after them `writtenFrom`'s (when
// several earlier disks each left part of the sector, the one whose bytes
// come right after).
struct MissingSector {
  int track;
  int r;
  int writtenFrom;  // kZeros or a disk
  int present;
  SectorFault why;
};

struct DiskReport {
  int index = 0;
  std::int64_t offset = 0;  // in the image
  // An earlier disk at the same offset, which the run reads again; -1.
  int repeats = -1;
  std::string directory;  // "000"...; empty with -d
  std::string name;
  int media = 0;
  std::int64_t sizeField = 0;
  DiskFormat format = DiskFormat::kVolume;
  std::vector<MissingSector> missingSectors;
  // Whose bytes each directory sector (R2 to R4) and the FAT hold: this
  // disk's when all of them are, else whose bytes the first of them that are
  // not this disk's are.
  int directoryFrom[3] = {kZeros, kZeros, kZeros};
  // How many first bytes of each directory sector are this disk's.
  int directoryPresent[3] = {0, 0, 0};
  int fatFrom = kZeros;
  // Of the disk itself: kPastEnd, kFormat, kCountsZero, and the system
  // sectors' kDeletedMark, kRecordedError, kOutsideDisk.
  std::vector<Finding> findings;
  std::vector<RecordedSector> recorded;
  // The clusters whose sector this disk's load took from bytes outside the
  // disk, in ascending order.
  std::vector<int> foreignClusters;
  std::vector<FileReport> files;
  // Whether the run gets to the disk: no earlier disk's chain ends it.
  bool reached = true;
  // When asked for: of the disk's volume data, tracks 1 to 79 (R1 to R5 of
  // each) as its load puts them into a data area of zeros, short sectors
  // included: the disk's own bytes alone, whatever an earlier disk left in
  // the run's volume, and the same in any container.
  hashes::Digests hashes;
};

struct ImageReport {
  std::string image;
  Container container = Container::kD88;
  std::int64_t imageSize = 0;
  int diskCount = 0;
  // Ignored by the run: disks after the 64th (at least this many) and bytes
  // after the last disk (none when the size fields never move past it).
  // disksPastLimitAtLeast: the count stopped at its bound, and what lies
  // after it is not counted as bytes.
  int disksPastLimit = 0;
  bool disksPastLimitAtLeast = false;
  std::int64_t trailingBytes = 0;
  // How many of the trailing bytes the run reads all the same, as sectors
  // of a disk whose size field falls short of them.
  std::int64_t trailingBytesRead = 0;
  // Of the image itself: kNoDisk, those of its own structure, and
  // kPastCopyLimit.
  std::vector<Finding> findings;
  std::vector<DiskReport> disks;
  bool ok = true;
  // When asked for: of the image file's bytes, as read.
  hashes::Digests hashes;
};

// Called for each disk the check reads, once its files are known, with the
// volume as the run holds it when it writes them and what its load put in
// place: for a reader of the bytes the run writes, such as their hashes.
using WrittenBytesReader =
    std::function<void(const Volume& volume, const LoadReport& load, DiskReport& disk)>;

struct CheckOptions {
  bool makeSubdirs = true;  // false: the run of `quillonfile image -d`
  PathRules rules = kHostPathRules;
  // Only the first this many disks are checked and reported; the index
  // finds at most 64. A bound on the work of one check, for fuzzing.
  int diskLimit = 64;
  // With a reader, the load copies every track into the volume, as the
  // run's does; without, only the FAT's, which is all a check reads.
  WrittenBytesReader readWrittenBytes;
};

// Reads every disk of the open image as the run does and reports it. Like
// the run, it keeps its one volume in static storage: one check at a time.
ImageReport checkImage(DiskImage& image, const std::string& path, const CheckOptions& options);

// Whether every file is written whole and as the disk holds it, with no
// finding; the report can still fail on findings outside the files.
bool everyFileOk(const ImageReport& report);

}  // namespace check

#endif
