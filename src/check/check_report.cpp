#include "check/check_report.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "check/missing_why.h"
#include "check/sector_sources.h"
#include "common/cp932.h"
#include "common/little_endian.h"
#include "volume/chain.h"
#include "volume/volume.h"

namespace check {

namespace {

// Counting the disks after the 64th stops here, one header read each: an
// image of bare headers this many would be 45 MB.
constexpr int kMaxDisksPastLimit = 65536;

// Whose bytes a sector holds, byte by byte. A load puts a sector's first
// bytes in place (all of them, or as many as a short record or the image
// holds) and leaves the rest as they were, so the sector is a stack of such
// beginnings, the latest first: pieces ending at ascending offsets, each
// the bytes of one disk up to its end. Past the last end lie the zeros the
// run starts with.
class SectorSource {
 public:
  void clear() { count_ = 0; }
  void place(int bytes, int disk) {
    if (bytes <= 0) return;
    int covered = 0;
    while (covered < count_ && pieces_[covered].end <= bytes) ++covered;
    // Each load adds one piece at most, so there are never more than disks.
    const int kept = std::min(count_ - covered, kMaxPieces - 1);
    std::copy_backward(pieces_ + covered, pieces_ + covered + kept, pieces_ + 1 + kept);
    pieces_[0] = Piece{bytes, disk};
    count_ = kept + 1;
  }
  // The disk whose byte `at` is, or kZeros.
  int at(int byte) const {
    for (int i = 0; i < count_; ++i) {
      if (byte < pieces_[i].end) return pieces_[i].from;
    }
    return kZeros;
  }
  // How many first bytes are `disk`'s: only the latest load can have put
  // its bytes first.
  int heldBy(int disk) const { return count_ > 0 && pieces_[0].from == disk ? pieces_[0].end : 0; }

 private:
  static constexpr int kMaxPieces = DiskImage::kMaxDisks;
  struct Piece {
    int end;
    int from;
  };
  Piece pieces_[kMaxPieces];
  int count_ = 0;
};

// Which disk's load put each byte of the volume in place, as the run's one
// volume carries them from disk to disk.
struct Sources {
  SectorSource cluster[vol::kClusterCount];
  SectorSource directory[vol::kDirectorySectors];
  void clear() {
    for (SectorSource& source : cluster) source.clear();
    for (SectorSource& source : directory) source.clear();
  }
};

// Whose bytes [begin, end) of a sector are, when not all `disk`'s: those of
// the first byte that is not; `disk` when all are.
int foreignSource(const SectorSource& source, int begin, int end, int disk) {
  const int first = std::max(begin, source.heldBy(disk));
  return first >= end ? disk : source.at(first);
}

std::string diskDirName(int index) {
  char name[16];
  (void)std::snprintf(name, sizeof name, "%03d", index);
  return name;
}

// Records what this disk's load put in place, and what it left.
void noteLoad(const LoadReport& load, int disk, Sources& sources, DiskReport& report) {
  report.missingSectors.reserve(static_cast<std::size_t>(vol::kTrackCount - 1) *
                                vol::kSectorsPerTrack);
  for (int t = 1; t < vol::kTrackCount; ++t) {
    for (int r = vol::kFirstSectorId; r <= vol::kLastSectorId; ++r) {
      const int cluster = vol::clusterAt(t, r);
      const SectorOutcome& outcome = load.ofCluster(cluster);
      SectorSource& source = sources.cluster[cluster];
      source.place(outcome.held, disk);
      if (outcome.held < vol::kSectorSize) {
        report.missingSectors.push_back(
            {t, r, source.at(outcome.held), outcome.held, outcome.fault});
      }
    }
  }
  for (int s = 0; s < vol::kDirectorySectors; ++s) {
    sources.directory[s].place(load.directory[s].held, disk);
    report.directoryFrom[s] = foreignSource(sources.directory[s], 0, vol::kSectorSize, disk);
    report.directoryPresent[s] = sources.directory[s].heldBy(disk);
  }
  report.fatFrom = foreignSource(sources.cluster[vol::kFatCluster], 0, vol::kSectorSize, disk);
}

Finding brokenFinding(const Chain& chain, int firstCluster) {
  Finding finding{FindingKind::kBroken};
  finding.link = chain.breakingLink;
  if (chain.length == 0) {
    finding.broken = BrokenWay::kFirstCluster;
    finding.link = firstCluster;
  } else {
    finding.at = chain.clusters[chain.length - 1];
    finding.broken = chain.breakingLink < vol::kClusterCount ? BrokenWay::kLoop : BrokenWay::kLink;
  }
  return finding;
}

// The clusters of a written file whose bytes are not this disk's as it
// holds them.
void addDamage(const FileReport& file, int disk, const Sources& sources, const LoadReport& load,
               std::vector<Finding>& findings) {
  Finding track0{FindingKind::kTrack0};
  Finding system{FindingKind::kSystem};
  for (int c : file.clusters) {
    if (vol::isTrack0Cluster(c)) {
      track0.clusters.push_back(c);
      continue;
    }
    if (vol::isSystemCluster(c)) system.clusters.push_back(c);
    const SectorSource& source = sources.cluster[c];
    const int present = source.heldBy(disk);
    if (present < vol::kSectorSize) {
      Finding missing{FindingKind::kMissing};
      missing.clusters = {c};
      missing.track = vol::trackOf(c);
      missing.r = vol::sectorIdOf(c);
      missing.writtenFrom = source.at(present);
      missing.present = present;
      missing.why = load.ofCluster(c).fault;
      findings.push_back(missing);
    }
  }
  if (!track0.clusters.empty()) findings.push_back(track0);
  if (!system.clusters.empty()) findings.push_back(system);
}

// The FAT links the chain was followed through (one for each cluster it
// holds) that are not this disk's: the chain is then another disk's, or
// made of zeros.
void addForeignFat(const Chain& chain, int disk, const Sources& sources,
                   std::vector<Finding>& findings) {
  const SectorSource& fat = sources.cluster[vol::kFatCluster];
  for (int i = 0; i < chain.length; ++i) {
    const int link = chain.clusters[i] * vol::kFatLinkSize;
    const int from = foreignSource(fat, link, link + vol::kFatLinkSize, disk);
    if (from == disk) continue;
    Finding foreign{FindingKind::kFat};
    foreign.writtenFrom = from;
    findings.push_back(foreign);
    return;
  }
}

// Clusters that the chains of two entries of the disk both hold: the FAT
// links them crosswise, so at most one of the files can be right. Linear in
// the clusters of all chains, however many entries share them.
void addSharing(DiskReport& disk) {
  using Entries = std::bitset<vol::kDirEntryCount>;
  std::vector<Entries> owners(vol::kClusterCount);
  // Per cluster, whether more than one entry's chain holds it.
  std::bitset<vol::kClusterCount> sharedClusters;
  for (const FileReport& file : disk.files) {
    for (int c : file.clusters) {
      Entries& holders = owners[static_cast<std::size_t>(c)];
      const auto entry = static_cast<std::size_t>(file.entry);
      if (holders.any() && !holders.test(entry)) sharedClusters.set(static_cast<std::size_t>(c));
      holders.set(entry);
    }
  }
  if (sharedClusters.none()) return;
  for (FileReport& file : disk.files) {
    if (!runWrites(file)) continue;
    Finding shared(FindingKind::kShared);
    Entries others;
    for (int c : file.clusters) {
      const Entries& holders = owners[static_cast<std::size_t>(c)];
      if (holders.count() < 2) continue;
      shared.clusters.push_back(c);
      others |= holders;
    }
    if (shared.clusters.empty()) continue;
    others.reset(static_cast<std::size_t>(file.entry));
    for (std::size_t e = 0; e < others.size(); ++e) {
      if (others.test(e)) shared.others.emplace_back(disk.index, static_cast<int>(e));
    }
    file.findings.push_back(shared);
    if (file.status == FileStatus::kOk || file.status == FileStatus::kSuspect) {
      file.status = FileStatus::kDamaged;
    }
  }
}

// Names the host takes as the same file: the same bytes; on Windows the
// same characters once both are upper-cased as Windows compares names,
// three bytes a character. A name Windows rules let through is Shift_JIS
// throughout.
std::string sameFileKey(const std::string& name, PathRules rules) {
  if (rules == PathRules::kPosix) return name;
  std::string key;
  const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
  for (std::size_t at = 0; at < name.size();) {
    std::size_t length = 1;
    const std::uint32_t code =
        cp932::upperCase(cp932::decodeCharacter(bytes + at, name.size() - at, length));
    key += static_cast<char>(code >> 16 & 0xFF);
    key += static_cast<char>(code >> 8 & 0xFF);
    key += static_cast<char>(code & 0xFF);
    at += length;
  }
  return key;
}

// A written file is replaced when a later written entry of the run has the
// same name in the same directory.
void markReplaced(ImageReport& report, const CheckOptions& options) {
  // Per directory, the last writer of each name.
  std::unordered_map<std::string, std::unordered_map<std::string, std::pair<int, int>>> writers;
  for (auto disk = report.disks.rbegin(); disk != report.disks.rend(); ++disk) {
    auto& lastWriter = writers[disk->directory];
    lastWriter.reserve(lastWriter.size() + disk->files.size());
    for (auto file = disk->files.rbegin(); file != disk->files.rend(); ++file) {
      if (!runWrites(*file)) continue;
      std::string key = sameFileKey(file->name, options.rules);
      const auto writer = lastWriter.find(key);
      if (writer == lastWriter.end()) {
        lastWriter.emplace(std::move(key), std::make_pair(disk->index, file->entry));
        continue;
      }
      Finding replaced{FindingKind::kReplaced};
      replaced.others = {writer->second};
      file->findings.insert(file->findings.begin(), replaced);
      if (file->status != FileStatus::kBroken) file->status = FileStatus::kReplaced;
    }
  }
}

// The finding for an entry read from directory bytes that are not this
// disk's, if it is one; whether it is.
bool addForeignEntry(int index, int disk, const Sources& sources, std::vector<Finding>& findings) {
  const int at = vol::entryOffset(index);
  const int inSector = at % vol::kSectorSize;
  const int from = foreignSource(sources.directory[at / vol::kSectorSize], inSector,
                                 inSector + vol::kDirEntrySize, disk);
  if (from == disk) return false;
  Finding foreign{FindingKind::kDirectory};
  foreign.writtenFrom = from;
  findings.push_back(foreign);
  return true;
}

// The plan's entry, with what the loads tell of the bytes the run writes
// for it.
FileReport checkEntry(const EntryPlan& planned, int disk, const Sources& sources,
                      const LoadReport& load) {
  FileReport file;
  file.entry = planned.entry.index;
  file.name = planned.name.data();
  file.firstCluster = planned.entry.firstCluster;
  file.action = planned.action;
  file.reached = planned.reached;
  const Chain& chain = planned.chain;
  file.clusters.assign(chain.clusters, chain.clusters + chain.length);

  if (planned.problem == NameProblem::kNone && planned.windowsProblem != NameProblem::kNone) {
    Finding windows{FindingKind::kWindowsSkips};
    windows.problem = planned.windowsProblem;
    file.findings.push_back(windows);
  }
  const bool foreignEntry = addForeignEntry(file.entry, disk, sources, file.findings);
  if (!planned.reached) {
    file.status = FileStatus::kNotReached;
    file.findings.insert(file.findings.begin(), Finding{FindingKind::kNotReached});
    return file;
  }
  if (planned.action == EntryAction::kPassOver) {
    file.status = FileStatus::kSkipped;
    Finding skipped{FindingKind::kSkipped};
    skipped.problem = planned.problem;
    file.findings.insert(file.findings.begin(), skipped);
    return file;
  }
  file.bytes = static_cast<std::int64_t>(chain.length) * vol::kClusterSize;
  std::vector<Finding> damage;
  addForeignFat(chain, disk, sources, damage);
  addDamage(file, disk, sources, load, damage);
  if (planned.action == EntryAction::kWriteThenEnd) {
    // The run writes the clusters before the break, then stops.
    file.status = FileStatus::kBroken;
    file.findings.insert(file.findings.begin(), brokenFinding(chain, file.firstCluster));
  } else if (!damage.empty() || foreignEntry) {
    file.status = FileStatus::kDamaged;
  }
  file.findings.insert(file.findings.end(), damage.begin(), damage.end());
  return file;
}

void checkDirectory(const DiskPlan& plan, const Sources& sources, const LoadReport& load,
                    DiskReport& disk) {
  disk.reached = plan.reached;
  disk.files.reserve(static_cast<std::size_t>(plan.count));
  for (int i = 0; i < plan.count; ++i) {
    disk.files.push_back(checkEntry(plan.entries[i], disk.index, sources, load));
  }
}

// Whether a record of the volume's geometry for data track t.
bool isVolumeRecord(int t, const TrackRecord& record) {
  return vol::isVolumeSector(t, record.c, record.h, record.r, record.n);
}

// Whether the load found a record of some sector among the records its
// track's own bytes hold: a record of the volume's geometry whose count is
// not 0 (a count of 0 ends a scan before the ID is looked at), which the
// walk of the disk's records finds too. A scan that ran past its track's
// bytes, into the next disk say, found records that tell nothing of this
// disk.
bool loadFoundOwnRecord(DiskImage& image, const LoadReport& load) {
  TrackRecords walked;
  for (int t = 1; t < vol::kTrackCount; ++t) {
    bool isWalked = false;
    for (const SectorOutcome& outcome : load.tracks[t]) {
      if (outcome.recordAt < 0) continue;
      if (!isWalked) {
        image.readTrackRecords(t, walked);
        isWalked = true;
      }
      const bool own = std::any_of(
          walked.records.begin(), walked.records.end(),
          [&outcome](const TrackRecord& record) { return record.position == outcome.recordAt; });
      if (own) return true;
    }
  }
  return false;
}

// What the disk is, from the records its tracks hold (whatever their
// counts and sizes); `sizeCode` the most common size code when none has the
// volume's geometry, and whether records there are and every one gives a
// sector count of 0, which the run takes for the end of each track.
DiskFormat tellFormat(DiskImage& image, const LoadReport& load, int& sizeCode,
                      bool& everyCountZero) {
  everyCountZero = false;
  if (loadFoundOwnRecord(image, load)) return DiskFormat::kVolume;
  int codes[256] = {};
  bool anyRecord = false;
  bool anyCount = false;
  bool volume = false;
  for (int t = 0; t < DiskImage::kTrackCount; ++t) {
    for (const TrackRecord& record : image.readTrackRecords(t).records) {
      volume = volume || isVolumeRecord(t, record);
      anyCount = anyCount || record.sectorCount != 0;
      ++codes[record.n];
      anyRecord = true;
    }
  }
  everyCountZero = anyRecord && !anyCount;
  if (volume) return DiskFormat::kVolume;
  if (!anyRecord) return DiskFormat::kEmpty;
  sizeCode = static_cast<int>(std::max_element(codes, codes + 256) - codes);
  return DiskFormat::kOther;
}

void addDiskFindings(DiskImage& image, const LoadReport& load, const ImageReport& report,
                     DiskReport& disk) {
  const std::int64_t end = disk.offset + disk.sizeField;
  if (end > report.imageSize) {
    Finding pastEnd{FindingKind::kPastEnd};
    pastEnd.bytes = end - report.imageSize;
    disk.findings.push_back(pastEnd);
  }
  int sizeCode = -1;
  bool everyCountZero = false;
  if (disk.repeats >= 0) {
    // The same header at the same offset: the same tracks.
    const DiskReport& first = report.disks[static_cast<std::size_t>(disk.repeats)];
    disk.format = first.format;
    for (const Finding& finding : first.findings) {
      if (finding.kind == FindingKind::kFormat) sizeCode = finding.sizeCode;
      everyCountZero = everyCountZero || finding.kind == FindingKind::kCountsZero;
    }
  } else {
    disk.format = tellFormat(image, load, sizeCode, everyCountZero);
  }
  if (everyCountZero) disk.findings.push_back(Finding{FindingKind::kCountsZero});
  if (disk.format != DiskFormat::kVolume) {
    Finding format{FindingKind::kFormat};
    format.format = disk.format;
    format.sizeCode = sizeCode;
    disk.findings.push_back(format);
  }
}

int earlierDiskAt(const ImageReport& report, std::int64_t offset) {
  for (const DiskReport& disk : report.disks) {
    if (disk.offset == offset) return disk.index;
  }
  return -1;
}

bool diskIsWhole(const DiskReport& disk) {
  if (!disk.missingSectors.empty() || !disk.findings.empty()) return false;
  if (disk.fatFrom != disk.index) return false;
  for (int from : disk.directoryFrom) {
    if (from != disk.index) return false;
  }
  return true;
}

FindingKind containerFindingKind(ContainerFindingKind kind) {
  switch (kind) {
    case ContainerFindingKind::kCutComment:
      return FindingKind::kCutComment;
    case ContainerFindingKind::kCutFile:
      return FindingKind::kCutFile;
    case ContainerFindingKind::kTrackTwice:
      return FindingKind::kTrackTwice;
    case ContainerFindingKind::kTrackOutOfRange:
      return FindingKind::kTrackOutOfRange;
    case ContainerFindingKind::kPastCopyLimit:
      return FindingKind::kPastCopyLimit;
    case ContainerFindingKind::kUnknownValue:
      break;
  }
  return FindingKind::kUnknownValue;
}

// Disks after the 64th, and bytes after the last disk: only where the size
// fields move on past the last disk checked (at `lastOffset`; -1 for none),
// since a chain that does not lists the same disks again.
// A count that stops at its bound leaves unknown what follows: it is not
// counted as bytes. Returns where the trailing bytes start, -1 for none.
std::int64_t noteWhatLiesBeyond(DiskImage& image, std::int64_t lastOffset, ImageReport& report) {
  std::int64_t end = 0;
  report.disksPastLimit = image.countDisksPastIndex(kMaxDisksPastLimit, end);
  report.disksPastLimitAtLeast = report.disksPastLimit >= kMaxDisksPastLimit;
  if (report.disksPastLimitAtLeast) return -1;
  const bool movesOn = lastOffset < 0 || end > lastOffset;
  if (!movesOn || end < 0 || end >= report.imageSize) return -1;
  report.trailingBytes = report.imageSize - end;
  return end;
}

// What was found wrong with the file itself.
void addContainerFindings(const DiskImage& image, ImageReport& report) {
  for (const ContainerFinding& found : image.containerFindings()) {
    Finding finding{containerFindingKind(found.kind)};
    finding.offset = found.at;
    finding.cylinder = found.cylinder;
    finding.head = found.head;
    report.findings.push_back(finding);
  }
}

bool isReportOk(const ImageReport& report) {
  if (report.disksPastLimit > 0 || report.trailingBytes > 0 || !everyFileOk(report)) return false;
  if (!report.findings.empty()) return false;
  return std::all_of(report.disks.begin(), report.disks.end(), diskIsWhole);
}

}  // namespace

bool everyFileOk(const ImageReport& report) {
  for (const DiskReport& disk : report.disks) {
    for (const FileReport& file : disk.files) {
      if (file.status != FileStatus::kOk || !file.findings.empty()) return false;
    }
  }
  return true;
}

ImageReport checkImage(DiskImage& image, const std::string& path, const CheckOptions& options) {
  ImageReport report;
  report.image = path;
  report.imageSize = image.imageSize();
  report.diskCount = image.diskCount();

  // One volume for the whole run, loaded disk after disk without clearing,
  // in static storage as the run keeps it; all zeros at the start.
  static Volume volume;
  static Sources sources;
  static LoadReport load;
  static DiskPlan plan;
  std::memset(&volume, 0, sizeof volume);
  sources.clear();
  bool reached = true;
  report.container = image.container();
  addContainerFindings(image, report);
  // An image cut before any disk says why it has none.
  if (image.diskCount() == 0 && !image.holdsNothing()) {
    report.findings.push_back(Finding{FindingKind::kNoDisk});
  }
  const std::vector<DiskSpan> spans = diskSpans(image);
  const int checked = std::clamp(options.diskLimit, 0, image.diskCount());
  const std::int64_t trailingFrom =
      noteWhatLiesBeyond(image, checked > 0 ? spans[checked - 1].begin : -1, report);
  // Of the trailing bytes, those that disks' loads read as sectors are
  // counted apart.
  std::vector<ByteRange> read;
  for (int d = 0; d < checked; ++d) {
    (void)image.selectDisk(d);
    DiskReport disk;
    disk.index = d;
    disk.offset = image.currentDiskOffset();
    disk.repeats = earlierDiskAt(report, disk.offset);
    if (options.makeSubdirs) disk.directory = diskDirName(d);
    disk.name = image.diskName();
    disk.media = image.mediaType();
    disk.sizeField = image.diskSizeField();
    listTrack0Recorded(image, disk);
    // The checker itself reads no file's bytes: only the lookups and the
    // FAT.
    loadVolume(image, volume, &load,
               options.readWrittenBytes ? LoadedTracks::kAll : LoadedTracks::kSystemOnly);
    explainFaults(image, load);
    noteLoad(load, d, sources, disk);
    planDisk(volume, options.rules, reached, plan);
    reached = reached && !plan.endsRun;
    checkDirectory(plan, sources, load, disk);
    for (FileReport& file : disk.files) {
      if (runWrites(file)) addSectorFindings(load, spans, d, file);
    }
    if (options.readWrittenBytes) options.readWrittenBytes(volume, load, disk);
    addSharing(disk);
    addDiskFindings(image, load, report, disk);
    addSystemSectorFindings(load, spans, disk);
    listRecorded(image, load, disk);
    noteForeignClusters(load, spans, disk);
    if (trailingFrom >= 0) noteReadBytes(load, read);
    report.disks.push_back(std::move(disk));
  }
  markReplaced(report, options);
  if (trailingFrom >= 0)
    report.trailingBytesRead = bytesCovered(read, trailingFrom, report.imageSize);
  report.ok = isReportOk(report);
  return report;
}

}  // namespace check
