#include "check/check_report.h"

#include <bitset>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <utility>

#include "common/little_endian.h"
#include "d88/d88_image.h"
#include "volume/chain.h"
#include "volume/volume.h"

namespace check {

namespace {

// No sane image has more disks after the 64th than this; counting stops here.
constexpr int kMaxDisksPastLimit = 1024;
constexpr int kLastTrack0Cluster = vol::kSectorsPerTrack - 1;  // clusters 0 to 4
constexpr int kFatCluster = vol::kSystemTrack * vol::kSectorsPerTrack;
constexpr int kLastSystemCluster = kFatCluster + vol::kDirectorySectors;  // 5 to 8

// Which disk's load last put each sector in place, as the run's one volume
// carries them from disk to disk.
struct Sources {
  int cluster[vol::kClusterCount];
  int directory[vol::kDirectorySectors];
  Sources() {
    for (int& from : cluster) from = kZeros;
    for (int& from : directory) from = kZeros;
  }
};

std::string diskDirName(int index) {
  char name[16];
  (void)std::snprintf(name, sizeof name, "%03d", index);
  return name;
}

// Records what this disk's load put in place, and what it left.
void noteLoad(const LoadReport& load, int disk, Sources& sources, DiskReport& report) {
  for (int t = 1; t < vol::kTrackCount; ++t) {
    const int placed = load.trackBytes[t] / vol::kSectorSize;
    for (int s = 0; s < vol::kSectorsPerTrack; ++s) {
      int& from = sources.cluster[t * vol::kSectorsPerTrack + s];
      if (s < placed) {
        from = disk;
      } else {
        report.missingSectors.push_back({t, s + vol::kFirstSectorId, from});
      }
    }
  }
  const int placed = load.directoryBytes / vol::kSectorSize;
  for (int s = 0; s < vol::kDirectorySectors; ++s) {
    if (s < placed) sources.directory[s] = disk;
    report.directoryFrom[s] = sources.directory[s];
  }
  report.fatFrom = sources.cluster[kFatCluster];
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
void addDamage(const FileReport& file, int disk, const Sources& sources,
               std::vector<Finding>& findings) {
  Finding track0{FindingKind::kTrack0};
  Finding system{FindingKind::kSystem};
  for (int c : file.clusters) {
    if (c <= kLastTrack0Cluster) {
      track0.clusters.push_back(c);
      continue;
    }
    if (c <= kLastSystemCluster) system.clusters.push_back(c);
    if (sources.cluster[c] != disk) {
      Finding missing{FindingKind::kMissing};
      missing.clusters = {c};
      missing.track = c / vol::kSectorsPerTrack;
      missing.r = c % vol::kSectorsPerTrack + vol::kFirstSectorId;
      missing.writtenFrom = sources.cluster[c];
      findings.push_back(missing);
    }
  }
  if (!track0.clusters.empty()) findings.push_back(track0);
  if (!system.clusters.empty()) findings.push_back(system);
}

// Clusters that the chains of two entries of the disk both hold: the FAT
// links them crosswise, so at most one of the files can be right. Linear in
// the clusters of all chains, however many entries share them.
void addSharing(DiskReport& disk) {
  using Entries = std::bitset<vol::kDirEntryCount>;
  std::vector<Entries> owners(vol::kClusterCount);
  for (const FileReport& file : disk.files) {
    for (int c : file.clusters)
      owners[static_cast<std::size_t>(c)].set(static_cast<std::size_t>(file.entry));
  }
  for (FileReport& file : disk.files) {
    if (file.status == FileStatus::kSkipped || file.status == FileStatus::kNotReached) continue;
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
    if (file.status == FileStatus::kOk) file.status = FileStatus::kDamaged;
  }
}

bool isWritten(FileStatus status) {
  return status != FileStatus::kSkipped && status != FileStatus::kNotReached;
}

// Names the host takes as the same file: the same bytes, and on Windows the
// same letters in either case (outside Shift_JIS characters).
std::string sameFileKey(const std::string& name, PathRules rules) {
  if (rules == PathRules::kPosix) return name;
  std::string key = name;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto byte = static_cast<unsigned char>(key[i]);
    if (isShiftJisLead(byte)) {
      ++i;
    } else if (byte >= 'a' && byte <= 'z') {
      key[i] = static_cast<char>(byte - 'a' + 'A');
    }
  }
  return key;
}

// A written file is replaced when a later written entry of the run has the
// same name in the same directory.
void markReplaced(ImageReport& report, const CheckOptions& options) {
  std::unordered_map<std::string, std::pair<int, int>> lastWriter;
  for (auto disk = report.disks.rbegin(); disk != report.disks.rend(); ++disk) {
    for (auto file = disk->files.rbegin(); file != disk->files.rend(); ++file) {
      if (!isWritten(file->status)) continue;
      // A name holds no 0 byte, so the directory and the name stay apart.
      const std::string key = disk->directory + '\0' + sameFileKey(file->name, options.rules);
      const auto writer = lastWriter.find(key);
      if (writer == lastWriter.end()) {
        lastWriter[key] = {disk->index, file->entry};
        continue;
      }
      Finding replaced{FindingKind::kReplaced};
      replaced.others = {writer->second};
      file->findings.insert(file->findings.begin(), replaced);
      if (file->status != FileStatus::kBroken) file->status = FileStatus::kReplaced;
    }
  }
}

FileReport checkEntry(const Volume& volume, const unsigned char* entry, int index, int disk,
                      const Sources& sources, const CheckOptions& options, bool& stopped) {
  FileReport file;
  file.entry = index;
  file.name = buildFileName(entry).data();
  file.firstCluster = static_cast<int>(readLe16(entry + vol::kEntryFirstClusterOffset));
  static Chain chain;
  followChain(volume, file.firstCluster, chain);
  file.clusters.assign(chain.clusters, chain.clusters + chain.length);

  const NameProblem here = nameProblem(file.name.c_str(), options.rules);
  const NameProblem onWindows = nameProblem(file.name.c_str(), PathRules::kWindows);
  if (here == NameProblem::kNone && onWindows != NameProblem::kNone) {
    Finding windows{FindingKind::kWindowsSkips};
    windows.problem = onWindows;
    file.findings.push_back(windows);
  }
  if (stopped) {
    file.status = FileStatus::kNotReached;
    file.findings.insert(file.findings.begin(), Finding{FindingKind::kNotReached});
    return file;
  }
  if (here != NameProblem::kNone) {
    file.status = FileStatus::kSkipped;
    Finding skipped{FindingKind::kSkipped};
    skipped.problem = here;
    file.findings.insert(file.findings.begin(), skipped);
    return file;
  }
  file.bytes = static_cast<std::int64_t>(chain.length) * vol::kClusterSize;
  std::vector<Finding> damage;
  addDamage(file, disk, sources, damage);
  if (chain.broken) {
    // The run writes the clusters before the break, then stops.
    file.status = FileStatus::kBroken;
    file.findings.insert(file.findings.begin(), brokenFinding(chain, file.firstCluster));
    stopped = true;
  } else if (!damage.empty()) {
    file.status = FileStatus::kDamaged;
  }
  file.findings.insert(file.findings.end(), damage.begin(), damage.end());
  return file;
}

void checkDirectory(const Volume& volume, const Sources& sources, const CheckOptions& options,
                    bool& stopped, DiskReport& disk) {
  for (int i = 0; i < vol::kDirEntryCount; ++i) {
    const unsigned char* entry = volume.directory + i * vol::kDirEntrySize;
    if (entry[0] == 0) break;
    disk.files.push_back(checkEntry(volume, entry, i, disk.index, sources, options, stopped));
  }
}

bool diskIsWhole(const DiskReport& disk) {
  if (!disk.missingSectors.empty()) return false;
  for (int from : disk.directoryFrom) {
    if (from != disk.index) return false;
  }
  return true;
}

void noteWhatLiesBeyond(D88Image& image, ImageReport& report) {
  std::int64_t end = 0;
  report.disksPastLimit = image.countDisksPastIndex(kMaxDisksPastLimit, end);
  if (end >= 0 && end < report.imageSize) report.trailingBytes = report.imageSize - end;
}

}  // namespace

const char* statusWord(FileStatus status) {
  switch (status) {
    case FileStatus::kOk:
      return "ok";
    case FileStatus::kDamaged:
      return "damaged";
    case FileStatus::kReplaced:
      return "replaced";
    case FileStatus::kSkipped:
      return "skipped";
    case FileStatus::kBroken:
      return "broken";
    case FileStatus::kNotReached:
      return "not-reached";
  }
  return "";
}

const char* findingWord(FindingKind kind) {
  switch (kind) {
    case FindingKind::kBroken:
      return "broken";
    case FindingKind::kSkipped:
      return "skipped";
    case FindingKind::kWindowsSkips:
      return "skipped-on-windows";
    case FindingKind::kReplaced:
      return "replaced";
    case FindingKind::kMissing:
      return "missing";
    case FindingKind::kTrack0:
      return "track0";
    case FindingKind::kSystem:
      return "system";
    case FindingKind::kShared:
      return "shared";
    case FindingKind::kNotReached:
      return "not-reached";
  }
  return "";
}

const char* brokenWord(BrokenWay way) {
  switch (way) {
    case BrokenWay::kFirstCluster:
      return "first-cluster";
    case BrokenWay::kLink:
      return "link";
    case BrokenWay::kLoop:
      return "loop";
  }
  return "";
}

ImageReport checkImage(D88Image& image, const std::string& path, const CheckOptions& options) {
  ImageReport report;
  report.image = path;
  report.imageSize = image.imageSize();
  report.diskCount = image.diskCount();
  noteWhatLiesBeyond(image, report);

  // One volume for the whole run, loaded disk after disk without clearing.
  const auto volume = std::make_unique<Volume>();
  Sources sources;
  bool stopped = false;
  for (int d = 0; d < image.diskCount(); ++d) {
    (void)image.selectDisk(d);
    DiskReport disk;
    disk.index = d;
    if (options.makeSubdirs) disk.directory = diskDirName(d);
    disk.name = image.diskName();
    disk.media = image.mediaType();
    disk.sizeField = image.diskSizeField();
    LoadReport load;
    loadVolume(image, *volume, &load);
    noteLoad(load, d, sources, disk);
    checkDirectory(*volume, sources, options, stopped, disk);
    addSharing(disk);
    report.disks.push_back(std::move(disk));
  }
  markReplaced(report, options);

  for (DiskReport& disk : report.disks) {
    for (FileReport& file : disk.files) {
      if (file.status != FileStatus::kOk || !file.findings.empty()) report.ok = false;
    }
    if (!diskIsWhole(disk)) report.ok = false;
  }
  if (report.disksPastLimit > 0 || report.trailingBytes > 0) report.ok = false;
  return report;
}

}  // namespace check
