/*
 * Opens every file through the D88 reader, picks the container from the first bytes, then routes
 * calls either to that reader or to a sector table filled once at open. Table-backed reads still
 * take their bytes from the D88 reader's stream, so both paths share one open file. Opening leaves
 * a table-backed image with no disk current: selectDisk must succeed before its sectors or media
 * can be had.
 */
#include "image/disk_image.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "d88/d88_layout.h"
#include "d88/track_records.h"
#include "image/raw_reader.h"
#include "image/sector_runs.h"

static_assert(container::kDetectBytes == d88::kHeaderSize, "a D88 header tells a D88");
static_assert(SectorTable::kTrackCount == DiskImage::kTrackCount, "one track index for all");

namespace {

constexpr char kNoName[] = "";

}  // namespace

bool DiskImage::open(const char* path) {
  const bool opened = d88.open(path);
  // Runs even when the open failed, so that no table, finding or current disk of an earlier image
  // is left.
  readContainer();
  return opened;
}

bool DiskImage::openStandardInput() {
  const bool opened = d88.openStandardInput();
  readContainer();
  return opened;
}

void DiskImage::readContainer() {
  kind = Container::kD88;
  table.clear();
  imdDisk = imd::ImdDisk{};
  findings.clear();
  tableDisks = 0;
  tableDiskCurrent = false;
  // Read past the window, which the run's reads place where they start.
  unsigned char head[container::kDetectBytes];
  const int got = d88.readBytesAt(0, head, sizeof head);
  kind = container::detect(head, got, d88.imageSize());
  if (kind == Container::kImd) {
    imd::readImd(d88.imageStream(), d88.imageSize(), table, imdDisk);
    findings = imdDisk.findings;
    tableDisks = imdDisk.readable ? 1 : 0;
  } else if (kind == Container::kRaw) {
    raw::readRaw(table);
    tableDisks = 1;
  }
  // Added after the container's reader has run, because taking over the IMD findings replaces the
  // whole list.
  if (d88.imageStream().cutAtLimit()) {
    ContainerFinding cut;
    cut.kind = ContainerFindingKind::kPastCopyLimit;
    cut.at = d88.imageSize();
    findings.push_back(cut);
  }
}

bool DiskImage::selectDisk(int index) {
  if (isD88()) return d88.selectDisk(index);
  tableDiskCurrent = index >= 0 && index < tableDisks;
  return tableDiskCurrent;
}

const char* DiskImage::tableName() const {
  return tableDiskCurrent && kind == Container::kImd ? imdDisk.name : kNoName;
}

int DiskImage::mediaType() const {
  if (isD88()) return d88.mediaType();
  if (!tableDiskCurrent) return -1;
  return kind == Container::kImd ? imdDisk.media : raw::kMedia2D;
}

std::int32_t DiskImage::tableDiskSize() const {
  // Capped because the result has 32 bits: a size of 3,000,000,000 gives 2,147,483,647, not a
  // negative number.
  return static_cast<std::int32_t>(std::min<std::int64_t>(d88.imageSize(), INT32_MAX));
}

std::int32_t DiskImage::diskSizeField() const {
  if (isD88()) return d88.diskSizeField();
  return tableDiskCurrent ? tableDiskSize() : 0;
}

std::int32_t DiskImage::currentDiskOffset() const {
  if (isD88()) return d88.currentDiskOffset();
  return tableDiskCurrent ? 0 : -1;
}

int DiskImage::countDisksPastIndex(int limit, std::int64_t& end) {
  if (isD88()) return d88.countDisksPastIndex(limit, end);
  // The one disk is the whole file: nothing lies after it.
  end = d88.imageSize();
  return 0;
}

void DiskImage::setSectorRange(int first, int last) {
  // Kept in both places: the D88 reader is given its own range, the table path uses these fields,
  // and opening another image resets neither field.
  d88.setSectorRange(first, last);
  firstSector = first;
  lastSector = last;
}

int DiskImage::readSector(int track, int c, int h, int r, int n, unsigned char* buffer,
                          int maxBytes, SectorOutcome* outcome) {
  if (isD88()) return d88.readSector(track, c, h, r, n, buffer, maxBytes, outcome);
  SectorOutcome untold;
  SectorTable::Found found;
  // With no disk current, -1 goes in place of the track, since the table is already filled before
  // a disk is selected.
  const int held = tableDiskCurrent ? track : -1;
  table.lookUp(held, c, h, r, 1, n, &found);
  return table.readFound(d88.imageStream(), found, buffer, maxBytes,
                         outcome != nullptr ? *outcome : untold);
}

int DiskImage::readSectors(int track, int c, int h, int r, int n, unsigned char* buffer,
                           int totalBytes, SectorRun* run) {
  if (isD88()) return d88.readSectors(track, c, h, r, n, buffer, totalBytes, run);
  const bool current = tableDiskCurrent;
  return sector_runs::readSectorRun<SectorTable::Found, SectorTable::kMaxLookups>(
      firstSector, lastSector, track, c, h, r, n, buffer, totalBytes, run,
      [this, current](int t, int cc, int hh, int firstR, int ids, int nn,
                      SectorTable::Found* found) {
        table.lookUp(current ? t : -1, cc, hh, firstR, ids, nn, found);
      },
      [this](const SectorTable::Found& found, unsigned char* into, int maxBytes,
             SectorOutcome& told) {
        return table.readFound(d88.imageStream(), found, into, maxBytes, told);
      });
}

void DiskImage::readTrackRecords(int track, TrackRecords& out) {
  if (isD88()) {
    ::readTrackRecords(d88, track, out);
  } else {
    table.walk(tableDiskCurrent ? track : -1, out);
    // Set after the walk, so that `out` names the track asked for even when -1 was walked.
    out.track = track;
  }
}

void DiskImage::findSharedTracks(bool* shares) const {
  if (!isD88()) {
    std::fill(shares, shares + kTrackCount, false);
    return;
  }
  std::pair<std::int32_t, int> entries[kTrackCount];
  for (int t = 0; t < kTrackCount; ++t) entries[t] = {d88.trackOffset(t), t};
  // Pairs sort by offset, then by track, so the lowest track of a group comes first and stays
  // unmarked. With offsets 688, 5000, 688 for tracks 0 to 2 the order is 0, 2, 1, and only track 2
  // is marked.
  std::sort(entries, entries + kTrackCount);
  for (int k = 0; k < kTrackCount; ++k) {
    const bool repeated = k > 0 && entries[k].first == entries[k - 1].first;
    // Offset 0 can repeat too, but it names no place where records start, so it never counts as
    // shared.
    shares[entries[k].second] = repeated && entries[k].first != 0;
  }
}

int DiskImage::readHeaderFields(unsigned char* bytes, int size) {
  const int wanted = std::clamp(size, 0, d88::kHeaderDiskSizeOffset);
  if (isD88()) return d88.readBytesAt(d88.currentDiskOffset(), bytes, wanted);
  unsigned char fields[d88::kHeaderDiskSizeOffset] = {};
  const char* name = diskName();
  std::memcpy(fields + d88::kHeaderNameOffset, name, std::strlen(name));
  // With no disk current mediaType() is -1, which becomes 0 here rather than 0xFF.
  fields[d88::kHeaderMediaOffset] = static_cast<unsigned char>(std::max(0, mediaType()));
  std::memcpy(bytes, fields, static_cast<std::size_t>(wanted));
  return wanted;
}

int DiskImage::readRecordData(const TrackRecord& record, std::int64_t from, unsigned char* bytes,
                              int size, int keepAhead) {
  if (size <= 0) return 0;
  if (record.repeated) {
    // One fill byte stands for the whole record, so the length comes from dataSize: of 512 bytes,
    // 100 asked for from 500 on gives 12; from 600 on, -88 is clamped to 0, as a negative count
    // would turn huge in memset.
    const int held = static_cast<int>(std::clamp<std::int64_t>(record.dataSize - from, 0, size));
    std::memset(bytes, record.fill, static_cast<std::size_t>(held));
    return held;
  }
  return readBytesAt(record.dataAt + from, bytes, size, keepAhead);
}
