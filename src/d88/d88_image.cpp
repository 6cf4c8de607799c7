#include "d88/d88_image.h"

#include <algorithm>

#include "common/little_endian.h"
#include "d88/d88_layout.h"

namespace {

constexpr int kSectorIdSize = 4;

}  // namespace

D88Image::D88Image()
    : count(0),
      firstSector(1),
      lastSector(16),
      diskOffsets(),
      diskSize(0),
      diskOffset(-1),
      trackOffsets(),
      sortedTrackOffsets(),
      media(-1),
      name() {}

bool D88Image::open(const char* path) {
  stream.close();
  if (path == nullptr) {
    count = 0;
    media = -1;
    return true;
  }
  if (!stream.open(path)) return false;
  indexDisks();
  return true;
}

bool D88Image::openStandardInput() {
  stream.close();
  if (!stream.openStandardInput()) return false;
  indexDisks();
  return true;
}

void D88Image::indexDisks() {
  // Disks are found only by chaining the size fields from offset 0; any 688
  // bytes at a disk's offset count as its header. The sum is made in 64 bits:
  // a running offset the 32-bit fields cannot hold is refused by the stream
  // and ends the index.
  unsigned char header[kDiskHeaderSize];
  std::int64_t offset = 0;
  count = 0;
  while (count < kMaxDisks && readHeaderAt(offset, header)) {
    diskOffsets[count] = static_cast<std::int32_t>(offset);
    offset += readLeInt32(header + d88::kHeaderDiskSizeOffset);
    ++count;
  }
  indexEnd = offset;
}

bool D88Image::readHeaderAt(std::int64_t offset, unsigned char* header) {
  return stream.seek(offset) && stream.read(header, kDiskHeaderSize) == kDiskHeaderSize;
}

int D88Image::countDisksPastIndex(int limit, std::int64_t& end) {
  end = indexEnd;
  // A chain that does not move on past the last disk lists the disks it
  // has already listed, for ever: there are none after them.
  if (!stream.isOpen() || count < kMaxDisks || indexEnd <= diskOffsets[count - 1]) return 0;
  unsigned char header[kDiskHeaderSize];
  int found = 0;
  while (found < limit && readHeaderAt(end, header)) {
    const std::int32_t size = readLeInt32(header + d88::kHeaderDiskSizeOffset);
    ++found;
    // A size that does not move on would list this same header, or earlier
    // ones, for ever.
    if (size <= 0) break;
    end += size;
  }
  return found;
}

void D88Image::resetCurrentDisk() {
  diskOffset = -1;
  media = -1;
  diskSize = 0;
  name[0] = '\0';
}

bool D88Image::selectDisk(int index) {
  if (!stream.isOpen()) return false;
  resetCurrentDisk();
  if (index < 0 || index >= count) return false;

  diskOffset = diskOffsets[index];
  // This header was read in full while indexing; should the file have shrunk
  // since, the missing bytes read as zeros rather than stale ones.
  unsigned char header[kDiskHeaderSize] = {};
  if (stream.seek(diskOffset)) (void)stream.read(header, kDiskHeaderSize);

  for (int t = 0; t < kTrackCount; ++t) {
    trackOffsets[t] =
        readLeInt32(header + d88::kHeaderTrackTableOffset + t * d88::kTrackTableEntrySize);
  }
  trackOffsetsSorted = false;
  media = header[d88::kHeaderMediaOffset];
  diskSize = readLeInt32(header + d88::kHeaderDiskSizeOffset);
  const unsigned char* headerName = header + d88::kHeaderNameOffset;
  const unsigned char* nameEnd = std::find(headerName, headerName + kNameSize, 0);
  std::fill(std::copy(headerName, nameEnd, name), name + kNameSize + 1, '\0');
  return true;
}

std::int32_t D88Image::nextTrackOffset(std::int32_t offset) const {
  if (!trackOffsetsSorted) {
    std::copy(trackOffsets, trackOffsets + kTrackCount, sortedTrackOffsets);
    std::sort(sortedTrackOffsets, sortedTrackOffsets + kTrackCount);
    trackOffsetsSorted = true;
  }
  const std::int32_t* begin = sortedTrackOffsets;
  const std::int32_t* end = begin + kTrackCount;
  const std::int32_t* next = std::upper_bound(begin, end, offset);
  return next != end ? *next : 0;
}

SectorFault D88Image::seekTrack(int track) {
  if (!stream.isOpen() || track < 0 || track >= kTrackCount) return SectorFault::kAbsentTrack;
  const std::int32_t entry = trackOffsets[track];
  if (entry == 0) return SectorFault::kAbsentTrack;
  if (entry > diskSize) return SectorFault::kTrackOutsideDisk;
  const std::int64_t start = static_cast<std::int64_t>(diskOffset) + entry;
  if (!stream.seek(start)) {
    return start < 0 ? SectorFault::kTrackOutsideDisk : SectorFault::kCutOff;
  }
  stream.holdInWindow(start, kTrackSpan);
  return SectorFault::kNone;
}

bool D88Image::readRecord(d88::SectorRecord& record) {
  unsigned char bytes[kSectorRecordSize];
  if (!stream.readRemembered(bytes)) return false;
  record = d88::decodeSectorRecord(bytes);
  return true;
}

namespace {

// Records a sector that is not there at all, and returns the 0 bytes read.
int notThere(SectorOutcome& outcome, SectorFault fault, bool wholeTrack) {
  outcome.fault = fault;
  outcome.wholeTrack = wholeTrack;
  return 0;
}

}  // namespace

// A lookup's walk stops where the records say, whatever ID it looks for: so
// one walk finds, for each of several IDs, what a lookup of it alone finds.
// The stop test follows the count of the record just read: in a track whose
// records disagree on it, the walk runs on into whatever records follow.
// A fault at the first record is the track's: every walk starts there.
void D88Image::lookUp(int track, int c, int h, int firstR, int ids, int n, Found* found) {
  int pending = ids;
  const auto settle = [&](SectorFault fault, bool wholeTrack) {
    for (int i = 0; i < ids; ++i) {
      if (found[i].fault == SectorFault::kNotAsked) found[i] = Found{{}, fault, wholeTrack, -1};
    }
  };
  for (int i = 0; i < ids; ++i) found[i] = Found{{}, SectorFault::kNotAsked, false, -1};
  const SectorFault trackFault = seekTrack(track);
  if (trackFault != SectorFault::kNone) return settle(trackFault, true);
  for (int index = 0; index < kMaxRecordsPerScan; ++index) {
    d88::SectorRecord record;
    const std::int64_t recordAt = stream.tell();
    if (!readRecord(record)) return settle(SectorFault::kCutOff, index == 0);
    if (record.sectorCount == 0) return settle(SectorFault::kCountZero, index == 0);
    const int i = record.r - firstR;
    if (record.c == c && record.h == h && record.n == n && i >= 0 && i < ids &&
        found[i].fault == SectorFault::kNotAsked) {
      found[i] = Found{record, SectorFault::kNone, false, recordAt};
      if (--pending == 0) return;
    }
    stream.skip(record.dataSize);
    if (index == record.sectorCount - 1) break;
  }
  settle(SectorFault::kNotFound, false);
}

int D88Image::readFound(const Found& found, unsigned char* buffer, int maxBytes,
                        SectorOutcome& told) {
  told = SectorOutcome{};
  if (found.fault != SectorFault::kNone) return notThere(told, found.fault, found.wholeTrack);
  // The record's data size, not N, decides how much is copied. A short read
  // of it still counts the whole length: the buffer keeps its bytes past
  // the end.
  const int length = std::max(0, std::min(found.record.dataSize, maxBytes));
  told.recordAt = found.recordAt;
  told.recordEnd = found.recordAt + kSectorRecordSize;
  told.deletedMark = found.record.deletedMark;
  told.recordedStatus = found.record.status;
  if (stream.seek(found.recordAt + kSectorRecordSize)) {
    told.held = buffer != nullptr ? stream.read(buffer, length) : stream.pass(length);
  }
  told.recordEnd += told.held;
  if (told.held < length) {
    told.fault = SectorFault::kCutOff;
  } else if (length < maxBytes) {
    told.fault = SectorFault::kShortData;
  }
  return length;
}

int D88Image::readSector(int track, int c, int h, int r, int n, unsigned char* buffer, int maxBytes,
                         SectorOutcome* outcome) {
  SectorOutcome untold;
  Found found;
  lookUp(track, c, h, r, 1, n, &found);
  return readFound(found, buffer, maxBytes, outcome != nullptr ? *outcome : untold);
}

int D88Image::readSectors(int track, int c, int h, int r, int n, unsigned char* buffer,
                          int totalBytes, SectorRun* run) {
  return sector_runs::readSectorRun<Found, kMaxLookups>(
      firstSector, lastSector, track, c, h, r, n, buffer, totalBytes, run,
      [this](int t, int cc, int hh, int firstR, int ids, int nn, Found* found) {
        lookUp(t, cc, hh, firstR, ids, nn, found);
      },
      [this](const Found& found, unsigned char* into, int maxBytes, SectorOutcome& told) {
        return readFound(found, into, maxBytes, told);
      });
}

int D88Image::readSectorIds(int track, unsigned char* buffer, int bufferBytes) {
  if (seekTrack(track) != SectorFault::kNone) return 0;
  int written = 0;
  for (int index = 0; index < kMaxRecordsPerScan && bufferBytes - written >= kSectorIdSize;
       ++index) {
    d88::SectorRecord record;
    if (!readRecord(record)) break;
    unsigned char* id = buffer + written;
    id[0] = static_cast<unsigned char>(record.c);
    id[1] = static_cast<unsigned char>(record.h);
    id[2] = static_cast<unsigned char>(record.r);
    id[3] = static_cast<unsigned char>(record.n);
    written += kSectorIdSize;
    stream.skip(record.dataSize);
    // A count of 0 never satisfies this, so such records are listed on.
    if (index == record.sectorCount - 1) break;
  }
  return written;
}

int D88Image::readBytesAt(std::int64_t offset, unsigned char* bytes, int size, int keepAhead) {
  return stream.readBytesAt(offset, bytes, size, keepAhead);
}
