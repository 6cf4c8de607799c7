#include "d88/track_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_builder.h"
#include "test_support.h"

namespace {

using imagebuilder::Bytes;
using imagebuilder::Disk;
using imagebuilder::Sector;
using imagebuilder::Track;
using imagebuilder::withCount;
using imagebuilder::withDataSize;

constexpr std::int64_t kHeader = imagebuilder::kHeaderSize;
constexpr std::int64_t kRecord = imagebuilder::kRecordSize;

Sector sector(int r, int bytes) {
  Sector s;
  s.r = static_cast<std::uint8_t>(r);
  s.n = 0;
  s.data = imagebuilder::patternBytes(static_cast<std::size_t>(bytes), static_cast<unsigned>(r));
  return s;
}

Bytes cutTo(Bytes bytes, std::int64_t size) {
  bytes.resize(static_cast<std::size_t>(size));
  return bytes;
}

// A record as the walk should find it; places are written "TDI" for inside
// the track's bytes, the disk's and the image's, '-' where not.
struct Expected {
  std::int64_t position;
  int r;
  int dataSize;
  std::string header;
  std::string data;
};

std::string placeText(const RecordPlace& place) {
  return std::string(place.inTrack ? "T" : "-") + (place.inDisk ? "D" : "-") +
         (place.inImage ? "I" : "-");
}

struct Row {
  const char* name;
  Bytes image;
  int disk;
  int track;
  TrackPlace place;
  std::int64_t start;
  std::int64_t end;
  TrackEnd endsAt;
  WalkEnd walkEnd;
  std::vector<Expected> records;
};

Disk twoTracks() {
  Disk disk;
  disk.tracks[0] = {sector(1, 128), sector(2, 128)};
  disk.tracks[1] = {sector(3, 128)};
  return disk;
}

Disk oneTrack(Track track) {
  Disk disk;
  disk.tracks[0] = std::move(track);
  return disk;
}

// 300 records of no data: more than a walk takes.
Disk endlessTrack() {
  Track track;
  for (int i = 0; i < 300; ++i) track.push_back(sector(i % 256, 0));
  return oneTrack(track);
}

std::vector<Expected> emptyRecords(int count) {
  std::vector<Expected> out;
  for (int i = 0; i < count; ++i) out.push_back({kHeader + kRecord * i, i, 0, "TDI", "TDI"});
  return out;
}

Disk swappedOffsets() {
  Disk disk;
  disk.tracks[0] = {sector(1, 128)};
  disk.tracks[1] = {sector(2, 128)};
  // Track 1 names the first bytes, track 0 those after them.
  disk.trackOffsets[0] = static_cast<std::int32_t>(kHeader + kRecord + 128);
  disk.trackOffsets[1] = static_cast<std::int32_t>(kHeader);
  return disk;
}

Disk withSize(Disk disk, std::int32_t size) {
  disk.size = size;
  return disk;
}

Disk withOffset(Disk disk, int track, std::int32_t offset) {
  disk.trackOffsets[track] = offset;
  return disk;
}

std::vector<Row> rows() {
  const std::int64_t first = kHeader;
  const std::int64_t second = kHeader + kRecord + 128;
  const std::int64_t third = second + kRecord + 128;
  const Bytes plain = imagebuilder::buildImage({twoTracks()});
  const Disk bare = withOffset(Disk{}, 0, static_cast<std::int32_t>(kHeader));
  return {
      {"a whole track ends where the next one starts",
       plain,
       0,
       0,
       TrackPlace::kPresent,
       first,
       third,
       TrackEnd::kNextTrack,
       WalkEnd::kTrackEnd,
       {{first, 1, 128, "TDI", "TDI"}, {second, 2, 128, "TDI", "TDI"}}},
      {"the last track ends at the disk's end",
       plain,
       0,
       1,
       TrackPlace::kPresent,
       third,
       third + kRecord + 128,
       TrackEnd::kDiskEnd,
       WalkEnd::kTrackEnd,
       {{third, 3, 128, "TDI", "TDI"}}},
      {"counts of 0 and counts that disagree do not stop the walk",
       imagebuilder::buildImage(
           {oneTrack({withCount(sector(1, 128), 0), withCount(sector(2, 128), 1),
                      withCount(sector(3, 128), 0)})}),
       0,
       0,
       TrackPlace::kPresent,
       first,
       third + kRecord + 128,
       TrackEnd::kDiskEnd,
       WalkEnd::kTrackEnd,
       {{first, 1, 128, "TDI", "TDI"},
        {second, 2, 128, "TDI", "TDI"},
        {third, 3, 128, "TDI", "TDI"}}},
      {"the next larger offset ends a track, not the next index",
       imagebuilder::buildImage({swappedOffsets()}),
       0,
       1,
       TrackPlace::kPresent,
       first,
       second,
       TrackEnd::kNextTrack,
       WalkEnd::kTrackEnd,
       {{first, 1, 128, "TDI", "TDI"}}},
      {"data that runs on into the next track ends the walk",
       imagebuilder::buildImage({[] {
         Disk disk = twoTracks();
         disk.tracks[0] = {withDataSize(sector(1, 128), 300), sector(2, 128)};
         return disk;
       }()}),
       0,
       0,
       TrackPlace::kPresent,
       first,
       third,
       TrackEnd::kNextTrack,
       WalkEnd::kTrackEnd,
       {{first, 1, 300, "TDI", "-DI"}}},
      {"the image's end inside a header ends the walk",
       cutTo(plain, second + 8),
       0,
       0,
       TrackPlace::kPresent,
       first,
       second + 8,
       TrackEnd::kImageEnd,
       WalkEnd::kImageEnd,
       {{first, 1, 128, "TDI", "TDI"}}},
      {"data the image's end cuts is neither the track's nor the image's",
       cutTo(plain, first + kRecord + 100),
       0,
       0,
       TrackPlace::kPresent,
       first,
       first + kRecord + 100,
       TrackEnd::kImageEnd,
       WalkEnd::kTrackEnd,
       {{first, 1, 128, "TDI", "-D-"}}},
      {"a size field shorter than the track ends it",
       imagebuilder::buildImage({withSize(twoTracks(), static_cast<std::int32_t>(kHeader + 100))}),
       0,
       0,
       TrackPlace::kPresent,
       first,
       first + 100,
       TrackEnd::kDiskEnd,
       WalkEnd::kTrackEnd,
       {{first, 1, 128, "TDI", "--I"}}},
      {"the walk takes at most 256 records", imagebuilder::buildImage({endlessTrack()}), 0, 0,
       TrackPlace::kPresent, first, first + 300 * kRecord, TrackEnd::kDiskEnd,
       WalkEnd::kRecordLimit, emptyRecords(256)},
      {"an offset of 0 is no track",
       plain,
       0,
       2,
       TrackPlace::kAbsent,
       0,
       0,
       TrackEnd::kDiskEnd,
       WalkEnd::kTrackEnd,
       {}},
      {"an offset past the disk's size is no track of it",
       imagebuilder::buildImage(
           {withOffset(twoTracks(), 5, static_cast<std::int32_t>(third) + kRecord + 129)}),
       0,
       5,
       TrackPlace::kBeyondDisk,
       0,
       0,
       TrackEnd::kDiskEnd,
       WalkEnd::kTrackEnd,
       {}},
      {"a negative offset is no track of the disk",
       imagebuilder::buildImage({withOffset(twoTracks(), 5, -16)}),
       0,
       5,
       TrackPlace::kBeyondDisk,
       0,
       0,
       TrackEnd::kDiskEnd,
       WalkEnd::kTrackEnd,
       {}},
      {"an offset equal to the size holds no record, though the next disk follows",
       imagebuilder::buildImage({bare, twoTracks()}),
       0,
       0,
       TrackPlace::kPresent,
       first,
       first,
       TrackEnd::kDiskEnd,
       WalkEnd::kTrackEnd,
       {}},
      {"a track that starts past the image's end",
       imagebuilder::buildImage({withOffset(withSize(twoTracks(), 100000), 7, 5000)}),
       0,
       7,
       TrackPlace::kBeyondImage,
       5000,
       5000,
       TrackEnd::kImageEnd,
       WalkEnd::kTrackEnd,
       {}},
      {"a later disk's records are at positions in the image",
       imagebuilder::buildImage({twoTracks(), twoTracks()}),
       1,
       1,
       TrackPlace::kPresent,
       third + kRecord + 128 + third,
       2 * (third + kRecord + 128),
       TrackEnd::kDiskEnd,
       WalkEnd::kTrackEnd,
       {{third + kRecord + 128 + third, 3, 128, "TDI", "TDI"}}},
  };
}

TEST(TrackRecords, SpanAndRecordsOfEachTrack) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    testsupport::TempDir dir;
    const std::string path = testsupport::writeImage(dir.path(), "image.d88", row.image);
    D88Image image;
    ASSERT_TRUE(image.open(path.c_str()));
    ASSERT_TRUE(image.selectDisk(row.disk));
    const TrackRecords got = readTrackRecords(image, row.track);
    EXPECT_EQ(got.track, row.track);
    EXPECT_EQ(got.place, row.place);
    EXPECT_EQ(got.start, row.start);
    EXPECT_EQ(got.end, row.end);
    if (row.place == TrackPlace::kPresent) {
      EXPECT_EQ(got.endsAt, row.endsAt);
      EXPECT_EQ(got.walkEnd, row.walkEnd);
    }
    ASSERT_EQ(got.records.size(), row.records.size());
    for (std::size_t i = 0; i < row.records.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i));
      const TrackRecord& record = got.records[i];
      EXPECT_EQ(record.position, row.records[i].position);
      EXPECT_EQ(record.r, row.records[i].r);
      EXPECT_EQ(record.dataSize, row.records[i].dataSize);
      EXPECT_EQ(placeText(record.header), row.records[i].header);
      EXPECT_EQ(placeText(record.data), row.records[i].data);
    }
  }
}

TEST(TrackRecords, EveryHeaderFieldIsTheRecordsOwn) {
  Sector s = sector(7, 256);
  s.c = 2;
  s.h = 1;
  s.n = 1;
  s.sectorCount = 0x1234;
  s.density = 0x40;
  s.deletedMark = 0x10;
  s.status = 0xB0;
  s.dataSize = 0x0102;
  testsupport::TempDir dir;
  const std::string path =
      testsupport::writeImage(dir.path(), "image.d88", imagebuilder::buildImage({oneTrack({s})}));
  D88Image image;
  ASSERT_TRUE(image.open(path.c_str()));
  ASSERT_TRUE(image.selectDisk(0));
  const TrackRecords got = readTrackRecords(image, 0);
  ASSERT_EQ(got.records.size(), 1u);
  const TrackRecord& record = got.records[0];
  EXPECT_EQ(record.c, 2);
  EXPECT_EQ(record.h, 1);
  EXPECT_EQ(record.r, 7);
  EXPECT_EQ(record.n, 1);
  EXPECT_EQ(record.sectorCount, 0x1234);
  EXPECT_EQ(record.density, 0x40);
  EXPECT_EQ(record.deletedMark, 0x10);
  EXPECT_EQ(record.status, 0xB0);
  EXPECT_EQ(record.dataSize, 0x0102);
  EXPECT_EQ(record.dataPosition(), kHeader + kRecord);
  EXPECT_EQ(record.end(), kHeader + kRecord + 0x0102);
}

TEST(TrackRecords, NoCurrentDiskOrBadIndexIsNoTrack) {
  testsupport::TempDir dir;
  const std::string path =
      testsupport::writeImage(dir.path(), "image.d88", imagebuilder::buildImage({twoTracks()}));
  D88Image image;
  ASSERT_TRUE(image.open(path.c_str()));
  EXPECT_EQ(readTrackRecords(image, 0).place, TrackPlace::kAbsent);
  ASSERT_TRUE(image.selectDisk(0));
  for (int track : {-1, D88Image::kTrackCount}) {
    SCOPED_TRACE(track);
    const TrackRecords got = readTrackRecords(image, track);
    EXPECT_EQ(got.place, TrackPlace::kAbsent);
    EXPECT_TRUE(got.records.empty());
  }
  EXPECT_EQ(readTrackRecords(image, 0).records.size(), 2u);
}

}  // namespace
