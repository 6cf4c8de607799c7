#include "check/sector_sources.h"

#include <algorithm>
#include <bitset>

#include "d88/sector_status.h"

namespace check {

namespace {

// Whether the dump recorded the sector as written with a deleted data mark:
// byte 7 set, or the status a read meets at such a mark.
bool hasDeletedMark(int deletedMark, int status) {
  return deletedMark != 0 || status == d88::kStatusDeletedData;
}

bool inSpan(const DiskSpan& span, std::int64_t begin, std::int64_t end) {
  return begin >= span.begin && end <= span.end;
}

// Where bytes [begin, end) lie that are not all in `disk`'s span: the
// first disk whose span holds the first of them outside it, or past every
// disk's; `disk` when they are its own.
int whereBytesLie(const std::vector<DiskSpan>& spans, int disk, std::int64_t begin,
                  std::int64_t end) {
  const DiskSpan& own = spans[static_cast<std::size_t>(disk)];
  if (inSpan(own, begin, end)) return disk;
  const std::int64_t first = begin < own.begin ? begin : std::max(begin, own.end);
  for (std::size_t d = 0; d < spans.size(); ++d) {
    if (first >= spans[d].begin && first < spans[d].end) return static_cast<int>(d);
  }
  return kAfterLastDisk;
}

// The findings of one sector the load took a record for: what the dump
// recorded, then whether its bytes are the disk's. The caller names the
// sector.
void sectorFindings(const SectorOutcome& outcome, int disk, const std::vector<DiskSpan>& spans,
                    std::vector<Finding>& findings) {
  if (outcome.recordAt < 0) return;
  if (d88::isRecordedError(outcome.recordedStatus)) {
    Finding error{FindingKind::kRecordedError};
    error.recordedStatus = outcome.recordedStatus;
    findings.push_back(error);
  } else if (hasDeletedMark(outcome.deletedMark, outcome.recordedStatus)) {
    findings.push_back(Finding{FindingKind::kDeletedMark});
  }
  const std::int64_t end = outcome.recordEnd;
  const int in = whereBytesLie(spans, disk, outcome.recordAt, end);
  if (in != disk) {
    Finding outside{FindingKind::kOutsideDisk};
    outside.in = in;
    findings.push_back(outside);
  }
}

// The sector's findings, each naming it: by its cluster, or as the system
// sector `role` at track and R.
void addNamed(const SectorOutcome& outcome, int disk, const std::vector<DiskSpan>& spans, int track,
              int r, SystemRole role, std::vector<Finding>& findings) {
  std::vector<Finding> found;
  sectorFindings(outcome, disk, spans, found);
  for (Finding& finding : found) {
    finding.track = track;
    finding.r = r;
    finding.role = role;
    if (role == SystemRole::kNone) {
      finding.clusters = {vol::clusterAt(track, r)};
    }
    findings.push_back(finding);
  }
}

bool isDamaging(const Finding& finding) {
  return finding.kind == FindingKind::kOutsideDisk && finding.in != kAfterLastDisk;
}

// An ok file becomes suspect, a suspect one damaged when its bytes are
// another disk's; any other status stands.
void raiseStatus(FileReport& file, bool damaging) {
  if (file.status == FileStatus::kOk) {
    file.status = damaging ? FileStatus::kDamaged : FileStatus::kSuspect;
  } else if (file.status == FileStatus::kSuspect && damaging) {
    file.status = FileStatus::kDamaged;
  }
}

// Whether this disk's load put in place any of the bytes [begin, end) of
// the sector: it puts a sector's first `held` bytes.
bool readFromThisDisk(const SectorOutcome& outcome, int begin) {
  return outcome.recordAt >= 0 && outcome.held > begin;
}

}  // namespace

std::vector<DiskSpan> diskSpans(DiskImage& image) {
  std::vector<DiskSpan> spans;
  for (int d = 0; d < image.diskCount(); ++d) {
    (void)image.selectDisk(d);
    DiskSpan span;
    span.begin = image.currentDiskOffset();
    span.end = span.begin + std::max<std::int32_t>(0, image.diskSizeField());
    spans.push_back(span);
  }
  return spans;
}

void noteReadBytes(const LoadReport& load, std::vector<ByteRange>& ranges) {
  const auto note = [&ranges](const SectorOutcome& outcome) {
    if (outcome.recordAt < 0) return;
    ranges.emplace_back(outcome.recordAt, outcome.recordEnd);
  };
  for (const SectorOutcome& outcome : load.directory) note(outcome);
  for (int t = 1; t < vol::kTrackCount; ++t) {
    for (const SectorOutcome& outcome : load.tracks[t]) note(outcome);
  }
}

std::int64_t bytesCovered(std::vector<ByteRange> ranges, std::int64_t begin, std::int64_t end) {
  std::sort(ranges.begin(), ranges.end());
  std::int64_t covered = 0;
  std::int64_t reached = begin;
  for (const ByteRange& range : ranges) {
    const std::int64_t from = std::max(range.first, reached);
    const std::int64_t to = std::min(range.second, end);
    if (to <= from) continue;
    covered += to - from;
    reached = to;
  }
  return covered;
}

void addSystemSectorFindings(const LoadReport& load, const std::vector<DiskSpan>& spans,
                             DiskReport& disk) {
  addNamed(load.tracks[vol::kSystemTrack][vol::kFatSectorId - vol::kFirstSectorId], disk.index,
           spans, vol::kSystemTrack, vol::kFatSectorId, SystemRole::kFat, disk.findings);
  for (int s = 0; s < vol::kDirectorySectors; ++s) {
    addNamed(load.directory[s], disk.index, spans, vol::kSystemTrack, vol::kDirectorySectorId + s,
             SystemRole::kDirectory, disk.findings);
  }
}

namespace {

void noteRecorded(int track, int r, const SectorOutcome& outcome, DiskReport& disk) {
  if (outcome.recordAt < 0 || (outcome.deletedMark == 0 && outcome.recordedStatus == 0)) return;
  disk.recorded.push_back({track, r, outcome.recordedStatus,
                           hasDeletedMark(outcome.deletedMark, outcome.recordedStatus)});
}

}  // namespace

void listTrack0Recorded(DiskImage& image, DiskReport& disk) {
  for (int r = vol::kFirstSectorId; r <= vol::kLastSectorId; ++r) {
    // The record the run's lookup would take, were it to read the track.
    SectorOutcome outcome;
    (void)image.readSector(0, vol::cylinderOf(0), vol::headOf(0), r, vol::kSizeCode, nullptr,
                           vol::kSectorSize, &outcome);
    noteRecorded(0, r, outcome, disk);
  }
}

void listRecorded(DiskImage& image, const LoadReport& load, DiskReport& disk) {
  for (int t = vol::kSystemTrack; t < vol::kTrackCount; ++t) {
    for (int s = 0; s < vol::kSectorsPerTrack; ++s) {
      SectorOutcome outcome = load.tracks[t][s];
      const int r = s + vol::kFirstSectorId;
      // The sectors after one that stopped its run: the record the run's
      // lookup would take. A lookup that the load made and that found
      // nothing would find nothing again.
      if (outcome.recordAt < 0 && outcome.fault == SectorFault::kNotAsked) {
        (void)image.readSector(t, vol::cylinderOf(t), vol::headOf(t), r, vol::kSizeCode, nullptr,
                               vol::kSectorSize, &outcome);
      }
      noteRecorded(t, r, outcome, disk);
    }
  }
}

void noteForeignClusters(const LoadReport& load, const std::vector<DiskSpan>& spans,
                         DiskReport& disk) {
  for (int c = vol::kSectorsPerTrack; c < vol::kClusterCount; ++c) {
    const SectorOutcome& outcome =
        load.tracks[c / vol::kSectorsPerTrack][c % vol::kSectorsPerTrack];
    if (outcome.recordAt < 0) continue;
    const std::int64_t end = outcome.recordEnd;
    if (whereBytesLie(spans, disk.index, outcome.recordAt, end) != disk.index) {
      disk.foreignClusters.push_back(c);
    }
  }
}

void addSectorFindings(const LoadReport& load, const std::vector<DiskSpan>& spans, int disk,
                       FileReport& file) {
  std::vector<Finding> found;
  // The directory entry, where this disk's load put its bytes.
  const int at = file.entry * vol::kDirEntrySize;
  const int sector = at / vol::kSectorSize;
  const SectorOutcome& entrySector = load.directory[sector];
  if (readFromThisDisk(entrySector, at % vol::kSectorSize)) {
    addNamed(entrySector, disk, spans, vol::kSystemTrack, vol::kDirectorySectorId + sector,
             SystemRole::kDirectory, found);
  }
  // The FAT links the chain was followed through.
  const SectorOutcome& fat =
      load.tracks[vol::kSystemTrack][vol::kFatSectorId - vol::kFirstSectorId];
  const bool throughFat = std::any_of(file.clusters.begin(), file.clusters.end(), [&fat](int c) {
    return readFromThisDisk(fat, c * vol::kFatLinkSize);
  });
  if (throughFat) {
    addNamed(fat, disk, spans, vol::kSystemTrack, vol::kFatSectorId, SystemRole::kFat, found);
  }
  // The clusters read from the disk (track 0 never is), each once.
  std::bitset<vol::kClusterCount> seen;
  for (int c : file.clusters) {
    if (c < vol::kSectorsPerTrack || seen.test(static_cast<std::size_t>(c))) continue;
    seen.set(static_cast<std::size_t>(c));
    const SectorOutcome& outcome =
        load.tracks[c / vol::kSectorsPerTrack][c % vol::kSectorsPerTrack];
    if (!readFromThisDisk(outcome, 0)) continue;
    addNamed(outcome, disk, spans, c / vol::kSectorsPerTrack,
             c % vol::kSectorsPerTrack + vol::kFirstSectorId, SystemRole::kNone, found);
  }
  for (const Finding& finding : found) {
    raiseStatus(file, isDamaging(finding));
    file.findings.push_back(finding);
  }
}

}  // namespace check
