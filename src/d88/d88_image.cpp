#include "d88/d88_image.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/little_endian.h"

namespace {

// DiskHeader: 688 bytes at the start of every disk.
constexpr int kHeaderNameOffset = 0;  // 16 bytes, padded with 0 bytes
constexpr int kHeaderMediaOffset = 27;
constexpr int kHeaderDiskSizeOffset = 28;    // 32-bit: the whole disk, header included
constexpr int kHeaderTrackTableOffset = 32;  // 164 entries of 32 bits
constexpr int kTrackTableEntrySize = 4;

// SectorRecord: 16 bytes in front of every sector's data.
constexpr int kRecordCOffset = 0;
constexpr int kRecordHOffset = 1;
constexpr int kRecordROffset = 2;
constexpr int kRecordNOffset = 3;
constexpr int kRecordSectorCountOffset = 4;  // 16-bit: sectors in this track
constexpr int kRecordDataSizeOffset = 14;    // 16-bit: data bytes after the record

constexpr int kBaseSectorSize = 128;  // sector size is 128 << N
constexpr int kSectorIdSize = 4;

// Offsets are 32-bit signed in the image; sums of them are made in 64 bits and
// a position the fields cannot hold is no position at all.
bool isFileOffset(std::int64_t offset) {
  return offset >= 0 && offset <= INT32_MAX;
}

}  // namespace

D88Image::D88Image()
    : file(nullptr),
      count(0),
      firstSector(1),
      lastSector(16),
      diskOffsets(),
      diskSize(0),
      diskOffset(-1),
      trackOffsets(),
      media(-1),
      name(),
      position(0),
      windowStart(0),
      windowLength(0),
      windowReachesEnd(false),
      filePosition(-1),
      window() {}

D88Image::~D88Image() {
  close();
}

void D88Image::close() {
  if (file != nullptr) (void)std::fclose(file);
  file = nullptr;
}

// Positions past the 32-bit signed range of the image's fields are never
// reached: a read from there fails instead of reading elsewhere.
bool D88Image::seekTo(std::int64_t offset) {
  position = offset;
  return isFileOffset(offset);
}

// Makes the window start at `start` and hold as much after it as the file
// has, up to the window's size. What the window already holds from `start`
// on is kept, and the stream reads on from where it stands, so moving
// forward through the image costs one read and no seek.
bool D88Image::fillWindow(std::int64_t start) {
  if (!isFileOffset(start) || start > LONG_MAX) return false;
  const std::int64_t windowEnd = windowStart + windowLength;
  int kept = 0;
  if (start >= windowStart && start <= windowEnd && filePosition == windowEnd) {
    kept = static_cast<int>(windowEnd - start);
    std::memmove(window, window + (start - windowStart), static_cast<std::size_t>(kept));
  } else if (start != filePosition) {
    filePosition = -1;
    if (std::fseek(file, static_cast<long>(start), SEEK_SET) != 0) {
      windowLength = 0;
      return false;
    }
    filePosition = start;
  }
  windowStart = start;
  const std::size_t wanted = sizeof window - static_cast<std::size_t>(kept);
  const std::size_t got = std::fread(window + kept, 1, wanted, file);
  windowLength = kept + static_cast<int>(got);
  windowReachesEnd = got < wanted;
  // After a read error the stream may stand anywhere: seek next time.
  filePosition = std::ferror(file) ? -1 : windowStart + windowLength;
  return windowLength > 0;
}

// A scan starts with its whole track in the window where the file has it, so
// the lookups of one track never move the window back and forth.
void D88Image::holdTrackInWindow(std::int64_t trackStart) {
  const std::int64_t windowEnd = windowStart + windowLength;
  const bool inside = trackStart >= windowStart && trackStart < windowEnd &&
                      (trackStart + kTrackSpan <= windowEnd || windowReachesEnd);
  if (!inside) (void)fillWindow(trackStart);
}

// Reads up to `size` bytes at the read position and moves past them; fewer
// come back only at the end of the file or past the offsets' range.
int D88Image::readBytes(unsigned char* buffer, int size) {
  int done = 0;
  while (done < size) {
    const std::int64_t offsetInWindow = position - windowStart;
    if (offsetInWindow < 0 || offsetInWindow >= windowLength) {
      if (!fillWindow(position)) break;
      continue;
    }
    const int available = windowLength - static_cast<int>(offsetInWindow);
    const int chunk = std::min(size - done, available);
    std::memcpy(buffer + done, window + offsetInWindow, static_cast<std::size_t>(chunk));
    done += chunk;
    position += chunk;
  }
  return done;
}

bool D88Image::open(const char* path) {
  close();
  if (path == nullptr) {
    count = 0;
    media = -1;
    return true;
  }
  file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  // The window does the buffering; the stream's own would copy twice.
  (void)std::setvbuf(file, nullptr, _IONBF, 0);
  windowStart = 0;
  windowLength = 0;
  windowReachesEnd = false;
  filePosition = 0;
  farRecords.reset();

  // Disks are found only by chaining the size fields from offset 0; any 688
  // bytes at a disk's offset count as its header.
  unsigned char header[kDiskHeaderSize];
  std::int64_t offset = 0;
  count = 0;
  while (count < kMaxDisks && isFileOffset(offset)) {
    diskOffsets[count] = static_cast<std::int32_t>(offset);
    if (!seekTo(offset) || readBytes(header, kDiskHeaderSize) != kDiskHeaderSize) break;
    offset += readLeInt32(header + kHeaderDiskSizeOffset);
    ++count;
  }
  // A path that names something unreadable, such as a directory, opens on
  // some hosts; it is no image.
  if (count == 0 && std::ferror(file)) {
    close();
    return false;
  }
  return true;
}

void D88Image::resetCurrentDisk() {
  diskOffset = -1;
  media = -1;
  diskSize = 0;
  name[0] = '\0';
}

bool D88Image::selectDisk(int index) {
  if (file == nullptr) return false;
  resetCurrentDisk();
  if (index < 0 || index >= count) return false;

  diskOffset = diskOffsets[index];
  // This header was read in full while indexing; should the file have shrunk
  // since, the missing bytes read as zeros rather than stale ones.
  unsigned char header[kDiskHeaderSize] = {};
  if (seekTo(diskOffset)) (void)readBytes(header, kDiskHeaderSize);

  for (int t = 0; t < kTrackCount; ++t) {
    trackOffsets[t] = readLeInt32(header + kHeaderTrackTableOffset + t * kTrackTableEntrySize);
  }
  media = header[kHeaderMediaOffset];
  diskSize = readLeInt32(header + kHeaderDiskSizeOffset);
  const unsigned char* headerName = header + kHeaderNameOffset;
  const unsigned char* nameEnd = std::find(headerName, headerName + kNameSize, 0);
  std::fill(std::copy(headerName, nameEnd, name), name + kNameSize + 1, '\0');
  return true;
}

bool D88Image::seekTrack(int track) {
  if (file == nullptr || track < 0 || track >= kTrackCount) return false;
  const std::int32_t entry = trackOffsets[track];
  if (entry == 0 || entry > diskSize) return false;
  if (!seekTo(static_cast<std::int64_t>(diskOffset) + entry)) return false;
  holdTrackInWindow(position);
  return true;
}

bool D88Image::readRecordBytes(unsigned char* bytes) {
  const std::int64_t offsetInWindow = position - windowStart;
  if (offsetInWindow >= 0 && offsetInWindow + kSectorRecordSize <= windowLength) {
    return readBytes(bytes, kSectorRecordSize) == kSectorRecordSize;
  }
  if (!farRecords) {
    farRecords.reset(new FarRecord[kFarRecordSlots]);
    for (int i = 0; i < kFarRecordSlots; ++i) farRecords[i].offset = -1;
  }
  // Fibonacci hashing spreads records that lie a fixed stride apart.
  const auto slot = static_cast<std::size_t>(
      (static_cast<std::uint64_t>(position) * 0x9E3779B97F4A7C15u) >> (64 - kFarRecordSlotBits));
  FarRecord& far = farRecords[slot];
  if (far.offset == position) {
    std::memcpy(bytes, far.bytes, kSectorRecordSize);
    position += kSectorRecordSize;
    return true;
  }
  const std::int64_t offset = position;
  if (readBytes(bytes, kSectorRecordSize) != kSectorRecordSize) return false;
  far.offset = offset;
  std::memcpy(far.bytes, bytes, kSectorRecordSize);
  return true;
}

bool D88Image::readRecord(SectorRecord& record) {
  unsigned char bytes[kSectorRecordSize];
  if (!readRecordBytes(bytes)) return false;
  record.c = bytes[kRecordCOffset];
  record.h = bytes[kRecordHOffset];
  record.r = bytes[kRecordROffset];
  record.n = bytes[kRecordNOffset];
  record.sectorCount = static_cast<int>(readLe16(bytes + kRecordSectorCountOffset));
  record.dataSize = static_cast<int>(readLe16(bytes + kRecordDataSizeOffset));
  return true;
}

void D88Image::skipData(const SectorRecord& record) {
  position += record.dataSize;
}

int D88Image::readSector(int track, int c, int h, int r, int n, unsigned char* buffer,
                         int maxBytes) {
  if (!seekTrack(track)) return 0;
  // The stop test follows the count of the record just read: in a track whose
  // records disagree on it, the scan runs on into whatever records follow.
  for (int index = 0; index < kMaxRecordsPerScan; ++index) {
    SectorRecord record;
    if (!readRecord(record)) return 0;
    if (record.sectorCount == 0) return 0;
    if (record.c == c && record.h == h && record.r == r && record.n == n) {
      // The record's data size, not N, decides how much is copied. A short
      // read of it goes unnoticed: the buffer keeps its bytes past the end.
      const int length = std::max(0, std::min(record.dataSize, maxBytes));
      (void)readBytes(buffer, length);
      return length;
    }
    skipData(record);
    if (index == record.sectorCount - 1) return 0;
  }
  return 0;
}

int D88Image::readSectors(int track, int c, int h, int r, int n, unsigned char* buffer,
                          int totalBytes) {
  if (n < 0 || n > kMaxSizeCode) return 0;
  int chunk = kBaseSectorSize << n;
  int total = 0;
  while (total < totalBytes) {
    chunk = std::min(chunk, totalBytes - total);
    if (readSector(track, c, h, r, n, buffer + total, chunk) < chunk) return total;
    total += chunk;
    if (r == lastSector) {
      // Next track: the other side of this cylinder, or side 0 of the next.
      ++track;
      if (h == 0) {
        h = 1;
      } else {
        h = 0;
        ++c;
      }
      r = firstSector;
    } else {
      ++r;
    }
  }
  return total;
}

int D88Image::readSectorIds(int track, unsigned char* buffer, int bufferBytes) {
  if (!seekTrack(track)) return 0;
  int written = 0;
  for (int index = 0; index < kMaxRecordsPerScan && bufferBytes - written >= kSectorIdSize;
       ++index) {
    SectorRecord record;
    if (!readRecord(record)) break;
    unsigned char* id = buffer + written;
    id[0] = static_cast<unsigned char>(record.c);
    id[1] = static_cast<unsigned char>(record.h);
    id[2] = static_cast<unsigned char>(record.r);
    id[3] = static_cast<unsigned char>(record.n);
    written += kSectorIdSize;
    skipData(record);
    // A count of 0 never satisfies this, so such records are listed on.
    if (index == record.sectorCount - 1) break;
  }
  return written;
}
