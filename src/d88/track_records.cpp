#include "d88/track_records.h"

#include <algorithm>

namespace {

// Whether [from, to) lies wholly inside [begin, end).
bool within(std::int64_t from, std::int64_t to, std::int64_t begin, std::int64_t end) {
  return from >= begin && to <= end;
}

// The nearest end of the track's bytes after `start`: the next larger offset
// among the disk's track entries, the disk's end or the image's end.
void placeTrackEnd(const D88Image& image, std::int64_t diskStart, std::int64_t diskEnd,
                   TrackRecords& out) {
  // Starts from the disk's end and lets a nearer candidate replace it. A next offset of 0 means
  // there is none; others count from the disk's start: with the disk at 1000 and a next entry of
  // 5000, the track ends at 6000 at the latest.
  std::int64_t end = diskEnd;
  out.endsAt = TrackEnd::kDiskEnd;
  const std::int32_t next = image.nextTrackOffset(out.offset);
  if (next != 0 && diskStart + next < end) {
    end = diskStart + next;
    out.endsAt = TrackEnd::kNextTrack;
  }
  if (image.imageSize() < end) {
    end = image.imageSize();
    out.endsAt = TrackEnd::kImageEnd;
  }
  out.end = std::max(end, out.start);
}

RecordPlace placeOf(std::int64_t from, std::int64_t to, const TrackRecords& track,
                    std::int64_t diskStart, std::int64_t diskEnd, std::int64_t imageEnd) {
  RecordPlace place;
  place.inTrack = within(from, to, track.start, track.end);
  place.inDisk = within(from, to, diskStart, diskEnd);
  place.inImage = within(from, to, 0, imageEnd);
  return place;
}

void walkRecords(D88Image& image, std::int64_t diskStart, std::int64_t diskEnd, TrackRecords& out) {
  const std::int64_t imageEnd = image.imageSize();
  std::int64_t position = out.start;
  out.walkEnd = WalkEnd::kTrackEnd;
  while (position < out.end) {
    if (out.records.size() == static_cast<std::size_t>(D88Image::kMaxRecordsPerScan)) {
      out.walkEnd = WalkEnd::kRecordLimit;
      return;
    }
    unsigned char bytes[D88Image::kSectorRecordSize];
    // The first read of a track holds its bytes ahead in the stream's
    // window: the records after it are read from there.
    const int keepAhead = out.records.empty() ? D88Image::kTrackSpan : 0;
    const int got = image.readBytesAt(position, bytes, D88Image::kSectorRecordSize, keepAhead);
    if (got < D88Image::kSectorRecordSize) {
      const bool cut = position + D88Image::kSectorRecordSize > imageEnd;
      out.walkEnd = cut && !image.readFailed() ? WalkEnd::kImageEnd : WalkEnd::kReadError;
      return;
    }
    TrackRecord record;
    static_cast<d88::SectorRecord&>(record) = d88::decodeSectorRecord(bytes);
    record.position = position;
    record.dataAt = position + D88Image::kSectorRecordSize;
    record.header = placeOf(position, record.dataPosition(), out, diskStart, diskEnd, imageEnd);
    record.data = placeOf(record.dataPosition(), record.end(), out, diskStart, diskEnd, imageEnd);
    position = record.end();
    out.records.push_back(record);
  }
}

}  // namespace

TrackRecords readTrackRecords(D88Image& image, int track) {
  TrackRecords out;
  readTrackRecords(image, track, out);
  return out;
}

void readTrackRecords(D88Image& image, int track, TrackRecords& out) {
  // Taken out before the reset and put back emptied: clear() keeps the capacity, which the fresh
  // TrackRecords would not have.
  std::vector<TrackRecord> room = std::move(out.records);
  room.clear();
  out = TrackRecords{};
  out.records = std::move(room);
  out.track = track;
  out.offset = image.trackOffset(track);
  const std::int32_t diskOffset = image.currentDiskOffset();
  if (diskOffset < 0 || track < 0 || track >= D88Image::kTrackCount || out.offset == 0) {
    return;
  }
  // As the run judges it: an entry equal to the size passes, a negative one
  // names no byte of the disk.
  if (out.offset < 0 || out.offset > image.diskSizeField()) {
    out.place = TrackPlace::kBeyondDisk;
    return;
  }
  const std::int64_t diskStart = diskOffset;
  const std::int64_t diskEnd = diskStart + image.diskSizeField();
  out.start = diskStart + out.offset;
  if (out.start >= image.imageSize()) {
    out.place = TrackPlace::kBeyondImage;
    out.end = out.start;
    out.endsAt = TrackEnd::kImageEnd;
    return;
  }
  out.place = TrackPlace::kPresent;
  placeTrackEnd(image, diskStart, diskEnd, out);
  walkRecords(image, diskStart, diskEnd, out);
}
