// The image layer's factory and its IMD and raw readers: which container
// a file is, on each side of each boundary; IMD's record types, maps and
// size tables as the readers give them; hostile IMD images.

#include "image/disk_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "container_images.h"
#include "image_builder.h"
#include "test_support.h"

namespace {

using imagebuilder::Bytes;
using imagebuilder::ImdImage;
using imagebuilder::ImdSector;
using imagebuilder::ImdTrack;
namespace imdformat = imagebuilder::imdformat;

// Each open() writes its bytes to a file in the test's own temporary directory and reads that file
// through a new DiskImage. The reference it returns holds until the next open(), which destroys
// the reader behind it; tests that loop over rows therefore take a new reference in each row.
class DiskImageFile : public ::testing::Test {
 protected:
  DiskImage& open(const Bytes& bytes) {
    const std::string path = testsupport::writeImage(dir_.path(), "image", bytes);
    image_ = std::make_unique<DiskImage>();
    // An EXPECT, because gtest's ASSERT macros return without a value and so do not compile in a
    // function that returns one. After a failure the caller goes on with the reader as it is.
    EXPECT_TRUE(image_->open(path.c_str()));
    return *image_;
  }

 private:
  // Members are destroyed in reverse order, so the reader goes before the directory that holds its
  // file. Keep the two in this order.
  testsupport::TempDir dir_;
  std::unique_ptr<DiskImage> image_;
};

// ---- which container ----

// A D88 disk header with the size field and track offsets given.
Bytes d88Header(std::int32_t sizeField, std::vector<std::pair<int, std::int32_t>> offsets) {
  // Every field that is not set below stays 0, including the table entries of the tracks that
  // `offsets` does not name.
  Bytes bytes(imagebuilder::kHeaderSize, 0);
  imagebuilder::putLe32(bytes, imagebuilder::kHeaderDiskSizeOffset,
                        static_cast<std::uint32_t>(sizeField));
  for (const auto& [track, offset] : offsets) {
    // Table entries are 4 bytes each, so track 163 lies 652 bytes into the table. The cast keeps
    // the bits of a negative offset, which is how the rows with negative values get into the file.
    imagebuilder::putLe32(bytes, imagebuilder::kHeaderTrackTableOffset + 4 * track,
                          static_cast<std::uint32_t>(offset));
  }
  return bytes;
}

// Cuts `bytes` to `size` or fills it up with zeros. It works on a copy, so the caller's bytes stay
// as they were.
Bytes sized(Bytes bytes, std::size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

// "IMD " and printable bytes up to `lineEnd`, which holds `end`.
Bytes imdLine(std::size_t lineEnd, unsigned char end = '\r') {
  // The signature takes bytes 0 to 3, so imdLine(127) puts '1' at 4 to 126, the line end at 127
  // and 0x1A at 128. With a `lineEnd` of 4 the line end follows the signature at once.
  Bytes bytes = {'I', 'M', 'D', ' '};
  while (bytes.size() < lineEnd) bytes.push_back('1');
  bytes.push_back(end);
  bytes.push_back(0x1A);
  return bytes;
}

// The rows stand in pairs around a limit, one value on each side. Where a file has the size of a
// raw image, its first bytes decide: an IMD line comes first, then a plausible D88 header, and the
// rest are raw. A file of another size without an IMD line is taken as D88, even an empty one.
TEST_F(DiskImageFile, TellsTheContainerOnEachSideOfEachBoundary) {
  // 400 clusters of 1,024 bytes, which is 80 tracks of 5 sectors.
  constexpr std::size_t kRaw = 409600;
  Bytes controlByte = imdLine(20);
  // Byte 10 is one of the '1' bytes, well before the line end at 20, so the control byte is the
  // only thing that spoils this line.
  controlByte[10] = 0x1F;
  Bytes noSpace = imdLine(20);
  noSpace[3] = '_';
  const struct Row {
    const char* name;
    Bytes bytes;
    Container container;
  } rows[] = {
      {"IMD with CR at byte 127", imdLine(127), Container::kImd},
      {"IMD with CR at byte 128", imdLine(128), Container::kD88},
      {"IMD with LF at byte 127", imdLine(127, '\n'), Container::kImd},
      {"IMD with LF right after its signature", imdLine(4, '\n'), Container::kImd},
      {"a 0x1F before the line end", controlByte, Container::kD88},
      {"IMD without its space", noSpace, Container::kD88},
      {"an IMD of 409,600 bytes", sized(imdLine(30), kRaw), Container::kImd},
      {"409,599 bytes", Bytes(kRaw - 1, 0), Container::kD88},
      {"409,600 bytes", Bytes(kRaw, 0), Container::kRaw},
      {"409,601 bytes", Bytes(kRaw + 1, 0), Container::kD88},
      {"409,600 bytes of a plausible D88", sized(d88Header(416688, {{1, 688}}), kRaw),
       Container::kD88},
      {"size field 687", sized(d88Header(687, {}), kRaw), Container::kRaw},
      {"size field 688", sized(d88Header(688, {}), kRaw), Container::kD88},
      {"size field past the file", sized(d88Header(1 << 30, {}), kRaw), Container::kD88},
      {"a negative size field", sized(d88Header(-1, {}), kRaw), Container::kRaw},
      {"a track offset of 687", sized(d88Header(5000, {{3, 687}}), kRaw), Container::kRaw},
      {"a track offset of 688", sized(d88Header(5000, {{3, 688}}), kRaw), Container::kD88},
      {"a track offset at the size field", sized(d88Header(5000, {{163, 5000}}), kRaw),
       Container::kRaw},
      {"a track offset below the size field", sized(d88Header(5000, {{163, 4999}}), kRaw),
       Container::kD88},
      {"a negative track offset", sized(d88Header(5000, {{0, -688}}), kRaw), Container::kRaw},
      {"an empty file", Bytes{}, Container::kD88},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // detect() gets no more than the first kDetectBytes bytes but the size of the whole file,
    // since the raw rule depends on that size.
    EXPECT_EQ(container::detect(row.bytes.data(),
                                static_cast<int>(std::min<std::size_t>(row.bytes.size(),
                                                                       container::kDetectBytes)),
                                static_cast<std::int64_t>(row.bytes.size())),
              row.container);
    // The same answer has to come out when the file is opened from disk, so that open() and
    // detect() cannot drift apart.
    EXPECT_EQ(open(row.bytes).container(), row.container);
  }
}

// ---- IMD's record types and maps ----

Bytes filled(unsigned char byte, std::size_t size = 1024) {
  // The parentheses matter: they ask for `size` copies of `byte`, where braces would make a list
  // of two bytes.
  return Bytes(size, byte);
}

ImdImage oneTrack(const ImdTrack& track, const std::string& comment = "NAME\r\nmore\r\n") {
  ImdImage image;
  image.comment = comment;
  image.tracks = {track};
  return image;
}

// C and H keep ImdSector's defaults here. A test whose track lies elsewhere sets them afterwards,
// or its reads would ask for an ID that the sector does not have.
ImdSector sectorOf(int r, Bytes data) {
  ImdSector sector;
  sector.r = static_cast<std::uint8_t>(r);
  sector.data = std::move(data);
  return sector;
}

// The type numbers in the names are 1, plus 1 for compressed, 2 for deleted and 4 for a data
// error, so 06 is 1 + 1 + 4. Deleted shows only in the mark, an error only in the status, and
// compression in neither: the data read is the same as if it had been stored in full.
TEST_F(DiskImageFile, ReadsEachRecordTypeAsADumpRecordsIt) {
  const struct Row {
    const char* name;
    bool compressed;
    bool deleted;
    bool error;
    int deletedMark;
    int status;
  } rows[] = {
      {"01 normal", false, false, false, 0x00, 0x00},
      {"02 compressed", true, false, false, 0x00, 0x00},
      {"03 deleted", false, true, false, 0x10, 0x00},
      {"04 compressed, deleted", true, true, false, 0x10, 0x00},
      {"05 data error", false, false, true, 0x00, 0xB0},
      {"06 compressed, data error", true, false, true, 0x00, 0xB0},
      {"07 deleted, data error", false, true, true, 0x10, 0xB0},
      {"08 compressed, deleted, data error", true, true, true, 0x10, 0xB0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ImdTrack track;
    track.cylinder = 0;
    track.head = 1;
    // A compressed sector can stand only for one repeated value, so those rows use a filled
    // sector; the others use a pattern.
    ImdSector sector =
        sectorOf(2, row.compressed ? filled(0x5A) : imagebuilder::patternBytes(1024, 7));
    sector.h = 1;
    sector.compressed = row.compressed;
    sector.deleted = row.deleted;
    sector.error = row.error;
    track.sectors = {sector};
    DiskImage& image = open(imagebuilder::buildImd(oneTrack(track)));
    ASSERT_EQ(image.diskCount(), 1);
    ASSERT_TRUE(image.selectDisk(0));
    // The fill differs from 0x5A, so in the compressed rows a byte that the read left untouched
    // fails the comparison.
    Bytes buffer(1024, 0xEE);
    SectorOutcome outcome;
    // Cylinder 0, head 1 is track 1 (2 * 0 + 1). N 3 means 128 << 3, which is 1,024 bytes. A
    // recorded data error does not fail the read: the bytes come back in full and only `outcome`
    // tells of it.
    EXPECT_EQ(image.readSector(1, 0, 1, 2, 3, buffer.data(), 1024, &outcome), 1024);
    EXPECT_EQ(buffer, sector.compressed ? filled(0x5A) : sector.data);
    EXPECT_EQ(outcome.fault, SectorFault::kNone);
    EXPECT_EQ(outcome.held, 1024);
    EXPECT_EQ(outcome.deletedMark, row.deletedMark);
    EXPECT_EQ(outcome.recordedStatus, row.status);
    const TrackRecords walked = image.readTrackRecords(1);
    ASSERT_EQ(walked.records.size(), 1u);
    EXPECT_EQ(walked.records[0].sectorCount, 1);
    // The walk marks compressed data as repeated, which a caller could not learn from the bytes
    // that readSector() returns.
    EXPECT_EQ(walked.records[0].repeated, row.compressed);
    EXPECT_FALSE(walked.records[0].storedAsRecord);
  }
}

TEST_F(DiskImageFile, AnUnavailableSectorIsNoRecordAndSaysSo) {
  ImdTrack track;
  ImdSector gone = sectorOf(1, {});
  gone.unavailable = true;
  ImdSector later = sectorOf(2, filled(1));
  ImdSector goneThenHeld = sectorOf(3, {});
  goneThenHeld.unavailable = true;
  // R1 has no data at all, R2 has some, and R3 comes twice, first without data and then with it.
  // That order shows that the search for R3 goes on past an unavailable sector.
  track.sectors = {gone, later, goneThenHeld, sectorOf(3, filled(3))};
  DiskImage& image = open(imagebuilder::buildImd(oneTrack(track)));
  ASSERT_TRUE(image.selectDisk(0));
  SectorOutcome outcome;
  // The null buffer is never written to, because no bytes are delivered; the 1,024 is only the
  // size asked for.
  EXPECT_EQ(image.readSector(0, 0, 0, 1, 3, nullptr, 1024, &outcome), 0);
  EXPECT_EQ(outcome.fault, SectorFault::kUnavailable);
  EXPECT_EQ(outcome.recordAt, -1);
  Bytes buffer(1024);
  EXPECT_EQ(image.readSector(0, 0, 0, 3, 3, buffer.data(), 1024, &outcome), 1024)
      << "a later sector of the same ID that holds data is the one read";
  EXPECT_EQ(buffer, filled(3));
  const TrackRecords walked = image.readTrackRecords(0);
  // Of the four sectors only R2 and the second R3 become records, so record 0 is R2 and not R1.
  ASSERT_EQ(walked.records.size(), 2u);
  EXPECT_EQ(walked.records[0].r, 2);
  EXPECT_EQ(walked.records[1].sectorCount, 2) << "the count is of the sectors that hold data";
}

TEST_F(DiskImageFile, TakesIdsFromTheMapsAndSizesFromTheTable) {
  ImdTrack mapped;
  mapped.cylinder = 7;
  mapped.head = 1;
  ImdSector elsewhere = sectorOf(9, filled(2));
  // This sector lies on track 15 (cylinder 7, head 1), but its ID says C 40, H 0. It is found
  // through the track where it lies, with the C and H that the maps give it.
  elsewhere.c = 40;
  elsewhere.h = 0;
  mapped.sectors = {sectorOf(5, filled(1)), elsewhere};
  mapped.sectors[0].c = 7;
  mapped.sectors[0].h = 1;
  ImdTrack sizedTrack;
  sizedTrack.cylinder = 8;
  sizedTrack.sizeCode = imdformat::kSizeTableCode;
  // Sizes go with sectors by position: R1 has 256 bytes, R2 has 1,000 and R3 has 1,024. No size
  // code means 1,000, so R2 answers to N 3, the next one up (512, then 1,024), and yet delivers
  // only its 1,000 bytes.
  sizedTrack.sizes = {256, 1000, 1024};
  sizedTrack.sectors = {sectorOf(1, filled(4, 256)), sectorOf(2, filled(5, 1000)),
                        sectorOf(3, filled(6, 1024))};
  for (ImdSector& sector : sizedTrack.sectors) sector.c = 8;
  ImdImage image;
  image.tracks = {mapped, sizedTrack};
  DiskImage& disk = open(imagebuilder::buildImd(image));
  ASSERT_TRUE(disk.selectDisk(0));
  const struct Row {
    const char* name;
    int track, c, h, r, n, size;
    unsigned char byte;
  } rows[] = {
      {"the track's own C and H", 15, 7, 1, 5, 3, 1024, 1},
      {"C and H from the maps", 15, 40, 0, 9, 3, 1024, 2},
      {"a table size that is 128 << 1", 16, 8, 0, 1, 1, 256, 4},
      {"a table size between two size codes takes the larger", 16, 8, 0, 2, 3, 1000, 5},
      {"a table size of 1024", 16, 8, 0, 3, 3, 1024, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Larger than any sector here, so the count returned has to come from the sector and not from
    // the room in the buffer.
    Bytes buffer(2048, 0);
    SectorOutcome outcome;
    EXPECT_EQ(disk.readSector(row.track, row.c, row.h, row.r, row.n, buffer.data(), 2048, &outcome),
              row.size);
    EXPECT_EQ(buffer[0], row.byte);
    // The buffer starts as zeros and no row uses 0 as its byte, so a read that stops short of the
    // sector's end shows here.
    EXPECT_EQ(buffer[static_cast<std::size_t>(row.size) - 1], row.byte);
  }
}

TEST_F(DiskImageFile, NamesMediaAndDensityComeFromTheCommentAndModes) {
  using imdformat::Mode;
  // The name is the comment's first line, cut at 16 bytes or at a 0 byte. Density is 0x40 for FM
  // and 0 for MFM. For the medium, 500 kbps gives 0x20; at the lower rates a cylinder of 46 or
  // more gives 0x10, and 45 is the last that leaves it 0x00.
  const struct Row {
    const char* name;
    std::string comment;
    Mode mode;
    int cylinder;
    std::string diskName;
    int media;
    int density;
  } rows[] = {
      {"the comment's first line", "DEMO DISK\r\nsecond line", Mode::kMfm250, 39, "DEMO DISK", 0x00,
       0x00},
      {"its first 16 bytes", "ABCDEFGHIJKLMNOPQRSTU\n", Mode::kMfm300, 45, "ABCDEFGHIJKLMNOP", 0x00,
       0x00},
      {"a comment that starts with a line end", "\r\nlater", Mode::kFm250, 0, "", 0x00, 0x40},
      {"a name ended by a 0 byte", std::string("AB\0CD", 5), Mode::kMfm250, 0, "AB", 0x00, 0x00},
      {"an empty comment", "", Mode::kMfm250, 0, "", 0x00, 0x00},
      {"500 kbps MFM is 2HD", "X", Mode::kMfm500, 0, "X", 0x20, 0x00},
      {"500 kbps FM is 2HD", "X", Mode::kFm500, 0, "X", 0x20, 0x40},
      {"cylinder 46 at 300 kbps is 2DD", "X", Mode::kMfm300, 46, "X", 0x10, 0x00},
      {"cylinder 45 at 300 kbps is 2D", "X", Mode::kMfm300, 45, "X", 0x00, 0x00},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ImdTrack track;
    track.mode = row.mode;
    track.cylinder = static_cast<std::uint8_t>(row.cylinder);
    ImdSector sector = sectorOf(1, filled(9));
    sector.c = track.cylinder;
    track.sectors = {sector};
    DiskImage& image = open(imagebuilder::buildImd(oneTrack(track, row.comment)));
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_EQ(std::string(image.diskName()), row.diskName);
    EXPECT_EQ(image.mediaType(), row.media);
    // An IMD file holds one disk, which starts at byte 0 and is as large as the file.
    EXPECT_EQ(image.currentDiskOffset(), 0);
    EXPECT_EQ(image.diskSizeField(), image.imageSize());
    // The track is on head 0, so its number is twice its cylinder: cylinder 46 is track 92.
    const TrackRecords walked = image.readTrackRecords(row.cylinder * 2);
    ASSERT_EQ(walked.records.size(), 1u);
    EXPECT_EQ(walked.records[0].density, row.density);
  }
}

// ---- hostile IMD images ----

ImdImage twoTracks() {
  // Tracks 0 and 1, each with R1 to R3, where R2 is compressed. Stored and compressed records
  // alternate, so cuts and spoiled values meet both lengths.
  ImdImage image;
  image.comment = "HOSTILE\r\n";
  for (int t = 0; t < 2; ++t) {
    ImdTrack track;
    track.cylinder = 0;
    track.head = static_cast<std::uint8_t>(t);
    for (int r = 1; r <= 3; ++r) {
      ImdSector sector = sectorOf(r, r == 2 ? filled(0x22) : imagebuilder::patternBytes(1024, r));
      sector.h = track.head;
      sector.compressed = r == 2;
      track.sectors.push_back(sector);
    }
    image.tracks.push_back(track);
  }
  return image;
}

// Kinds in the order found. Comparing the whole list also fails when there is a finding too many.
std::vector<ContainerFindingKind> kindsOf(const DiskImage& image) {
  std::vector<ContainerFindingKind> kinds;
  for (const ContainerFinding& finding : image.containerFindings()) kinds.push_back(finding.kind);
  return kinds;
}

// Every sector of the volume's geometry is read as the run reads it.
void readEverything(DiskImage& image) {
  // An ASSERT that fails here leaves only this function; the test that called it goes on.
  for (int d = 0; d < image.diskCount(); ++d) {
    ASSERT_TRUE(image.selectDisk(d));
    TrackRecords walked;
    for (int t = 0; t < DiskImage::kTrackCount; ++t) {
      image.readTrackRecords(t, walked);
      // Asks for R1 to R5 at N 3 in one call, though the hostile images hold fewer sectors on
      // their tracks. The count is dropped on purpose: what matters is that the reads come back,
      // and the tests check values themselves.
      Bytes buffer(5 * 1024);
      (void)image.readSectors(t, t / 2, t % 2, 1, 3, buffer.data(), 5 * 1024);
    }
  }
}

TEST_F(DiskImageFile, EveryCutOfAnImdIsAFindingOrNothingToRead) {
  const Bytes whole = imagebuilder::buildImd(twoTracks());
  const std::size_t commentEnd =
      static_cast<std::size_t>(std::find(whole.begin(), whole.end(), 0x1A) - whole.begin());
  // One byte past the first CR, the shortest cut that still holds a line end. Anything shorter
  // would not be told as IMD, and the loop is about IMD files.
  const std::size_t lineEnd =
      static_cast<std::size_t>(std::find(whole.begin(), whole.end(), '\r') - whole.begin()) + 1;
  for (std::size_t size = lineEnd; size < whole.size(); ++size) {
    SCOPED_TRACE("cut at " + std::to_string(size));
    DiskImage& image = open(Bytes(whole.begin(), whole.begin() + static_cast<long>(size)));
    ASSERT_EQ(image.container(), Container::kImd);
    const std::vector<ContainerFindingKind> kinds = kindsOf(image);
    // At these sizes the 0x1A that ends the comment is itself cut off, so there is no disk to
    // select and the rest of the loop does not apply.
    if (size <= commentEnd) {
      EXPECT_EQ(kinds, std::vector<ContainerFindingKind>{ContainerFindingKind::kCutComment});
      EXPECT_TRUE(image.holdsNothing());
      EXPECT_EQ(image.diskCount(), 0);
      continue;
    }
    EXPECT_FALSE(image.holdsNothing());
    // The file's end after the comment or after a whole track cuts nothing.
    if (size == commentEnd + 1) {
      EXPECT_TRUE(kinds.empty());
    } else if (!kinds.empty()) {
      EXPECT_EQ(kinds, std::vector<ContainerFindingKind>{ContainerFindingKind::kCutFile});
    }
    readEverything(image);
    // Sectors the cut leaves whole are read; none that it cuts is.
    ASSERT_TRUE(image.selectDisk(0));
    const TrackRecords walked = image.readTrackRecords(0);
    for (const TrackRecord& record : walked.records) {
      // A record that reached past the cut would claim bytes that the file does not hold.
      EXPECT_LE(record.end(), static_cast<std::int64_t>(size));
    }
  }
}

TEST_F(DiskImageFile, TracksTwiceOrOutOfRangeAreFindingsAndNotRead) {
  // Tracks run from 0 to 163, so cylinder 82, head 0 (2 * 82 = 164) is the first number too high.
  // Cylinder 0, head 1 is a track that the image already holds.
  const struct Row {
    const char* name;
    int cylinder;
    int head;
    ContainerFindingKind kind;
  } rows[] = {
      {"a track given twice", 0, 1, ContainerFindingKind::kTrackTwice},
      {"head 2", 0, 2, ContainerFindingKind::kTrackOutOfRange},
      {"head 63", 5, 63, ContainerFindingKind::kTrackOutOfRange},
      {"track 164", 82, 0, ContainerFindingKind::kTrackOutOfRange},
      {"cylinder 255", 255, 1, ContainerFindingKind::kTrackOutOfRange},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ImdImage image = twoTracks();
    ImdTrack extra;
    extra.cylinder = static_cast<std::uint8_t>(row.cylinder);
    extra.head = static_cast<std::uint8_t>(row.head);
    extra.sectors = {sectorOf(1, filled(0x77))};
    extra.sectors[0].c = extra.cylinder;
    extra.sectors[0].h = extra.head;
    // The extra track goes in after tracks 0 and 1 and before a good track on cylinder 1. The
    // reader has to step over its sector exactly, or the track behind it would be misread.
    image.tracks.insert(image.tracks.begin() + 2, extra);
    image.tracks.push_back(twoTracks().tracks[0]);
    image.tracks.back().cylinder = 1;
    for (ImdSector& sector : image.tracks.back().sectors) sector.c = 1;
    DiskImage& disk = open(imagebuilder::buildImd(image));
    // Exactly one finding: the good track behind the extra one must not raise another.
    ASSERT_EQ(disk.containerFindings().size(), 1u);
    EXPECT_EQ(disk.containerFindings()[0].kind, row.kind);
    EXPECT_EQ(disk.containerFindings()[0].cylinder, row.cylinder);
    EXPECT_EQ(disk.containerFindings()[0].head, row.head);
    ASSERT_TRUE(disk.selectDisk(0));
    Bytes buffer(1024);
    // Track 1 is its first copy's, and the track after the extra one is read.
    EXPECT_EQ(disk.readSector(1, 0, 1, 1, 3, buffer.data(), 1024), 1024);
    // The extra track's R1 is filled with 0x77, so this pattern can come only from the first copy
    // of track 1.
    EXPECT_EQ(buffer, imagebuilder::patternBytes(1024, 1));
    EXPECT_EQ(disk.readSector(2, 1, 0, 1, 3, buffer.data(), 1024), 1024);
  }
}

TEST_F(DiskImageFile, AValueImdHasNotEndsTheReading) {
  // 6, 7 and 9 are one past IMD's last mode (5), size code (6) and record type (8). Each lambda
  // captures nothing, so it converts to the plain function pointer.
  const struct Row {
    const char* name;
    void (*spoil)(ImdTrack&);
  } rows[] = {
      {"mode 6", [](ImdTrack& t) { t.modeByte = 6; }},
      {"size code 7", [](ImdTrack& t) { t.sizeCode = 7; }},
      {"size code 0xFE", [](ImdTrack& t) { t.sizeCode = 0xFE; }},
      {"record type 9", [](ImdTrack& t) { t.sectors[1].type = 9; }},
      {"record type 0xFF", [](ImdTrack& t) { t.sectors[0].type = 0xFF; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ImdImage image = twoTracks();
    // The second track is the one spoiled, so that the first can show that what was read before
    // the bad value is kept.
    row.spoil(image.tracks[1]);
    DiskImage& disk = open(imagebuilder::buildImd(image));
    EXPECT_EQ(kindsOf(disk),
              std::vector<ContainerFindingKind>{ContainerFindingKind::kUnknownValue});
    readEverything(disk);
    ASSERT_TRUE(disk.selectDisk(0));
    EXPECT_EQ(disk.readTrackRecords(0).records.size(), 3u) << "the track before is read";
  }
}

TEST_F(DiskImageFile, HugeClaimsCostTheirSectorsNotTheirBytes) {
  // 164 tracks of 255 compressed sectors of 8 KiB: 342 MB once read, a
  // few hundred kilobytes in the file.
  ImdImage image;
  for (int t = 0; t < DiskImage::kTrackCount; ++t) {
    ImdTrack track;
    track.cylinder = static_cast<std::uint8_t>(t / 2);
    track.head = static_cast<std::uint8_t>(t % 2);
    // Size code 6 is 128 << 6, which is 8,192 bytes. R runs from 0 to 254, because a track's
    // sector count is one byte and 255 is the most it can hold.
    track.sizeCode = 6;
    for (int r = 0; r < 255; ++r) {
      // One byte of data is enough, since a compressed sector is stored as its value alone.
      ImdSector sector = sectorOf(r, filled(static_cast<unsigned char>(r), 1));
      sector.c = track.cylinder;
      sector.h = track.head;
      sector.compressed = true;
      track.sectors.push_back(sector);
    }
    image.tracks.push_back(track);
  }
  const Bytes bytes = imagebuilder::buildImd(image);
  // A sector costs a byte in the number map and two in its record: 164 * 255 * 3 is 125,460 bytes,
  // and the track headers add little.
  EXPECT_LT(bytes.size(), 200u * 1024);
  DiskImage& disk = open(bytes);
  EXPECT_TRUE(disk.containerFindings().empty());
  ASSERT_TRUE(disk.selectDisk(0));
  const TrackRecords walked = disk.readTrackRecords(163);
  ASSERT_EQ(walked.records.size(), 255u);
  // R starts at 0 here, so record 7 is R 7 and its fill byte is 7.
  EXPECT_EQ(walked.records[7].dataSize, 8192);
  Bytes buffer(8192);
  EXPECT_EQ(disk.readRecordData(walked.records[7], 0, buffer.data(), 8192), 8192);
  EXPECT_EQ(buffer, filled(7, 8192));
}

// ---- raw ----

TEST_F(DiskImageFile, ARawImageIsOneCleanDiskOfEightyTracks) {
  Bytes bytes(409600);
  // Each byte is its cluster's number modulo 256, so clusters 44 and 300 look alike; the check of
  // recordAt below tells such pairs apart.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i / 1024);
  DiskImage& image = open(bytes);
  ASSERT_EQ(image.container(), Container::kRaw);
  ASSERT_EQ(image.diskCount(), 1);
  ASSERT_TRUE(image.selectDisk(0));
  EXPECT_STREQ(image.diskName(), "");
  EXPECT_EQ(image.mediaType(), 0x00);
  EXPECT_EQ(image.diskSizeField(), 409600);
  for (int t : {0, 1, 41, 79}) {
    SCOPED_TRACE("track " + std::to_string(t));
    for (int r = 1; r <= 5; ++r) {
      Bytes buffer(1024);
      SectorOutcome outcome;
      EXPECT_EQ(image.readSector(t, t / 2, t % 2, r, 3, buffer.data(), 1024, &outcome), 1024);
      EXPECT_EQ(buffer, filled(static_cast<unsigned char>(5 * t + r - 1)));
      // Track t, R r is cluster 5 * t + r - 1. Track 41 R3 is cluster 207, at byte 211,968.
      EXPECT_EQ(outcome.recordAt, (5 * t + r - 1) * 1024);
      // The OR is 0 only when both are: a raw image has nowhere to record a mark or a status.
      EXPECT_EQ(outcome.deletedMark | outcome.recordedStatus, 0);
    }
  }
  SectorOutcome outcome;
  EXPECT_EQ(image.readSector(80, 40, 0, 1, 3, nullptr, 1024, &outcome), 0);
  EXPECT_EQ(outcome.fault, SectorFault::kNoTrack) << "a raw image holds 80 tracks, no more";
  // Track 3 is cylinder 1, head 1. The track exists, so an ID with H 0 is a sector not found and
  // not a missing track.
  EXPECT_EQ(image.readSector(3, 1, 0, 1, 3, nullptr, 1024, &outcome), 0) << "H must be 1";
  EXPECT_EQ(outcome.fault, SectorFault::kNotFound);
  std::int64_t end = 0;
  // There is no disk after the first, and `end` comes back as the end of the file.
  EXPECT_EQ(image.countDisksPastIndex(10, end), 0);
  EXPECT_EQ(end, 409600);
}

}  // namespace
