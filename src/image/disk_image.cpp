#include "image/disk_image.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "d88/d88_layout.h"
#include "d88/track_records.h"

bool DiskImage::open(const char* path) {
  kind = Container::kD88;
  return d88.open(path);
}

bool DiskImage::openStandardInput() {
  kind = Container::kD88;
  return d88.openStandardInput();
}

void DiskImage::readTrackRecords(int track, TrackRecords& out) {
  ::readTrackRecords(d88, track, out);
}

void DiskImage::findSharedTracks(bool* shares) const {
  std::pair<std::int32_t, int> entries[kTrackCount];
  for (int t = 0; t < kTrackCount; ++t) entries[t] = {d88.trackOffset(t), t};
  std::sort(entries, entries + kTrackCount);
  for (int k = 0; k < kTrackCount; ++k) {
    const bool repeated = k > 0 && entries[k].first == entries[k - 1].first;
    shares[entries[k].second] = repeated && entries[k].first != 0;
  }
}

int DiskImage::readHeaderFields(unsigned char* bytes, int size) {
  const int wanted = std::clamp(size, 0, d88::kHeaderDiskSizeOffset);
  return d88.readBytesAt(d88.currentDiskOffset(), bytes, wanted);
}

int DiskImage::readRecordData(const TrackRecord& record, std::int64_t from, unsigned char* bytes,
                              int size, int keepAhead) {
  if (size <= 0) return 0;
  if (record.repeated) {
    const int held = static_cast<int>(std::clamp<std::int64_t>(record.dataSize - from, 0, size));
    std::memset(bytes, record.fill, static_cast<std::size_t>(held));
    return held;
  }
  return readBytesAt(record.dataAt + from, bytes, size, keepAhead);
}
