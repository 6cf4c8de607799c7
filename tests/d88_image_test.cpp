#include "d88/d88_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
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
using testsupport::TempDir;

Sector sector(int c, int h, int r, int n, Bytes data) {
  Sector s;
  s.c = static_cast<std::uint8_t>(c);
  s.h = static_cast<std::uint8_t>(h);
  s.r = static_cast<std::uint8_t>(r);
  s.n = static_cast<std::uint8_t>(n);
  s.data = std::move(data);
  return s;
}

// Opens `bytes` as an image file in its own temporary directory.
class ImageFixture {
 public:
  explicit ImageFixture(const Bytes& bytes)
      : path_(testsupport::writeImage(dir_.path(), "image.d88", bytes)) {}
  bool open() { return image.open(path_.c_str()); }
  const std::string& path() const { return path_; }
  D88Image image;

 private:
  TempDir dir_;
  std::string path_;
};

Disk diskOfSize(const std::string& name, std::int32_t size) {
  Disk disk;
  disk.name = name;
  disk.size = size;
  return disk;
}

// ---- the disk index ----

TEST(D88Index, ChainsDiskSizesFromOffsetZero) {
  Disk first;
  first.name = "FIRST";
  first.tracks[0] = {sector(0, 0, 1, 0, imagebuilder::patternBytes(128, 1))};
  Disk second;
  second.name = "SECOND";
  Disk third;
  third.name = "THIRD";
  third.tracks[3] = {sector(1, 1, 1, 1, imagebuilder::patternBytes(256, 2)),
                     sector(1, 1, 2, 1, imagebuilder::patternBytes(256, 3))};
  ImageFixture fixture(imagebuilder::buildImage({first, second, third}));
  ASSERT_TRUE(fixture.open());
  ASSERT_EQ(fixture.image.diskCount(), 3);
  const char* names[] = {"FIRST", "SECOND", "THIRD"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(fixture.image.selectDisk(i));
    EXPECT_STREQ(fixture.image.diskName(), names[i]);
  }
}

struct IndexCase {
  const char* name;
  Bytes image;
  int expectedDisks;
};

std::vector<IndexCase> indexCases() {
  const Bytes one = imagebuilder::buildDisk(diskOfSize("ONE", 688));
  Bytes shortTail = one;
  shortTail.resize(one.size() + 687, 0xAA);
  Bytes fullTail = one;
  fullTail.resize(one.size() + 688, 0xAA);
  Bytes seventy;
  for (int i = 0; i < 70; ++i) {
    const Bytes disk = imagebuilder::buildDisk(diskOfSize("D", 688));
    seventy.insert(seventy.end(), disk.begin(), disk.end());
  }
  Bytes backwards = imagebuilder::buildImage({diskOfSize("A", 688), diskOfSize("B", -688)});
  return {
      {"empty file", Bytes(), 0},
      {"shorter than a header", Bytes(687, 0), 0},
      {"size equals the file", one, 1},
      {"687 trailing bytes ignored", shortTail, 1},
      {"688 trailing bytes are a disk", fullTail, 2},
      {"size 0 repeats the disk", imagebuilder::buildDisk(diskOfSize("Z", 0)), 64},
      {"more than 64 disks", seventy, 64},
      {"size past the end of the file", imagebuilder::buildDisk(diskOfSize("L", 100000)), 1},
      {"negative size ends the index", imagebuilder::buildDisk(diskOfSize("N", -1)), 1},
      {"a size leading back to 0 repeats", backwards, 64},
      {"size 2^31 - 1 ends past the file", imagebuilder::buildDisk(diskOfSize("H", INT32_MAX)), 1},
      {"size -2^31 ends the index", imagebuilder::buildDisk(diskOfSize("M", INT32_MIN)), 1},
  };
}

TEST(D88Index, CountsDisks) {
  for (const IndexCase& row : indexCases()) {
    SCOPED_TRACE(row.name);
    ImageFixture fixture(row.image);
    ASSERT_TRUE(fixture.open());
    EXPECT_EQ(fixture.image.diskCount(), row.expectedDisks);
  }
}

TEST(D88Index, OpenFailsForMissingFileAndDirectory) {
  TempDir dir;
  D88Image image;
  EXPECT_FALSE(image.open((dir.path() / "missing.d88").string().c_str()));
  EXPECT_EQ(image.diskCount(), 0);
  EXPECT_FALSE(image.open(dir.path().string().c_str()));
  EXPECT_FALSE(image.selectDisk(0));
}

TEST(D88Index, OpenWithoutPathClosesTheImage) {
  ImageFixture fixture(imagebuilder::buildDisk(diskOfSize("X", 688)));
  ASSERT_TRUE(fixture.open());
  ASSERT_TRUE(fixture.image.selectDisk(0));
  EXPECT_TRUE(fixture.image.open(nullptr));
  EXPECT_EQ(fixture.image.diskCount(), 0);
  EXPECT_EQ(fixture.image.mediaType(), -1);
  EXPECT_STREQ(fixture.image.diskName(), "X");
  EXPECT_FALSE(fixture.image.selectDisk(0));
}

// ---- the current disk ----

TEST(D88SelectDisk, LoadsHeaderFields) {
  Disk full;
  full.name = "ABCDEFGHIJKLMNOP";  // all 16 bytes used
  full.media = 0x20;
  Disk cut;
  cut.name = std::string("AB\0CD", 5);
  cut.media = 0xFF;
  ImageFixture fixture(imagebuilder::buildImage({full, cut}));
  ASSERT_TRUE(fixture.open());
  ASSERT_TRUE(fixture.image.selectDisk(0));
  EXPECT_EQ(std::string(fixture.image.diskName()), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(fixture.image.diskName()[16], '\0');
  EXPECT_EQ(fixture.image.mediaType(), 0x20);
  ASSERT_TRUE(fixture.image.selectDisk(1));
  EXPECT_EQ(std::string(fixture.image.diskName()), "AB");
  EXPECT_EQ(fixture.image.mediaType(), 255);
}

TEST(D88SelectDisk, BadIndexLeavesNoDiskCurrent) {
  Disk disk;
  disk.name = "NAME";
  disk.tracks[0] = {sector(0, 0, 1, 3, imagebuilder::patternBytes(1024, 5))};
  ImageFixture fixture(imagebuilder::buildDisk(disk));
  D88Image unopened;
  EXPECT_FALSE(unopened.selectDisk(0));
  EXPECT_EQ(unopened.mediaType(), -1);
  ASSERT_TRUE(fixture.open());
  unsigned char buffer[1024];
  EXPECT_EQ(fixture.image.readSector(0, 0, 0, 1, 3, buffer, 1024), 0) << "no disk current yet";
  for (int bad : {1, -1, 64}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(fixture.image.selectDisk(0));
    ASSERT_EQ(fixture.image.readSector(0, 0, 0, 1, 3, buffer, 1024), 1024);
    EXPECT_FALSE(fixture.image.selectDisk(bad));
    EXPECT_EQ(fixture.image.mediaType(), -1);
    EXPECT_STREQ(fixture.image.diskName(), "");
    EXPECT_EQ(fixture.image.readSector(0, 0, 0, 1, 3, buffer, 1024), 0);
    EXPECT_EQ(fixture.image.readSectorIds(0, buffer, 1024), 0);
  }
}

// ---- sector lookup ----

struct LookupCase {
  const char* name;
  Track track;
  int c, h, r, n;
  int maxBytes;
  int expected;
  Bytes expectedData;  // the first bytes of the buffer after the call
};

std::vector<LookupCase> lookupCases() {
  const Bytes a = imagebuilder::patternBytes(1024, 10);
  const Bytes b = imagebuilder::patternBytes(1024, 20);
  const Bytes big = imagebuilder::patternBytes(2048, 30);
  const Bytes small = imagebuilder::patternBytes(500, 40);
  Track plain = {sector(0, 0, 1, 3, a), sector(0, 0, 2, 3, b)};
  Track bound;
  for (int i = 0; i < 260; ++i) {
    bound.push_back(withCount(
        sector(0, 0, i % 256, 0, imagebuilder::patternBytes(8, static_cast<unsigned char>(i))),
        300));
  }
  bound[255].c = 9;
  bound[256].c = 8;
  return {
      {"found", plain, 0, 0, 2, 3, 1024, 1024, b},
      {"N differs", plain, 0, 0, 2, 2, 1024, 0, {}},
      {"C differs", plain, 1, 0, 2, 3, 1024, 0, {}},
      {"wanted value above 255", plain, 0, 0, 258, 3, 1024, 0, {}},
      {"wanted value negative", plain, -1, 0, 1, 3, 1024, 0, {}},
      {"matching record with count 0",
       {withCount(sector(0, 0, 1, 3, a), 0)},
       0,
       0,
       1,
       3,
       1024,
       0,
       {}},
      {"count 0 before the match ends the scan",
       {withCount(sector(0, 0, 1, 3, a), 0), sector(0, 0, 2, 3, b)},
       0,
       0,
       2,
       3,
       1024,
       0,
       {}},
      {"data size 0", {withDataSize(sector(0, 0, 1, 3, {}), 0)}, 0, 0, 1, 3, 1024, 0, {}},
      {"data size below the asked", {sector(0, 0, 1, 3, small)}, 0, 0, 1, 3, 1024, 500, small},
      {"data size above the asked",
       {sector(0, 0, 1, 3, big)},
       0,
       0,
       1,
       3,
       1024,
       1024,
       Bytes(big.begin(), big.begin() + 1024)},
      {"data size past the end of the file",
       {withDataSize(sector(0, 0, 1, 3, small), 0xFFFF)},
       0,
       0,
       1,
       3,
       1024,
       1024,
       small},
      {"duplicate IDs: the first is taken",
       {sector(0, 0, 1, 3, a), sector(0, 0, 1, 3, b)},
       0,
       0,
       1,
       3,
       1024,
       1024,
       a},
      {"scan stops at the record count",
       {withCount(sector(0, 0, 1, 3, a), 1), sector(0, 0, 2, 3, b)},
       0,
       0,
       2,
       3,
       1024,
       0,
       {}},
      {"a larger count on a later record does not revive the scan",
       {withCount(sector(0, 0, 1, 3, a), 9), withCount(sector(0, 0, 2, 3, a), 2),
        withCount(sector(0, 0, 3, 3, b), 9)},
       0,
       0,
       3,
       3,
       1024,
       0,
       {}},
      {"256th record is still scanned", bound, 9, 0, 255, 0, 8, 8,
       imagebuilder::patternBytes(8, 255)},
      {"257th record is past the bound", bound, 8, 0, 0, 0, 8, 0, {}},
  };
}

TEST(D88ReadSector, FindsSectorsByTrackAndId) {
  for (const LookupCase& row : lookupCases()) {
    SCOPED_TRACE(row.name);
    Disk disk;
    disk.tracks[0] = row.track;
    ImageFixture fixture(imagebuilder::buildDisk(disk));
    ASSERT_TRUE(fixture.open());
    ASSERT_TRUE(fixture.image.selectDisk(0));
    std::vector<unsigned char> buffer(2048, 0xEE);
    EXPECT_EQ(fixture.image.readSector(0, row.c, row.h, row.r, row.n, buffer.data(), row.maxBytes),
              row.expected);
    EXPECT_TRUE(std::equal(row.expectedData.begin(), row.expectedData.end(), buffer.begin()));
    EXPECT_EQ(buffer[static_cast<std::size_t>(row.maxBytes)], 0xEE) << "wrote past maxBytes";
    if (row.expected == 0) {
      EXPECT_EQ(buffer[0], 0xEE) << "a sector not found writes nothing";
    }
  }
}

TEST(D88ReadSector, CountsTooLargeRunOnIntoTheNextTrack) {
  Disk disk;
  disk.tracks[0] = {withCount(sector(0, 0, 1, 0, imagebuilder::patternBytes(128, 1)), 3)};
  disk.tracks[1] = {sector(0, 1, 1, 0, imagebuilder::patternBytes(128, 2))};
  ImageFixture fixture(imagebuilder::buildDisk(disk));
  ASSERT_TRUE(fixture.open());
  ASSERT_TRUE(fixture.image.selectDisk(0));
  unsigned char buffer[128];
  EXPECT_EQ(fixture.image.readSector(0, 0, 1, 1, 0, buffer, 128), 128);
  EXPECT_EQ(buffer[0], imagebuilder::patternBytes(128, 2)[0]);
}

TEST(D88ReadSector, TrackTableEntriesDecideWhereToLook) {
  const Bytes data = imagebuilder::patternBytes(128, 50);
  Disk disk;
  disk.tracks[2] = {sector(1, 0, 1, 0, data)};
  Bytes image = imagebuilder::buildDisk(disk);
  const std::int32_t trackStart = 688;
  // The same bytes reached through several table entries.
  auto entry = [&](int track, std::int32_t offset) {
    imagebuilder::putLe32(image, 32 + 4 * static_cast<std::size_t>(track),
                          static_cast<std::uint32_t>(offset));
  };
  entry(5, trackStart);
  // A disk whose size field ends where the track starts: an entry equal to
  // the size passes, one past it does not.
  Disk shortDisk;
  shortDisk.size = 688;
  shortDisk.tracks[0] = {sector(0, 0, 7, 0, data)};
  shortDisk.trackOffsets[1] = 689;
  ImageFixture fixture(image);
  ImageFixture shortFixture(imagebuilder::buildDisk(shortDisk));
  ASSERT_TRUE(fixture.open());
  ASSERT_TRUE(fixture.image.selectDisk(0));
  unsigned char buffer[128];
  EXPECT_EQ(fixture.image.readSector(2, 1, 0, 1, 0, buffer, 128), 128);
  EXPECT_EQ(fixture.image.readSector(5, 1, 0, 1, 0, buffer, 128), 128) << "C, H need not match t";
  EXPECT_EQ(fixture.image.readSector(3, 1, 0, 1, 0, buffer, 128), 0) << "entry 0: no track";
  EXPECT_EQ(fixture.image.readSector(-1, 1, 0, 1, 0, buffer, 128), 0);
  EXPECT_EQ(fixture.image.readSector(164, 1, 0, 1, 0, buffer, 128), 0);
  ASSERT_TRUE(shortFixture.open());
  ASSERT_TRUE(shortFixture.image.selectDisk(0));
  EXPECT_EQ(shortFixture.image.readSector(0, 0, 0, 7, 0, buffer, 128), 128);
  EXPECT_EQ(shortFixture.image.readSector(1, 0, 0, 7, 0, buffer, 128), 0);
}

TEST(D88ReadSector, EntryInsideTheHeaderScansHeaderBytes) {
  // Header bytes 1 to 16 read as a record: C 0, H 0, R 7, N 0, count 1, data
  // size 4 (byte 15, with byte 16 of the header as its high byte).
  Disk disk;
  disk.name = std::string("x\0\0\x07\0\x01\0\0\0\0\0\0\0\0\0\x04", 16);
  disk.trackOffsets[0] = 1;
  ImageFixture fixture(imagebuilder::buildDisk(disk));
  ASSERT_TRUE(fixture.open());
  ASSERT_TRUE(fixture.image.selectDisk(0));
  unsigned char buffer[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(fixture.image.readSector(0, 0, 0, 7, 0, buffer, 8), 4);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[4], 9);
}

TEST(D88ReadSector, TrackStartsOutsideTheFieldRangeAreUnusable) {
  // Disk 1 sits after disk 0; its size field lets huge and negative entries
  // pass the size check, but its offset plus the entry leaves 0 to 2^31 - 1.
  // Each bad read follows a good one, so a read from wherever the stream
  // stood would find the record after the good sector.
  Disk first;
  first.tracks[0] = {sector(0, 0, 1, 0, imagebuilder::patternBytes(128, 1)),
                     sector(0, 0, 2, 0, imagebuilder::patternBytes(128, 2))};
  Disk second;
  second.size = INT32_MAX;
  second.tracks[0] = {sector(0, 0, 1, 0, imagebuilder::patternBytes(128, 3)),
                      sector(0, 0, 2, 0, imagebuilder::patternBytes(128, 4))};
  second.trackOffsets[1] = INT32_MAX - 100;
  second.trackOffsets[2] = INT32_MIN;
  second.trackOffsets[3] = -5000;
  ImageFixture fixture(imagebuilder::buildImage({first, second}));
  ASSERT_TRUE(fixture.open());
  ASSERT_EQ(fixture.image.diskCount(), 2);
  ASSERT_TRUE(fixture.image.selectDisk(1));
  unsigned char buffer[128];
  for (int track : {1, 2, 3}) {
    SCOPED_TRACE(track);
    ASSERT_EQ(fixture.image.readSector(0, 0, 0, 1, 0, buffer, 128), 128);
    EXPECT_EQ(fixture.image.readSector(track, 0, 0, 2, 0, buffer, 128), 0);
    ASSERT_EQ(fixture.image.readSector(0, 0, 0, 1, 0, buffer, 128), 128);
    EXPECT_EQ(fixture.image.readSectorIds(track, buffer, 128), 0);
  }
}

TEST(D88ReadSector, RecordsBeyondTheWindowReadAlikeInAnyOrder) {
  // Sectors of the largest data size, more than the window holds many times
  // over; the reads below go from each record to one at least a window's
  // length away, or behind the window.
  constexpr int kRecords = 12;
  static_assert(4 * (16 + 65535) >= ImageStream::kWindowSize, "four records span the window");
  Disk disk;
  for (int r = 1; r <= kRecords; ++r) {
    disk.tracks[0].push_back(
        sector(0, 0, r, 3, imagebuilder::patternBytes(65535, static_cast<unsigned char>(r))));
  }
  disk.tracks[1] = {sector(0, 1, 1, 3, imagebuilder::patternBytes(1024, 99))};
  Disk other = disk;  // the same layout with other bytes
  for (auto& s : other.tracks[0])
    s.data = imagebuilder::patternBytes(65535, static_cast<unsigned char>(s.r + 50));
  std::swap(other.tracks[0][0].r, other.tracks[0][kRecords - 1].r);

  TempDir dir;
  const std::string first =
      testsupport::writeImage(dir.path(), "a.d88", imagebuilder::buildDisk(disk));
  const std::string second =
      testsupport::writeImage(dir.path(), "b.d88", imagebuilder::buildDisk(other));
  D88Image image;
  std::vector<unsigned char> buffer(1024);
  for (const std::string& path : {first, second}) {
    SCOPED_TRACE(path);
    const Disk& built = path == first ? disk : other;
    ASSERT_TRUE(image.open(path.c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    for (int r : {12, 1, 6, 12, 3, 9, 5, 1, 12}) {
      SCOPED_TRACE(r);
      const auto& wanted = *std::find_if(built.tracks.at(0).begin(), built.tracks.at(0).end(),
                                         [r](const Sector& s) { return s.r == r; });
      SectorOutcome uncopied;
      ASSERT_EQ(image.readSector(0, 0, 0, r, 3, nullptr, 1024, &uncopied), 1024);
      EXPECT_EQ(uncopied.held, 1024);
      ASSERT_EQ(image.readSector(0, 0, 0, r, 3, buffer.data(), 1024), 1024);
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), wanted.data.begin()));
      ASSERT_EQ(image.readSector(1, 0, 1, 1, 3, buffer.data(), 1024), 1024);
      EXPECT_EQ(buffer[0], imagebuilder::patternBytes(1024, 99)[0]);
    }
    std::vector<unsigned char> ids(64);
    ASSERT_EQ(image.readSectorIds(0, ids.data(), 64), 4 * kRecords);
    EXPECT_EQ(ids[2], built.tracks.at(0)[0].r);
    EXPECT_EQ(ids[4 * kRecords - 2], built.tracks.at(0)[kRecords - 1].r);
  }
}

// ---- sector runs ----

class D88ReadSectors : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tracks 0 to 2 of 4 sectors of 256 bytes: C t/2, H t%2, R 1 to 4, N 1.
    for (int t = 0; t < 3; ++t) {
      for (int r = 1; r <= 4; ++r)
        disk_.tracks[t].push_back(sector(t / 2, t % 2, r, 1, bytesOf(t, r)));
    }
  }
  static Bytes bytesOf(int t, int r) {
    return imagebuilder::patternBytes(256, static_cast<unsigned char>(t * 16 + r));
  }
  void openImage() {
    fixture_ = std::make_unique<ImageFixture>(imagebuilder::buildDisk(disk_));
    ASSERT_TRUE(fixture_->open());
    ASSERT_TRUE(fixture_->image.selectDisk(0));
  }
  D88Image& image() { return fixture_->image; }
  Disk disk_;
  std::unique_ptr<ImageFixture> fixture_;
};

TEST_F(D88ReadSectors, ZeroBytesReadsNothing) {
  openImage();
  unsigned char buffer[4] = {7, 7, 7, 7};
  EXPECT_EQ(image().readSectors(0, 0, 0, 1, 1, buffer, 0), 0);
  EXPECT_EQ(buffer[0], 7);
}

TEST_F(D88ReadSectors, CrossesTracksAfterTheLastSector) {
  openImage();
  image().setSectorRange(2, 3);
  std::vector<unsigned char> buffer(6 * 256);
  // R2, R3 of track 0 (H 0), then track 1 (H 1), then track 2 (C 1, H 0).
  ASSERT_EQ(image().readSectors(0, 0, 0, 2, 1, buffer.data(), 6 * 256), 6 * 256);
  const int expected[][2] = {{0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 2}, {2, 3}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const Bytes want = bytesOf(expected[i][0], expected[i][1]);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), buffer.begin() + i * 256));
  }
}

TEST_F(D88ReadSectors, ReadsOnlyThePartOfTheLastSectorThatIsNeeded) {
  openImage();
  image().setSectorRange(1, 4);
  std::vector<unsigned char> buffer(1024, 0xEE);
  ASSERT_EQ(image().readSectors(0, 0, 0, 1, 1, buffer.data(), 300), 300);
  const Bytes second = bytesOf(0, 2);
  EXPECT_TRUE(std::equal(second.begin(), second.begin() + 44, buffer.begin() + 256));
  EXPECT_EQ(buffer[300], 0xEE);
}

TEST_F(D88ReadSectors, StopsAtTheFirstShortSector) {
  disk_.tracks[0][1].data.resize(100);  // R2 holds 100 bytes
  openImage();
  image().setSectorRange(1, 4);
  std::vector<unsigned char> buffer(1024, 0xEE);
  EXPECT_EQ(image().readSectors(0, 0, 0, 1, 1, buffer.data(), 1024), 256);
  const Bytes second = bytesOf(0, 2);
  EXPECT_TRUE(std::equal(second.begin(), second.begin() + 100, buffer.begin() + 256))
      << "a short sector's bytes are in place, just not counted";
  EXPECT_EQ(buffer[356], 0xEE);
  EXPECT_EQ(buffer[512], 0xEE) << "nothing after the short sector is read";
}

TEST_F(D88ReadSectors, StopsAtAMissingSector) {
  disk_.tracks[0].erase(disk_.tracks[0].begin() + 2);  // no R3
  openImage();
  image().setSectorRange(1, 4);
  std::vector<unsigned char> buffer(1024, 0xEE);
  EXPECT_EQ(image().readSectors(0, 0, 0, 1, 1, buffer.data(), 1024), 512);
  EXPECT_EQ(buffer[512], 0xEE);
}

TEST_F(D88ReadSectors, RejectsSizeCodesWithoutAPositiveSize) {
  openImage();
  unsigned char buffer[256];
  EXPECT_EQ(image().readSectors(0, 0, 0, 1, 24, buffer, 256), 0);
  EXPECT_EQ(image().readSectors(0, 0, 0, 1, -1, buffer, 256), 0);
}

const char* faultWord(SectorFault fault) {
  switch (fault) {
    case SectorFault::kNone:
      return "read";
    case SectorFault::kAbsentTrack:
      return "absent-track";
    case SectorFault::kTrackOutsideDisk:
      return "outside-disk";
    case SectorFault::kCutOff:
      return "cut-off";
    case SectorFault::kCountZero:
      return "count-zero";
    case SectorFault::kNotFound:
      return "not-found";
    case SectorFault::kShortData:
      return "short-data";
    case SectorFault::kNotAsked:
      return "not-asked";
    case SectorFault::kCountEndsScan:
    case SectorFault::kScanLimit:
    case SectorFault::kUnavailable:
    case SectorFault::kNoTrack:
    case SectorFault::kCount:
      break;  // D88's readSector never tells these
  }
  return "?";
}

// "fault held", with " track" when the fault is the whole track's.
std::vector<std::string> outcomeLines(const SectorRun& run) {
  std::vector<std::string> lines;
  for (int i = 0; i < run.sectors; ++i) {
    const SectorOutcome& outcome = run.sector[i];
    lines.push_back(std::string(faultWord(outcome.fault)) + " " + std::to_string(outcome.held) +
                    (outcome.wholeTrack ? " track" : ""));
  }
  return lines;
}

struct RunOutcomeCase {
  const char* label;
  std::function<void(Disk&)> damage;
  std::size_t cutTo;  // the image's length; 0: whole
  int firstR;
  int bytes;
  int counted;
  std::vector<std::string> outcomes;
};

// A record and 256 bytes of data per sector: where sector R of track 0 starts.
constexpr std::size_t sectorStart(int r) {
  return 688 + static_cast<std::size_t>(r - 1) * (16 + 256);
}

TEST_F(D88ReadSectors, TellWhyEachSectorCameBackShort) {
  const std::vector<RunOutcomeCase> cases = {
      {"every sector there",
       [](Disk&) {},
       0,
       1,
       1024,
       1024,
       {"read 256", "read 256", "read 256", "read 256"}},
      {"no track",
       [](Disk& d) { d.tracks.erase(0); },
       0,
       1,
       1024,
       0,
       {"absent-track 0 track", "absent-track 0 track", "absent-track 0 track",
        "absent-track 0 track"}},
      {"the track's offset past the disk's size",
       [](Disk& d) { d.trackOffsets[0] = 1 << 20; },
       0,
       1,
       512,
       0,
       {"outside-disk 0 track", "outside-disk 0 track"}},
      {"the image ends where the track starts",
       [](Disk&) {},
       sectorStart(1),
       1,
       512,
       0,
       {"cut-off 0 track", "cut-off 0 track"}},
      {"the image ends inside R2: counted, then R3's record is missing",
       [](Disk&) {},
       sectorStart(2) + 16 + 100,
       1,
       1024,
       512,
       {"read 256", "cut-off 100", "cut-off 0", "not-asked 0"}},
      {"a count of 0 in the first record",
       [](Disk& d) { d.tracks[0][0].sectorCount = 0; },
       0,
       2,
       768,
       0,
       {"count-zero 0 track", "count-zero 0 track", "count-zero 0 track"}},
      {"a count of 0 in R3's record",
       [](Disk& d) { d.tracks[0][2].sectorCount = 0; },
       0,
       1,
       1024,
       512,
       {"read 256", "read 256", "count-zero 0", "not-asked 0"}},
      {"no R2",
       [](Disk& d) { d.tracks[0].erase(d.tracks[0].begin() + 1); },
       0,
       1,
       1024,
       256,
       {"read 256", "not-found 0", "not-asked 0", "not-asked 0"}},
      {"R2 holds 100 bytes",
       [](Disk& d) { d.tracks[0][1].data.resize(100); },
       0,
       1,
       1024,
       256,
       {"read 256", "short-data 100", "not-asked 0", "not-asked 0"}},
      {"R2 holds 100 bytes, the image ending inside them: the run stops there too",
       [](Disk& d) { d.tracks[0][1].data.resize(100); },
       sectorStart(2) + 16 + 40,
       1,
       1024,
       256,
       {"read 256", "cut-off 40", "not-asked 0", "not-asked 0"}},
      {"the part of a last sector that is asked for",
       [](Disk&) {},
       0,
       1,
       300,
       300,
       {"read 256", "read 44"}},
      {"a whole-track fault stops at the end of its track",
       [](Disk& d) { d.tracks[0][0].sectorCount = 0; },
       0,
       3,
       5 * 256,
       0,
       {"count-zero 0 track", "count-zero 0 track", "not-asked 0", "not-asked 0", "not-asked 0"}},
  };
  for (const RunOutcomeCase& row : cases) {
    SCOPED_TRACE(row.label);
    Disk damaged = disk_;
    row.damage(damaged);
    Bytes bytes = imagebuilder::buildDisk(damaged);
    if (row.cutTo != 0) bytes.resize(row.cutTo);
    ImageFixture fixture(bytes);
    ASSERT_TRUE(fixture.open());
    ASSERT_TRUE(fixture.image.selectDisk(0));
    fixture.image.setSectorRange(1, 4);
    std::vector<unsigned char> buffer(2048, 0xEE);
    SectorRun run;
    EXPECT_EQ(fixture.image.readSectors(0, 0, 0, row.firstR, 1, buffer.data(), row.bytes, &run),
              row.counted);
    EXPECT_EQ(outcomeLines(run), row.outcomes);
    std::vector<unsigned char> without(2048, 0xEE);
    EXPECT_EQ(fixture.image.readSectors(0, 0, 0, row.firstR, 1, without.data(), row.bytes),
              row.counted)
        << "telling the outcomes changes nothing";
    EXPECT_EQ(buffer, without);
    SectorRun uncopied;
    EXPECT_EQ(fixture.image.readSectors(0, 0, 0, row.firstR, 1, nullptr, row.bytes, &uncopied),
              row.counted)
        << "a lookup that copies nothing finds the same";
    EXPECT_EQ(outcomeLines(uncopied), row.outcomes);
  }
}

// A run looks the sectors of a track up in one walk of its records: it
// finds for each what the sector's own lookup finds, on tracks whose
// records repeat an ID, come out of order, carry another N or stop the
// walk by their counts.
TEST_F(D88ReadSectors, ARunFindsWhatEachSectorsOwnLookupFinds) {
  disk_.tracks[0] = {sector(0, 0, 3, 1, bytesOf(0, 3)), sector(0, 0, 1, 1, bytesOf(0, 1)),
                     sector(0, 0, 1, 1, bytesOf(0, 9)), sector(0, 0, 2, 2, bytesOf(0, 8)),
                     sector(0, 0, 2, 1, bytesOf(0, 2)), sector(0, 0, 4, 1, bytesOf(0, 4))};
  disk_.tracks[1][1].sectorCount = 2;  // the walk ends after R2: no R3, R4
  disk_.tracks[2][2].sectorCount = 0;  // R3 ends the walk: count 0
  disk_.tracks[2][1].data.resize(100);
  openImage();
  image().setSectorRange(1, 4);
  for (int track = 0; track < 3; ++track) {
    for (int firstR = 1; firstR <= 4; ++firstR) {
      for (int bytes : {256, 600, 1024, 3000}) {
        SCOPED_TRACE("track " + std::to_string(track) + " R" + std::to_string(firstR) + ", " +
                     std::to_string(bytes) + " bytes");
        Bytes each(4096, 0xEE);
        std::vector<SectorOutcome> eachOutcome;
        int t = track;
        int r = firstR;
        int total = 0;
        int chunk = 256;
        while (total < bytes) {
          chunk = std::min(chunk, bytes - total);
          SectorOutcome outcome;
          const int got =
              image().readSector(t, t / 2, t % 2, r, 1, each.data() + total, chunk, &outcome);
          eachOutcome.push_back(outcome);
          if (got < chunk) break;
          total += chunk;
          t = r == 4 ? t + 1 : t;
          r = r == 4 ? 1 : r + 1;
        }
        Bytes run(4096, 0xEE);
        SectorRun told;
        EXPECT_EQ(
            image().readSectors(track, track / 2, track % 2, firstR, 1, run.data(), bytes, &told),
            total);
        EXPECT_EQ(run, each);
        ASSERT_GE(told.sectors, static_cast<int>(eachOutcome.size()));
        for (std::size_t i = 0; i < eachOutcome.size(); ++i) {
          SCOPED_TRACE(i);
          EXPECT_EQ(told.sector[i].fault, eachOutcome[i].fault);
          EXPECT_EQ(told.sector[i].held, eachOutcome[i].held);
          EXPECT_EQ(told.sector[i].recordAt, eachOutcome[i].recordAt);
          EXPECT_EQ(told.sector[i].wholeTrack, eachOutcome[i].wholeTrack);
        }
      }
    }
  }
}

// ---- sector IDs ----

TEST(D88ReadSectorIds, ListsIdsInStoredOrder) {
  Disk disk;
  for (int r : {3, 1, 5, 2, 4})
    disk.tracks[0].push_back(sector(7, 1, r, 3, imagebuilder::patternBytes(16, 0)));
  Track zeroCounts;
  for (int i = 0; i < 300; ++i) zeroCounts.push_back(withCount(sector(1, 0, i % 256, 0, {}), 0));
  disk.tracks[1] = zeroCounts;
  Track lying = {withCount(sector(2, 0, 1, 0, {}), 1), sector(2, 0, 2, 0, {})};
  disk.tracks[2] = lying;
  ImageFixture fixture(imagebuilder::buildDisk(disk));
  ASSERT_TRUE(fixture.open());
  ASSERT_TRUE(fixture.image.selectDisk(0));
  std::vector<unsigned char> buffer(2048, 0);

  EXPECT_EQ(fixture.image.readSectorIds(0, buffer.data(), 8), 8);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 9), (Bytes{7, 1, 3, 3, 7, 1, 1, 3, 0}));
  EXPECT_EQ(fixture.image.readSectorIds(0, buffer.data(), 23), 20) << "no partial entry";
  EXPECT_EQ(buffer[19], 3);
  EXPECT_EQ(buffer[18], 4);
  EXPECT_EQ(fixture.image.readSectorIds(0, buffer.data(), 3), 0);
  EXPECT_EQ(fixture.image.readSectorIds(1, buffer.data(), 2048), 1024)
      << "count 0 lists on, up to the record bound";
  EXPECT_EQ(fixture.image.readSectorIds(2, buffer.data(), 2048), 4) << "stops at the count";
  EXPECT_EQ(fixture.image.readSectorIds(3, buffer.data(), 2048), 0) << "no track";
}

}  // namespace
