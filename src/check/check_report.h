#ifndef QUILLONFILE_CHECK_CHECK_REPORT_H
#define QUILLONFILE_CHECK_CHECK_REPORT_H

// What a run of quillonfile on an image will write, file by file, found by
// reading the image exactly as the run does: the same index, the same
// selection of each disk, the same load into one volume that is not cleared
// between disks. Nothing is written.

#include <cstdint>
#include <string>
#include <vector>

#include "volume/file_name.h"

class D88Image;

namespace check {

// Where the bytes of a sector come from when the load did not put this
// disk's in place: an earlier disk of the run, or the zeros of the start.
constexpr int kZeros = -1;

enum class FileStatus { kOk, kDamaged, kReplaced, kSkipped, kBroken, kNotReached };
const char* statusWord(FileStatus status);

enum class FindingKind {
  kBroken,        // the chain names no cluster or comes back to one
  kSkipped,       // the name cannot be a file on this host
  kWindowsSkips,  // a name this host takes but Windows would pass over
  kReplaced,      // a later entry writes a file of the same name
  kMissing,       // a cluster whose sector the load did not put in place
  kTrack0,        // clusters 0 to 4: never read, written as zeros
  kSystem,        // clusters 5 to 8: the FAT and directory sectors
  kShared,        // clusters in the chain of another file of the disk too
  kNotReached,    // an earlier broken chain ended the run
};
const char* findingWord(FindingKind kind);

enum class BrokenWay { kFirstCluster, kLink, kLoop };
const char* brokenWord(BrokenWay way);

struct Finding {
  explicit Finding(FindingKind what) : kind(what) {}
  FindingKind kind;
  std::vector<int> clusters;  // the clusters concerned
  // kBroken: how, at which cluster (the last one written, or the first
  // cluster itself) and the link or first cluster that breaks it.
  BrokenWay broken = BrokenWay::kLink;
  int at = -1;
  int link = -1;
  // kMissing: the sector and what is written there instead.
  int track = -1;
  int r = -1;
  int writtenFrom = kZeros;
  // kSkipped, kWindowsSkips: why.
  NameProblem problem = NameProblem::kNone;
  // kReplaced: the entry that replaces it; kShared: the other entries.
  std::vector<std::pair<int, int>> others;  // (disk, entry)
};

struct FileReport {
  int entry = 0;
  std::string name;  // the bytes the run creates it by
  int firstCluster = 0;
  std::vector<int> clusters;  // as written, up to a break
  std::int64_t bytes = 0;
  FileStatus status = FileStatus::kOk;
  std::vector<Finding> findings;
};

struct MissingSector {
  int track;
  int r;
  int writtenFrom;  // kZeros or a disk
};

struct DiskReport {
  int index = 0;
  std::string directory;  // "000"...; empty with -d
  std::string name;
  int media = 0;
  std::int64_t sizeField = 0;
  std::vector<MissingSector> missingSectors;
  // The disk whose bytes each directory sector (R2 to R4) and the FAT hold.
  int directoryFrom[3] = {kZeros, kZeros, kZeros};
  int fatFrom = kZeros;
  std::vector<FileReport> files;
};

struct ImageReport {
  std::string image;
  std::int64_t imageSize = 0;
  int diskCount = 0;
  // Ignored by the run: disks after the 64th (at least this many) and bytes
  // after the last disk.
  int disksPastLimit = 0;
  std::int64_t trailingBytes = 0;
  std::vector<DiskReport> disks;
  bool ok = true;
};

struct CheckOptions {
  bool makeSubdirs = true;  // false: the run of `quillonfile image -d`
  PathRules rules = kHostPathRules;
};

// Reads every disk of the open image as the run does and reports it.
ImageReport checkImage(D88Image& image, const std::string& path, const CheckOptions& options);

}  // namespace check

#endif
