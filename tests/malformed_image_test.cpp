// Malformed images, each built by the image builder, against the exact
// outcome of a run of the built binary: status, both streams and the files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "image_builder.h"
#include "process_runner.h"
#include "test_support.h"

namespace {

using imagebuilder::Bytes;
using imagebuilder::Disk;
using imagebuilder::Track;
using imagebuilder::VolumeBuilder;
using testsupport::asString;
using testsupport::kDirMark;
using testsupport::Outcome;
using testsupport::sameOutcome;
using testsupport::sameTree;
using testsupport::Tree;

// Tracks are numbered 0 to 79.
constexpr int kLastTrack = 79;
// Each track holds five clusters of 1024 bytes, so cluster = track * 5 + R - 1, and 79 * 5 = 395.
constexpr int kFirstB = 395;  // B.BIN: clusters 395 to 397, R1 to R3 of track 79

// One cluster of zeros, which is what the tests expect in place of a cluster that could not be
// read.
const std::string kZeros(1024, '\0');

Outcome extract(const Bytes& image, const std::vector<std::string>& options = {}) {
  return testsupport::extractImage(QUILLONFILE_EXE, image, options);
}

// Pads to three digits, so 7 gives "007". The buffer has room for any int.
std::string dirName(int index) {
  char dir[16];
  std::snprintf(dir, sizeof dir, "%03d", index);
  return dir;
}

std::string diskLine(const std::string& name, int index) {
  return "\n[" + name + "] -> " + dirName(index) + "\n";
}

// One disk: A.TXT in cluster 9 and B.BIN in the first three sectors of the
// last track, so that damage to that track shows in B.BIN alone.
struct BaseDisk {
  // 100 bytes fit one cluster; the 3000 of `b` take three once padded to 3072. Both are declared
  // before `volume` so that they are filled when the constructor body uses them.
  Bytes a = imagebuilder::patternBytes(100, 1);
  Bytes b = imagebuilder::patternBytes(3000, 2);
  VolumeBuilder volume;

  // B.BIN is laid out by hand, with its clusters, links and directory entry set one by one,
  // because it has to lie in the last track. Its chain is 395, 396, 397, end. Its entry is added
  // after A.TXT's and so has index 1, which the chain tests use to replace it.
  BaseDisk() {
    volume.addFile("A", "TXT", a);
    const Bytes padded = imagebuilder::padToClusters(b);
    for (int k = 0; k < 3; ++k) {
      volume.setCluster(kFirstB + k,
                        Bytes(padded.begin() + k * 1024, padded.begin() + (k + 1) * 1024));
    }
    volume.setLink(kFirstB, kFirstB + 1);
    volume.setLink(kFirstB + 1, kFirstB + 2);
    volume.setLink(kFirstB + 2, imagebuilder::kEndOfChain);
    volume.addEntry("B", "BIN", kFirstB);
  }
  // Gives a new Disk on each call, so a test can damage its copy and still take the expected bytes
  // from the intact volume.
  Disk disk() const { return volume.toDisk("BASE"); }
  std::string bCluster(int k) const { return asString(volume.cluster(kFirstB + k)); }
  std::string bWhole() const { return bCluster(0) + bCluster(1) + bCluster(2); }

  // The outcome of a run that reads the disk with B.BIN as given.
  Outcome withB(const std::string& bBytes) const {
    // Names are listed padded to 12 columns, and files come out as whole clusters, so A.TXT is
    // expected with its padding and not at 100 bytes.
    return {0, diskLine("BASE", 0) + "A.TXT       \nB.BIN       \n", "",
            Tree{{"000", kDirMark},
                 {"000/A.TXT", asString(imagebuilder::padToClusters(a))},
                 {"000/B.BIN", bBytes}}};
  }
  // A broken chain changes only the status and the error stream. Both names are still listed, and
  // B.BIN keeps the bytes given here, those read before the break.
  Outcome broken(const std::string& bBytes) const {
    Outcome outcome = withB(bBytes);
    outcome.status = 1;
    outcome.err = testsupport::kBrokenChainMessage;
    return outcome;
  }
};

// Expects `count` disks of the same name, each with its heading and an empty directory, and status
// 0.
Outcome emptyDisks(const std::string& name, int count) {
  Outcome outcome{0, "", "", {}};
  for (int i = 0; i < count; ++i) {
    outcome.out += diskLine(name, i);
    outcome.tree[dirName(i)] = kDirMark;
  }
  return outcome;
}

struct Row {
  std::string name;
  Bytes image;
  Outcome expected;
};

// Runs the binary once per row. The checks are EXPECTs, so one bad row does not hide those after
// it.
void expectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome got = extract(row.image);
    EXPECT_EQ(got.status, row.expected.status);
    EXPECT_EQ(got.out, testsupport::textStream(row.expected.out));
    EXPECT_EQ(got.err, testsupport::textStream(row.expected.err));
    EXPECT_PRED_FORMAT2(sameTree, got.tree, row.expected.tree);
  }
}

Bytes imageOf(const Disk& disk) {
  return imagebuilder::buildDisk(disk);
}

TEST(MalformedImage, DiskSizes) {
  const BaseDisk base;
  const std::int32_t actual = static_cast<std::int32_t>(imageOf(base.disk()).size());
  // Changes only the size the header records; the bytes that follow stay the same. With size 0 the
  // next disk would start where this one does, so the same header is met again until the limit of
  // 64 disks.
  auto sized = [&](std::int32_t size) {
    Disk disk = base.disk();
    disk.size = size;
    return imageOf(disk);
  };
  // Tracks lie past a size of 0 or below, so such a disk shows no files.
  expectRows({
      {"size 0: the same disk 64 times, its tracks past its size", sized(0),
       emptyDisks("BASE", 64)},
      {"negative size", sized(-1), emptyDisks("BASE", 1)},
      {"size 2^31 reads as negative", sized(INT32_MIN), emptyDisks("BASE", 1)},
      {"size larger than the file", sized(actual + 5000), base.withB(base.bWhole())},
      {"size 2^31 - 1", sized(INT32_MAX), base.withB(base.bWhole())},
  });
}

TEST(MalformedImage, TrackTableEntries) {
  const BaseDisk base;
  const std::int32_t size = static_cast<std::int32_t>(imageOf(base.disk()).size());
  // Track 79 holds all of B.BIN, while its directory entry and links lie elsewhere. Losing the
  // track therefore leaves the name, the length of three clusters and status 0, with zeros for the
  // bytes.
  const std::string lost = kZeros + kZeros + kZeros;
  std::vector<Row> rows;
  // The values go around each boundary an offset could be tested against: zero, the end of the
  // 688-byte header, the disk's size, and the limits of a signed 32-bit number.
  const std::pair<const char*, std::int32_t> entries[] = {
      {"0: no track", 0},
      {"1: inside the header", 1},
      {"687: the header's last byte", 687},
      {"688: track 0", 688},
      {"equal to the disk size: the end of the file", size},
      {"above the disk size", size + 1},
      {"negative", -1},
      {"before the file", -688},
      {"most negative", INT32_MIN},
      {"huge", INT32_MAX},
  };
  for (const auto& [label, entry] : entries) {
    Disk disk = base.disk();
    disk.trackOffsets[kLastTrack] = entry;
    rows.push_back({label, imageOf(disk), base.withB(lost)});
  }
  Disk hugeDisk = base.disk();
  // The "huge" row above has its entry far past the disk's size. Here both are 2^31 - 1, so the
  // entry equals the size while still lying far past the end of the file.
  hugeDisk.size = INT32_MAX;
  hugeDisk.trackOffsets[kLastTrack] = INT32_MAX;
  rows.push_back({"huge, equal to a huge disk size", imageOf(hugeDisk), base.withB(lost)});
  expectRows(rows);
}

TEST(MalformedImage, SectorRecords) {
  const BaseDisk base;
  // Applies `damage` to track 79 of a fresh copy of the disk. In that track t[0] to t[2] are R1 to
  // R3, the three clusters of B.BIN.
  auto damaged = [&](const std::function<void(Track&)>& damage) {
    Disk disk = base.disk();
    damage(disk.tracks[kLastTrack]);
    return imageOf(disk);
  };
  auto allCounts = [](std::uint16_t count) {
    // `count` is captured by value because the returned lambda runs after allCounts has ended.
    return [count](Track& track) {
      for (auto& sector : track) sector.sectorCount = count;
    };
  };
  const std::string c0 = base.bCluster(0), c1 = base.bCluster(1), c2 = base.bCluster(2);
  // The first cluster with its last byte zero: a sector of 1023 bytes leaves the final byte of the
  // cluster unfilled.
  const std::string short0 = c0.substr(0, 1023) + std::string(1, '\0');
  const std::string xs(1024, 'X');
  // Records follow one another without an index, so a wrong count or size also affects the sectors
  // behind it. With R2 saying 2, the scan ends after two records and R3 stays zeros. Setting
  // `dataSize` changes the recorded size while the data stays, so the next record is looked for in
  // the wrong place; resizing `data` moves the later records as well. At 1025 the extra byte is
  // stepped over and nothing is lost.
  expectRows({
      {"counts 0", damaged(allCounts(0)), base.withB(kZeros + kZeros + kZeros)},
      {"counts 1: only the first record is scanned", damaged(allCounts(1)),
       base.withB(c0 + kZeros + kZeros)},
      {"counts 300", damaged(allCounts(300)), base.withB(base.bWhole())},
      {"counts 65535", damaged(allCounts(65535)), base.withB(base.bWhole())},
      {"counts disagree: R2 says 2", damaged([](Track& t) { t[1].sectorCount = 2; }),
       base.withB(c0 + c1 + kZeros)},
      {"data size 0", damaged([](Track& t) { t[0].dataSize = 0; }),
       base.withB(kZeros + kZeros + kZeros)},
      {"data size 1023 stops the track", damaged([](Track& t) { t[0].data.resize(1023); }),
       base.withB(short0 + kZeros + kZeros)},
      {"data size 1025", damaged([](Track& t) { t[0].data.resize(1025, 0xEE); }),
       base.withB(base.bWhole())},
      {"data size 0xFFFF runs past the end of the file",
       damaged([](Track& t) { t[0].dataSize = 0xFFFF; }), base.withB(c0 + kZeros + kZeros)},
      {"duplicate IDs: the first is taken", damaged([&](Track& t) {
         // The copy in front keeps the ID of R1 and is then filled with X, so the output shows
         // which of the two records was read.
         t.insert(t.begin(), t[0]);
         t[0].data = Bytes(xs.begin(), xs.end());
       }),
       base.withB(xs + c1 + c2)},
  });
}

TEST(MalformedImage, EverySizeCode) {
  const BaseDisk base;
  std::vector<Row> rows;
  // An int counter, as an 8-bit one could never pass 255 and end the loop. Only N = 3, which
  // stands for 128 << 3 = 1024 bytes, yields B.BIN; every other code leaves its three clusters
  // zeros, with status 0.
  for (int n = 0; n <= 255; ++n) {
    Disk disk = base.disk();
    for (auto& sector : disk.tracks[kLastTrack]) sector.n = static_cast<std::uint8_t>(n);
    rows.push_back({"N " + std::to_string(n), imageOf(disk),
                    base.withB(n == 3 ? base.bWhole() : kZeros + kZeros + kZeros)});
  }
  expectRows(rows);
}

TEST(MalformedImage, MoreThan64Disks) {
  VolumeBuilder small;
  small.addFile("ONLY", "", imagebuilder::patternBytes(10, 3));
  Disk disk = small.toDisk("MANY");
  // Tracks 3 and up are dropped to keep the 70 copies small. The file lies in cluster 9, which is
  // in track 1.
  for (int t = 3; t < 80; ++t) disk.tracks.erase(t);
  Outcome expected = emptyDisks("MANY", 64);
  // The status and directories of emptyDisks are kept, but its text is rebuilt since each heading
  // is now followed by a file name. The six disks past the 64th are expected to leave no trace and
  // no error.
  expected.out.clear();
  for (int i = 0; i < 64; ++i) {
    expected.out += diskLine("MANY", i) + "ONLY        \n";
    expected.tree[dirName(i) + "/ONLY"] =
        asString(imagebuilder::padToClusters(imagebuilder::patternBytes(10, 3)));
  }
  expectRows({{"70 disks", imagebuilder::buildImage(std::vector<Disk>(70, disk)), expected}});
}

TEST(MalformedImage, Chains) {
  // Hands back the changed disk along with the image, because the expected bytes are taken from
  // that same volume.
  auto withLinks = [](const std::function<void(VolumeBuilder&)>& change) {
    BaseDisk base;
    change(base.volume);
    return std::make_pair(base, imageOf(base.disk()));
  };
  std::vector<Row> rows;
  {
    // The chain runs 395, 396 and back to 395. Each cluster is written once, and the run stops on
    // meeting one it has already had.
    auto [base, image] = withLinks([](VolumeBuilder& v) { v.setLink(kFirstB + 1, kFirstB); });
    rows.push_back({"loop", image, base.broken(base.bCluster(0) + base.bCluster(1))});
  }
  {
    auto [base, image] = withLinks([](VolumeBuilder& v) { v.setLink(kFirstB, kFirstB); });
    rows.push_back({"loop on itself", image, base.broken(base.bCluster(0))});
  }
  // 400 is the first number past the last cluster, 80 * 5 - 1 = 399. Nothing can be read, yet the
  // file is still created, empty.
  for (int first : {400, 0xFFFF}) {
    auto [base, image] = withLinks([first](VolumeBuilder& v) {
      // A 16-byte directory entry: eight bytes of name, three of extension, and the first cluster
      // as a little-endian number at offset 12. It replaces entry 1, that of B.BIN.
      Bytes entry = {'B', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'B', 'I', 'N', 0, 0, 0, 0, 0};
      imagebuilder::putLe16(entry, 12, static_cast<std::uint32_t>(first));
      v.setEntry(1, entry);
    });
    rows.push_back({"first cluster " + std::to_string(first), image, base.broken("")});
  }
  {
    // On through track 0 (never read: zeros, whatever the image holds),
    // then the FAT and the first directory sector, each as its bytes.
    auto [base, image] = withLinks([](VolumeBuilder& v) {
      // The Z bytes would show up in B.BIN if track 0 were read after all.
      v.setCluster(2, Bytes(1024, 'Z'));
      v.setLink(kFirstB, 2);
      v.setLink(2, 5);
      v.setLink(5, 6);
      v.setLink(6, imagebuilder::kEndOfChain);
    });
    // Taken after the links were changed, so the FAT bytes expected in the file include the links
    // that lead to them.
    const Bytes area = base.volume.dataArea();
    const std::string fat = asString(area).substr(5 * 1024, 1024);
    const std::string dir = asString(area).substr(6 * 1024, 1024);
    rows.push_back(
        {"through clusters 0 to 8", image, base.withB(base.bCluster(0) + kZeros + fat + dir)});
  }
  expectRows(rows);
}

TEST(MalformedImage, Names) {
  VolumeBuilder volume;
  const Bytes data = imagebuilder::patternBytes(10, 4);
  const std::string file = asString(imagebuilder::padToClusters(data));
  // The length of 3 keeps the zero byte and the Y after it in the name; a plain literal would end
  // at X.
  const std::vector<std::string> names = {
      "A/B",     ".", "..", "        ", std::string("X\0Y", 3), "\x01\x1F\x7F", "\x83\x5C\x83\x74",
      "BACK\\SL"};
  for (const std::string& name : names) volume.addFile(name, "", data);
  Outcome expected{0, diskLine("NAMES", 0), "", {{"000", kDirMark}}};
  // The listed form of each name, in the order of `names`. The name of spaces is listed as blanks,
  // and the one with a zero byte only up to that byte.
  for (const char* line :
       {"A/B", ".", "..", "", "X", "\x01\x1F\x7F", "\x83\x5C\x83\x74", "BACK\\SL"}) {
    char padded[16];
    // Twelve columns, the line break and the closing zero take 14 of the 16 bytes.
    std::snprintf(padded, sizeof padded, "%-12s\n", line);
    expected.out += padded;
  }
#ifdef _WIN32
  // Control bytes cannot be in a Windows name, and 0x5C after a byte that
  // is no Shift_JIS lead separates.
  const char* const createdNames[] = {"X", "\x83\x5C\x83\x74"};
#else
  // "A/B", ".", ".." and the blank name are listed but get no file here, and the run still ends
  // with status 0. A backslash is an ordinary character in these names.
  const char* const createdNames[] = {"X", "\x01\x1F\x7F", "\x83\x5C\x83\x74", "BACK\\SL"};
#endif
  for (const char* created : createdNames) {
    expected.tree[std::string("000/") + created] = file;
  }
  expectRows({{"odd names", imageOf(volume.toDisk("NAMES")), expected}});
}

// ---- truncation ----

// Where the builder puts things: tracks in index order after the header, the
// records of each track one after another.
struct SectorPlace {
  int track;
  int r;
  std::size_t record;  // offset of the record in the image
};

// Recomputes the builder's layout by adding up sizes: the header, then for each sector its record
// header and data. The offsets hold only for disks whose sizes and track offsets were not
// overridden.
std::vector<SectorPlace> placesOf(const Disk& disk, std::size_t diskOffset) {
  std::vector<SectorPlace> places;
  std::size_t offset = diskOffset + imagebuilder::kHeaderSize;
  for (const auto& [t, track] : disk.tracks) {
    for (const auto& sector : track) {
      places.push_back({t, sector.r, offset});
      offset += imagebuilder::kRecordSize + sector.data.size();
    }
  }
  return places;
}

// What a run must do with the first `length` bytes of `image`: the same as
// with a well-formed image whose disks hold what can be read of the prefix.
// A sector is there when its whole record is; its data up to the cut; the
// rest of its bytes, and every later sector of its track, keep what the
// disk before left (zeros on the first disk).
Bytes equivalentImage(const Bytes& image, const std::vector<Disk>& disks, std::size_t length) {
  std::vector<Disk> equivalent;
  // Declared outside the loop so that each disk starts from the bytes the one before it left, as
  // the run is expected to do.
  Bytes area(imagebuilder::kClusterCount * 1024, 0);
  std::size_t diskOffset = 0;
  for (const Disk& disk : disks) {
    // A disk counts only when its whole header is there: a cut at 687 gives no disk, one at 688 a
    // disk with no readable sector.
    if (diskOffset + imagebuilder::kHeaderSize > length) break;
    int stoppedTrack = -1;
    for (const SectorPlace& place : placesOf(disk, diskOffset)) {
      if (place.track == 0 || place.track == stoppedTrack) continue;
      const std::size_t data = place.record + imagebuilder::kRecordSize;
      // A cut exactly at the end of a record header is not past it: the sector counts as present
      // with 0 bytes available, and nothing is copied over the old contents.
      if (data > length) {
        stoppedTrack = place.track;
        continue;
      }
      const std::size_t available = std::min<std::size_t>(1024, length - data);
      // Track 2, R3 goes to cluster 2 * 5 + 3 - 1 = 12. With a cut 500 bytes into the data, only
      // those 500 are replaced and the other 524 stay as they were.
      std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(data), available,
                  area.begin() + (place.track * 5 + place.r - 1) * 1024);
    }
    Disk full;
    full.name = disk.name;
    // All 80 tracks are written out, even those the source disk lacks, so leftover bytes appear as
    // ordinary sectors in the well-formed image.
    for (int t = 0; t < 80; ++t) {
      full.tracks[t] = imagebuilder::volumeTrack(
          t, Bytes(area.begin() + t * 5120, area.begin() + (t + 1) * 5120));
    }
    equivalent.push_back(full);
    diskOffset += imagebuilder::buildDisk(disk).size();
  }
  return imagebuilder::buildImage(equivalent);
}

TEST(MalformedImage, EveryTruncationOfATwoDiskImage) {
  // Two disks of three tracks; the second has other files under one of the
  // same names, so stale bytes from the first disk show.
  VolumeBuilder first, second;
  first.addFile("ONE", "TXT", imagebuilder::patternBytes(1500, 1));
  first.addFile("TWO", "BIN", imagebuilder::patternBytes(4000, 2));
  second.addFile("TWO", "BIN", imagebuilder::patternBytes(2500, 3));
  second.addFile("NEW", "", imagebuilder::patternBytes(600, 4));
  std::vector<Disk> disks = {first.toDisk("FIRST"), second.toDisk("SECOND")};
  for (Disk& disk : disks) {
    // Tracks 0 to 3 stay, which is clusters 0 to 19 and enough for the files of both disks.
    for (int t = 4; t < 80; ++t) disk.tracks.erase(t);
  }
  const Bytes image = imagebuilder::buildImage(disks);
  const std::size_t secondOffset = imagebuilder::buildDisk(disks[0]).size();

  // Cuts on either side of the header ends and the image's end. The set drops lengths that the
  // loops below add again.
  std::set<std::size_t> lengths = {
      0,           1, 300, 687, 688, 689, secondOffset - 1, secondOffset + 687, image.size() - 1,
      image.size()};
  for (const std::size_t diskOffset : {std::size_t{0}, secondOffset}) {
    const Disk& disk = diskOffset == 0 ? disks[0] : disks[1];
    for (const SectorPlace& place : placesOf(disk, diskOffset)) {
      // Four cuts for each sector: before its record header, halfway through it, right after it,
      // and 500 bytes into the data.
      for (std::size_t cut :
           {place.record, place.record + 8, place.record + 16, place.record + 16 + 500}) {
        lengths.insert(cut);
      }
    }
  }
  std::set<Tree> distinctTrees;
  for (const std::size_t length : lengths) {
    SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
    const Bytes prefix(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
    const Outcome got = extract(prefix);
    // The expectation comes from the same binary reading a well-formed image, so this comparison
    // proves only that the two agree. The last checks of the test pin two outcomes directly.
    const Outcome want = extract(equivalentImage(image, disks, length));
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.err, want.err);
    EXPECT_PRED_FORMAT2(sameTree, got.tree, want.tree);
    distinctTrees.insert(got.tree);
  }
  // The cuts lead to many different results, not one outcome over and over.
  EXPECT_GT(distinctTrees.size(), 20u);
  // One byte short of a header: no output, no files and status 0.
  const Outcome nothing = extract(Bytes(image.begin(), image.begin() + 687));
  EXPECT_PRED_FORMAT2(sameOutcome, nothing, (Outcome{0, "", "", {}}));
  const Outcome whole = extract(image);
  EXPECT_EQ(whole.status, 0);
  // Two disk directories with two files in each.
  EXPECT_EQ(whole.tree.size(), 6u);
}

}  // namespace
