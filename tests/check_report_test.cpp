// The checker's report on damaged images built by the image builder: every
// status and finding, against what the run does with the same image.

#include "check/check_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "check/written_hashes.h"
#include "common/hashes.h"
#include "d88/sector_status.h"
#include "damaged_images.h"
#include "image/disk_image.h"
#include "image_builder.h"
#include "report/words.h"
#include "test_support.h"
#include "volume/chain.h"
#include "volume/plan.h"
#include "volume/volume.h"

namespace {

using check::FileStatus;
using check::FindingKind;
using check::ImageReport;
using imagebuilder::Bytes;
using imagebuilder::Disk;
using imagebuilder::dropSector;
using imagebuilder::patternBytes;
using imagebuilder::VolumeBuilder;
using testsupport::recordedTroubleImage;
using testsupport::recordSector;
using testsupport::scanIntoNextDisk;
using testsupport::sizeFieldShort;

// With `hashed`, the report holds those hashes.
ImageReport checkBytes(const Bytes& bytes, bool makeSubdirs = true,
                       PathRules rules = PathRules::kPosix, hashes::AlgorithmSet hashed = {}) {
  testsupport::TempDir dir;
  const std::string path = testsupport::writeImage(dir.path(), "in.d88", bytes);
  DiskImage image;
  EXPECT_TRUE(image.open(path.c_str()));
  check::CheckOptions options;
  options.makeSubdirs = makeSubdirs;
  options.rules = rules;
  if (!hashed.empty()) check::hashWrittenBytes(hashed, options);
  ImageReport report = check::checkImage(image, "in.d88", options);
  if (!hashed.empty()) check::hashImageBytes(image, hashed, report);
  return report;
}

// "disk/entry NAME status: kind kind", one per file, in run order.
std::vector<std::string> fileLines(const ImageReport& report) {
  std::vector<std::string> lines;
  for (const check::DiskReport& disk : report.disks) {
    for (const check::FileReport& file : disk.files) {
      std::string line = std::to_string(disk.index) + "/" + std::to_string(file.entry) + " " +
                         file.name + " " + report::statusWord(file.status) + ":";
      for (const check::Finding& finding : file.findings) {
        line += std::string(" ") + report::findingWord(finding.kind);
      }
      lines.push_back(line);
    }
  }
  return lines;
}

const check::Finding& findingOf(const ImageReport& report, int disk, int entry, FindingKind kind) {
  for (const check::Finding& finding : report.disks.at(static_cast<std::size_t>(disk))
                                           .files.at(static_cast<std::size_t>(entry))
                                           .findings) {
    if (finding.kind == kind) return finding;
  }
  ADD_FAILURE() << "no " << report::findingWord(kind) << " finding";
  static const check::Finding none(kind);
  return none;
}

// The image without its last `bytes` bytes.
Bytes cutShort(Bytes image, std::size_t bytes) {
  image.resize(image.size() - bytes);
  return image;
}

// A disk of the volume format with only its first `tracks` tracks.
Disk firstTracks(const VolumeBuilder& volume, const std::string& name, int tracks) {
  Disk disk = volume.toDisk(name);
  for (int t = tracks; t < imagebuilder::kVolumeTracks; ++t) disk.tracks.erase(t);
  return disk;
}

// Two disks; disk 1 lacks `lost` sectors of its track 1 (R1 first).
Bytes secondDiskLacksTrack1Sectors(int lost) {
  VolumeBuilder zero, one;
  zero.addFile("A", "", patternBytes(100, 1));          // cluster 9
  zero.addFile("README", "TXT", patternBytes(100, 2));  // cluster 10
  one.addFile("B", "", patternBytes(100, 3));           // cluster 9
  one.addFile("C", "", patternBytes(2048, 4));          // clusters 10-11
  Disk disk1 = one.toDisk("ONE");
  imagebuilder::Track& track1 = disk1.tracks.at(1);
  track1.erase(track1.begin(), track1.begin() + lost);
  if (track1.empty()) disk1.tracks.erase(1);
  return imagebuilder::buildImage({zero.toDisk("ZERO"), disk1});
}

struct ReportCase {
  const char* label;
  std::function<Bytes()> image;
  bool makeSubdirs;
  PathRules rules;
  std::vector<std::string> files;
  bool ok;
};

std::vector<ReportCase> reportCases() {
  return {
      {"a well-formed disk",
       [] {
         VolumeBuilder v;
         v.addFile("A", "TXT", patternBytes(100, 1));
         v.addFile("B", "BIN", patternBytes(3000, 2));
         return imagebuilder::buildImage({v.toDisk("OK")});
       },
       true,
       PathRules::kPosix,
       {"0/0 A.TXT ok:", "0/1 B.BIN ok:"},
       true},
      {"a missing sector, and the sectors after it on its track",
       [] {
         VolumeBuilder v;
         v.addFile("BEFORE", "", patternBytes(100, 1));     // cluster 9: track 1 R5
         v.addFile("LONG", "", patternBytes(5 * 1024, 2));  // clusters 10-14: track 2
         v.addFile("AFTER", "", patternBytes(100, 3));      // cluster 15: track 3 R1
         Disk disk = v.toDisk("HOLE");
         dropSector(disk, 2, 3);  // cluster 12; 13, 14 unread
         return imagebuilder::buildImage({disk});
       },
       true,
       PathRules::kPosix,
       {"0/0 BEFORE ok:", "0/1 LONG damaged: missing missing missing", "0/2 AFTER ok:"},
       false},
      {"a broken chain on disk 1 leaves disk 2 not reached",
       [] {
         VolumeBuilder zero, one, two;
         zero.addFile("A", "", patternBytes(10, 1));
         const std::vector<int> chain = one.addFile("BAD", "", patternBytes(2048, 2));
         one.setLink(chain.back(), 400);
         one.addFile("LATER", "", patternBytes(10, 3));
         two.addFile("C", "", patternBytes(10, 4));
         return imagebuilder::buildImage({zero.toDisk("0"), one.toDisk("1"), two.toDisk("2")});
       },
       true,
       PathRules::kPosix,
       {"0/0 A ok:", "1/0 BAD broken: broken", "1/1 LATER not-reached: not-reached",
        "2/0 C not-reached: not-reached"},
       false},
      {"-d: a later disk's file replaces an earlier disk's",
       [] {
         VolumeBuilder zero, one;
         zero.addFile("SAME", "", patternBytes(10, 1));
         zero.addFile("ONLY0", "", patternBytes(10, 2));
         one.addFile("SAME", "", patternBytes(10, 3));
         return imagebuilder::buildImage({zero.toDisk("0"), one.toDisk("1")});
       },
       false,
       PathRules::kPosix,
       {"0/0 SAME replaced: replaced", "0/1 ONLY0 ok:", "1/0 SAME ok:"},
       false},
      {"the same two disks into their own directories",
       [] {
         VolumeBuilder zero, one;
         zero.addFile("SAME", "", patternBytes(10, 1));
         one.addFile("SAME", "", patternBytes(10, 3));
         return imagebuilder::buildImage({zero.toDisk("0"), one.toDisk("1")});
       },
       true,
       PathRules::kPosix,
       {"0/0 SAME ok:", "1/0 SAME ok:"},
       true},
      {"names the host refuses, and names only Windows refuses",
       [] {
         VolumeBuilder v;
         for (const char* name : {"A/B", "..", "A\\B", "CON", "OK"})
           v.addFile(name, "", patternBytes(10, 5));
         return imagebuilder::buildImage({v.toDisk("NAMES")});
       },
       true,
       PathRules::kPosix,
       {"0/0 A/B skipped: skipped", "0/1 .. skipped: skipped", "0/2 A\\B ok: skipped-on-windows",
        "0/3 CON ok: skipped-on-windows", "0/4 OK ok:"},
       false},
      {"the same names under Windows rules",
       [] {
         VolumeBuilder v;
         for (const char* name : {"A\\B", "CON", "\x83\x5C", "ok", "OK"})
           v.addFile(name, "", patternBytes(10, 5));
         return imagebuilder::buildImage({v.toDisk("NAMES")});
       },
       true,
       PathRules::kWindows,
       {"0/0 A\\B skipped: skipped", "0/1 CON skipped: skipped",
        "0/2 \x83\x5C ok:", "0/3 ok replaced: replaced", "0/4 OK ok:"},
       false},
      {"a skipped name's broken chain does not stop the run",
       [] {
         VolumeBuilder v;
         v.addEntry("A/B", "", 0xFFFF);
         v.addFile("NEXT", "", patternBytes(10, 6));
         return imagebuilder::buildImage({v.toDisk("SKIP")});
       },
       true,
       PathRules::kPosix,
       {"0/0 A/B skipped: skipped", "0/1 NEXT ok:"},
       false},
      {"chains through track 0, the system sectors, and each other",
       [] {
         VolumeBuilder v;
         v.addEntry("ZERO", "", 20);
         v.setLink(20, 2);  // track 0
         v.setLink(2, 6);   // the first directory sector
         v.setLink(6, 0xFFFF);
         const std::vector<int> a = v.addFile("A", "", patternBytes(2048, 7));
         v.addEntry("B", "", a.back());  // B is A's last cluster
         return imagebuilder::buildImage({v.toDisk("LINKS")});
       },
       true,
       PathRules::kPosix,
       {"0/0 ZERO damaged: track0 system", "0/1 A damaged: shared", "0/2 B damaged: shared"},
       false},
      {"a later entry of the same name replaces an earlier one, damaged or not",
       [] {
         VolumeBuilder v;
         v.addEntry("SAME", "", 2);
         v.setLink(2, 0xFFFF);
         v.addFile("SAME", "", patternBytes(10, 8));
         return imagebuilder::buildImage({v.toDisk("TWICE")});
       },
       true,
       PathRules::kPosix,
       {"0/0 SAME replaced: replaced track0", "0/1 SAME ok:"},
       false},
      {"an image cut inside a file's last sector",
       [] {
         VolumeBuilder v;
         v.addFile("A", "TXT", patternBytes(100, 1));  // cluster 9: track 1 R5
         return cutShort(imagebuilder::buildImage({firstTracks(v, "CUT", 2)}), 1000);
       },
       true,
       PathRules::kPosix,
       {"0/0 A.TXT damaged: missing"},
       false},
      {"the second disk cut short, its file ending in the first disk's bytes",
       [] {
         VolumeBuilder zero, one;
         zero.addFile("BIG", "", patternBytes(391 * 1024, 1));  // clusters 9-399
         one.addFile("BIG", "", patternBytes(391 * 1024, 2));
         return cutShort(imagebuilder::buildImage({zero.toDisk("0"), one.toDisk("1")}), 300);
       },
       true,
       PathRules::kPosix,
       {"0/0 BIG ok:", "1/0 BIG damaged: missing"},
       false},
      {"a disk without track 1 lists an earlier disk's directory through its FAT",
       [] { return secondDiskLacksTrack1Sectors(5); },
       true,
       PathRules::kPosix,
       {"0/0 A ok:", "0/1 README.TXT ok:", "1/0 A damaged: directory fat missing",
        "1/1 README.TXT damaged: directory fat"},
       false},
      {"a disk whose FAT sector alone is lost follows an earlier disk's FAT",
       [] { return secondDiskLacksTrack1Sectors(1); },
       true,
       PathRules::kPosix,
       {"0/0 A ok:", "0/1 README.TXT ok:", "1/0 B damaged: fat missing", "1/1 C damaged: fat"},
       false},
      {"a disk whose size field is 0 is read 64 times, its bytes not trailing",
       [] {
         VolumeBuilder v;
         v.addFile("A", "", patternBytes(10, 1));
         Disk disk = v.toDisk("ZERO");
         disk.size = 0;
         return imagebuilder::buildImage({disk});
       },
       true,
       PathRules::kPosix,
       {},
       false},
      {"names only Windows refuses or changes, flagged on every host",
       [] {
         VolumeBuilder v;
         for (const char* name : {"A*B", "A\x01", "FOO.", "\x85\x40", "\x83\x9F", "\x83\xBF"})
           v.addFile(name, "", patternBytes(10, 5));
         return imagebuilder::buildImage({v.toDisk("NAMES")});
       },
       true,
       PathRules::kPosix,
       {"0/0 A*B ok: skipped-on-windows", "0/1 A\x01 ok: skipped-on-windows",
        "0/2 FOO. ok: skipped-on-windows", "0/3 \x85\x40 ok: skipped-on-windows",
        "0/4 \x83\x9F ok:", "0/5 \x83\xBF ok:"},
       false},
      {"under Windows rules they are skipped, and names that differ in case replaced",
       [] {
         VolumeBuilder v;
         for (const char* name :
              {"A*B", "A\x01", "FOO.", "\x85\x40", "FOO", "\x83\x9F.TXT", "\x83\xBF.TXT",
               "\x82\x60", "\x82\x81", "\x87\x54", "\xEE\xEF", "\x83\x41", "\xB1"})
           v.addFile(name, "", patternBytes(10, 5));
         return imagebuilder::buildImage({v.toDisk("NAMES")});
       },
       true,
       PathRules::kWindows,
       {"0/0 A*B skipped: skipped", "0/1 A\x01 skipped: skipped", "0/2 FOO. skipped: skipped",
        "0/3 \x85\x40 skipped: skipped", "0/4 FOO ok:",
        // Greek capital and small alpha; full-width capital and small A.
        "0/5 \x83\x9F.TXT replaced: replaced",
        "0/6 \x83\xBF.TXT ok:", "0/7 \x82\x60 replaced: replaced", "0/8 \x82\x81 ok:",
        // Roman numeral one, and its small form from the IBM rows.
        "0/9 \x87\x54 replaced: replaced", "0/10 \xEE\xEF ok:",
        // Katakana a and half-width katakana a: no case, two files.
        "0/11 \x83\x41 ok:", "0/12 \xB1 ok:"},
       false},
      {"a deleted mark and each recorded status in a file's sector",
       recordedTroubleImage,
       true,
       PathRules::kPosix,
       {"0/0 A suspect: deleted-mark", "0/1 B suspect: deleted-mark",
        "0/2 C suspect: recorded-error", "0/3 D suspect: recorded-error",
        "0/4 E suspect: recorded-error", "0/5 F suspect: recorded-error",
        "0/6 G suspect: recorded-error", "0/7 H suspect: recorded-error", "0/8 I ok:"},
       false},
      {"a sector no file uses, recorded with an error, changes nothing",
       [] {
         VolumeBuilder v;
         v.addFile("A", "", patternBytes(100, 1));
         Disk disk = v.toDisk("UNUSED");
         recordSector(disk, 60, 1, 0, 0xB0);
         recordSector(disk, 0, 1, 0x10, 0);
         return imagebuilder::buildImage({disk});
       },
       true,
       PathRules::kPosix,
       {"0/0 A ok:"},
       true},
      {"a deleted mark on the directory sector makes its entries suspect",
       [] {
         VolumeBuilder v;
         v.addFile("A", "", patternBytes(100, 1));
         v.addFile("B", "", patternBytes(100, 2));
         Disk disk = v.toDisk("DIR");
         recordSector(disk, 1, 2, 0x10, 0x10);
         return imagebuilder::buildImage({disk});
       },
       true,
       PathRules::kPosix,
       {"0/0 A suspect: deleted-mark", "0/1 B suspect: deleted-mark"},
       false},
      {"a recorded error on the FAT sector makes every chain suspect",
       [] {
         VolumeBuilder v;
         v.addFile("A", "", patternBytes(100, 1));
         v.addFile("B", "", patternBytes(3000, 2));
         Disk disk = v.toDisk("FAT");
         recordSector(disk, 1, 1, 0, 0xB0);
         return imagebuilder::buildImage({disk});
       },
       true,
       PathRules::kPosix,
       {"0/0 A suspect: recorded-error", "0/1 B suspect: recorded-error"},
       false},
      {"a broken or damaged file keeps its status and gains the finding",
       [] {
         VolumeBuilder v;
         v.addFile("HOLE", "", patternBytes(2048, 1));                             // clusters 9-10
         const std::vector<int> bad = v.addFile("BAD", "", patternBytes(100, 2));  // 11
         v.setLink(bad.back(), 400);
         Disk disk = v.toDisk("KEEP");
         disk.tracks.at(1).at(4).data.resize(500);  // cluster 9 holds 500 bytes
         recordSector(disk, 2, 1, 0, 0xA0);         // cluster 10
         recordSector(disk, 2, 2, 0, 0xB0);         // cluster 11
         return imagebuilder::buildImage({disk});
       },
       true,
       PathRules::kPosix,
       {"0/0 HOLE damaged: missing recorded-error", "0/1 BAD broken: broken recorded-error"},
       false},
      {"a size field 100 bytes short of the last file's last sector",
       sizeFieldShort,
       true,
       PathRules::kPosix,
       {"0/0 FIRST ok:", "0/1 LAST.BIN suspect: outside-disk"},
       false},
      {"a track offset equal to the disk's size scans into the next disk",
       [] { return scanIntoNextDisk(2); },
       true,
       PathRules::kPosix,
       {"0/0 FIRST ok:",
        "0/1 MINE.BIN damaged: outside-disk outside-disk outside-disk outside-disk outside-disk",
        "1/0 THEIRS ok:"},
       false},
      {"a directory and FAT found in the next disk",
       [] { return scanIntoNextDisk(1); },
       true,
       PathRules::kPosix,
       {"0/0 THEIRS damaged: outside-disk outside-disk outside-disk", "1/0 THEIRS ok:"},
       false},
      {"an empty file", [] { return Bytes{}; }, true, PathRules::kPosix, {}, false},
      {"a first cluster of 0xFFFF and a chain that loops",
       [] {
         VolumeBuilder v;
         v.addEntry("NOWHERE", "", 0xFFFF);
         return imagebuilder::buildImage({v.toDisk("FIRST")});
       },
       true,
       PathRules::kPosix,
       {"0/0 NOWHERE broken: broken"},
       false},
  };
}

TEST(CheckReport, EveryStatusAndFinding) {
  for (const ReportCase& row : reportCases()) {
    SCOPED_TRACE(row.label);
    const ImageReport report = checkBytes(row.image(), row.makeSubdirs, row.rules);
    EXPECT_EQ(fileLines(report), row.files);
    EXPECT_EQ(report.ok, row.ok);
  }
}

TEST(CheckReport, MissingSectorsSayWhatIsWrittenInstead) {
  VolumeBuilder zero, one;
  zero.addFile("FIRST", "", patternBytes(5 * 1024, 1));  // clusters 9-13
  one.addFile("SECOND", "", patternBytes(5 * 1024, 2));
  Disk disk1 = one.toDisk("ONE");
  dropSector(disk1, 2, 2);  // cluster 11: R3 to R5 of track 2 stay disk 0's too
  disk1.tracks.erase(40);   // on no disk at all: zeros
  Disk disk0 = zero.toDisk("ZERO");
  disk0.tracks.erase(40);
  const ImageReport report = checkBytes(imagebuilder::buildImage({disk0, disk1}));
  const check::DiskReport& second = report.disks.at(1);
  std::vector<std::string> missing;
  for (const check::MissingSector& sector : second.missingSectors) {
    if (sector.track == 2)
      missing.push_back("R" + std::to_string(sector.r) + " disk " +
                        std::to_string(sector.writtenFrom));
    if (sector.track == 40) {
      EXPECT_EQ(sector.writtenFrom, check::kZeros);
    }
  }
  EXPECT_EQ(missing,
            (std::vector<std::string>{"R2 disk 0", "R3 disk 0", "R4 disk 0", "R5 disk 0"}));
  EXPECT_EQ(second.missingSectors.size(), 4u + 5u);
  const check::Finding& hole = findingOf(report, 1, 0, FindingKind::kMissing);
  EXPECT_EQ(hole.clusters, std::vector<int>{11});
  EXPECT_EQ(hole.track, 2);
  EXPECT_EQ(hole.r, 2);
  EXPECT_EQ(hole.writtenFrom, 0);
}

TEST(CheckReport, ADirectoryAndFatLeftFromAnEarlierDisk) {
  const ImageReport report = checkBytes(secondDiskLacksTrack1Sectors(5));
  const check::DiskReport& second = report.disks.at(1);
  for (int from : second.directoryFrom) EXPECT_EQ(from, 0);
  EXPECT_EQ(second.fatFrom, 0);
  // Disk 0's README.TXT, written from cluster 10 of disk 1: the start of C.
  EXPECT_EQ(findingOf(report, 1, 1, FindingKind::kDirectory).writtenFrom, 0);
  EXPECT_EQ(findingOf(report, 1, 1, FindingKind::kFat).writtenFrom, 0);
  EXPECT_EQ(findingOf(report, 1, 0, FindingKind::kMissing).writtenFrom, 0);
  EXPECT_EQ(findingOf(report, 1, 0, FindingKind::kMissing).why, SectorFault::kAbsentTrack);

  // A first disk without track 1 lists nothing: its directory is zeros.
  VolumeBuilder lone;
  lone.addFile("A", "", patternBytes(10, 1));
  Disk disk = lone.toDisk("LONE");
  disk.tracks.erase(1);
  const ImageReport first = checkBytes(imagebuilder::buildImage({disk}));
  EXPECT_TRUE(first.disks.at(0).files.empty());
  EXPECT_EQ(first.disks.at(0).fatFrom, check::kZeros);
  EXPECT_FALSE(first.ok);
}

TEST(CheckReport, PartReadSectorsTellHowManyOfTheirBytesAreTheDisks) {
  struct Row {
    const char* label;
    Bytes image;
    int disk;
    int present;
    int writtenFrom;
    SectorFault why;
  };
  VolumeBuilder zero, one;
  zero.addFile("A", "TXT", patternBytes(100, 1));
  one.addFile("A", "TXT", patternBytes(100, 2));
  Disk shortSector = one.toDisk("SHORT");
  shortSector.tracks.at(1).at(4).data.resize(300);  // cluster 9 holds 300 bytes
  const std::vector<Row> rows = {
      {"one disk cut 1000 bytes into its last sector",
       cutShort(imagebuilder::buildImage({firstTracks(zero, "CUT", 2)}), 1000), 0, 24,
       check::kZeros, SectorFault::kCutOff},
      {"a second disk cut short",
       cutShort(imagebuilder::buildImage({firstTracks(zero, "0", 2), firstTracks(one, "1", 2)}),
                1000),
       1, 24, 0, SectorFault::kCutOff},
      {"a second disk whose sector holds 300 bytes",
       imagebuilder::buildImage({zero.toDisk("0"), shortSector}), 1, 300, 0,
       SectorFault::kShortData},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const ImageReport report = checkBytes(row.image);
    const check::Finding& missing = findingOf(report, row.disk, 0, FindingKind::kMissing);
    EXPECT_EQ(missing.clusters, std::vector<int>{9});
    EXPECT_EQ(missing.present, row.present);
    EXPECT_EQ(missing.writtenFrom, row.writtenFrom);
    EXPECT_EQ(missing.why, row.why);
    const check::MissingSector& sector =
        report.disks.at(static_cast<std::size_t>(row.disk)).missingSectors.at(0);
    EXPECT_EQ(sector.track, 1);
    EXPECT_EQ(sector.r, 5);
    EXPECT_EQ(sector.present, row.present);
    EXPECT_EQ(sector.writtenFrom, row.writtenFrom);
    EXPECT_FALSE(report.ok);
  }
}

// "R1 why, R2 why, ..." for the missing sectors of a track of disk `disk`.
std::string trackWhys(const ImageReport& report, int track, std::size_t disk = 0) {
  std::string line;
  for (const check::MissingSector& sector : report.disks.at(disk).missingSectors) {
    if (sector.track != track) continue;
    line +=
        (line.empty() ? "R" : ", R") + std::to_string(sector.r) + " " + report::whyWord(sector.why);
  }
  return line;
}

TEST(CheckReport, EachMissingSectorSaysWhy) {
  VolumeBuilder v;
  Disk disk = v.toDisk("WHY");
  disk.tracks.erase(2);
  disk.trackOffsets[3] = 1 << 24;  // past the disk's size
  disk.tracks.at(4).at(0).sectorCount = 0;
  disk.tracks.at(5).at(2).sectorCount = 0;
  dropSector(disk, 6, 2);
  disk.tracks.at(7).at(3).data.resize(1000);
  disk.tracks.at(8).at(0).h = 1;  // the wrong head: no record of that ID
  disk.tracks.at(9).at(0).n = 2;  // another size code
  for (int t = 11; t < imagebuilder::kVolumeTracks; ++t) disk.tracks.erase(t);
  // The image ends inside track 10's R3 (counted as read), before R4's record.
  const Bytes image = imagebuilder::buildImage({disk});
  const std::size_t track10 = image.size() - 5 * (16 + 1024);
  const std::size_t end = track10 + 2 * (16 + 1024) + 16 + 500;
  const ImageReport report = checkBytes(cutShort(image, image.size() - end));
  const std::vector<std::pair<int, std::string>> expected = {
      {2, "R1 absent-track, R2 absent-track, R3 absent-track, R4 absent-track, R5 absent-track"},
      {3,
       "R1 track-beyond-disk, R2 track-beyond-disk, R3 track-beyond-disk, R4 track-beyond-disk, "
       "R5 track-beyond-disk"},
      {4, "R1 count-zero, R2 count-zero, R3 count-zero, R4 count-zero, R5 count-zero"},
      {5, "R3 count-zero, R4 after-missing, R5 after-missing"},
      {6, "R2 not-found, R3 after-missing, R4 after-missing, R5 after-missing"},
      {7, "R4 short-data, R5 after-missing"},
      {8, "R1 not-found, R2 after-missing, R3 after-missing, R4 after-missing, R5 after-missing"},
      {9, "R1 not-found, R2 after-missing, R3 after-missing, R4 after-missing, R5 after-missing"},
      {10, "R3 cut-off, R4 cut-off, R5 after-missing"},
      {11, "R1 absent-track, R2 absent-track, R3 absent-track, R4 absent-track, R5 absent-track"},
  };
  for (const auto& [track, whys] : expected) {
    SCOPED_TRACE(track);
    EXPECT_EQ(trackWhys(report, track), whys);
  }
  EXPECT_EQ(trackWhys(report, 1), "");
  // The image ends where a track starts: every sector of it.
  Disk tail = firstTracks(v, "TAIL", 2);
  const auto end2 = static_cast<std::int32_t>(688 + 2 * 5 * (16 + 1024));
  tail.trackOffsets[2] = end2;
  tail.size = end2 + 5 * (16 + 1024);
  const ImageReport cut = checkBytes(imagebuilder::buildImage({tail}));
  EXPECT_EQ(trackWhys(cut, 2), "R1 cut-off, R2 cut-off, R3 cut-off, R4 cut-off, R5 cut-off");
}

TEST(CheckReport, WhatEachDiskIs) {
  struct Row {
    const char* label;
    Bytes image;
    check::DiskFormat format;
    int sizeCode;
    std::vector<FindingKind> findings;  // disk 0's
  };
  VolumeBuilder v;
  v.addFile("A", "", patternBytes(10, 1));
  Disk noTrack1 = v.toDisk("NO TRACK 1");
  noTrack1.tracks.erase(1);
  const Disk countZero = imagebuilder::withEveryCount(v.toDisk("COUNT 0"), 0);
  Disk other;
  for (int t = 0; t < 4; ++t) {
    for (int r = 1; r <= 16; ++r) {
      imagebuilder::Sector sector;
      sector.c = static_cast<std::uint8_t>(t / 2);
      sector.h = static_cast<std::uint8_t>(t % 2);
      sector.r = static_cast<std::uint8_t>(r);
      sector.n = 1;
      sector.data = patternBytes(256, static_cast<unsigned>(r));
      other.tracks[t].push_back(sector);
    }
  }
  Disk empty;
  empty.name = "EMPTY";
  // Each track led by a 256-byte sector whose count of 1 ends every scan
  // at it: the run reads nothing, but the records are the volume's.
  Disk led = v.toDisk("LED");
  for (auto& [t, track] : led.tracks) {
    imagebuilder::Sector lead;
    lead.c = static_cast<std::uint8_t>(t / 2);
    lead.h = static_cast<std::uint8_t>(t % 2);
    lead.r = 0x10;
    lead.n = 1;
    lead.data = patternBytes(256, 9);
    lead.sectorCount = 1;
    track.insert(track.begin(), lead);
  }
  Disk someZero = countZero;
  someZero.tracks.at(40).at(2).sectorCount = 5;  // one record says 5
  // The volume's records, each one cylinder on: none is the volume's.
  const Disk nextCylinder = imagebuilder::withEveryRecord(
      v.toDisk("NEXT CYLINDER"),
      [](imagebuilder::Sector& sector) { sector.c = static_cast<std::uint8_t>(sector.c + 1); });
  using imagebuilder::buildImage;
  // The format finding, then the directory and FAT sectors the load found
  // in disk 1.
  const std::vector<FindingKind> notVolume = {FindingKind::kFormat, FindingKind::kOutsideDisk,
                                              FindingKind::kOutsideDisk, FindingKind::kOutsideDisk,
                                              FindingKind::kOutsideDisk};
  const std::vector<Row> rows = {
      {"the volume format", buildImage({v.toDisk("VOLUME")}), check::DiskFormat::kVolume, -1, {}},
      {"a volume that lost track 1", buildImage({noTrack1}), check::DiskFormat::kVolume, -1, {}},
      {"a volume whose sector counts are 0",
       buildImage({countZero}),
       check::DiskFormat::kVolume,
       -1,
       {FindingKind::kCountsZero}},
      {"every count 0 but one, which the load does not reach",
       buildImage({someZero}),
       check::DiskFormat::kVolume,
       -1,
       {}},
      {"tracks led by a 256-byte sector of count 1",
       buildImage({led}),
       check::DiskFormat::kVolume,
       -1,
       {}},
      {"sectors of 256 bytes",
       buildImage({other}),
       check::DiskFormat::kOther,
       1,
       {FindingKind::kFormat}},
      {"no track at all",
       buildImage({empty}),
       check::DiskFormat::kEmpty,
       -1,
       {FindingKind::kFormat}},
      // What a scan finds in the next disk is not this disk's.
      {"no record of its own, its scan of track 1 into the next disk",
       testsupport::emptyDiskScanIntoNextDisk(), check::DiskFormat::kEmpty, -1, notVolume},
      {"256-byte sectors of its own, its scan of track 1 into the next disk",
       testsupport::otherDiskScanIntoNextDisk(), check::DiskFormat::kOther, 1, notVolume},
      {"every count of its own 0, its scan of track 2 into the next disk",
       testsupport::countsZeroScanIntoNextDisk(),
       check::DiskFormat::kVolume,
       -1,
       {FindingKind::kCountsZero}},
      {"a volume whose scan of track 2 runs into the next disk",
       scanIntoNextDisk(2),
       check::DiskFormat::kVolume,
       -1,
       {}},
      {"every record on the other side's head",
       buildImage({testsupport::everyHeadTheOtherSide()}),
       check::DiskFormat::kOther,
       3,
       {FindingKind::kFormat}},
      {"every record one cylinder on",
       buildImage({nextCylinder}),
       check::DiskFormat::kOther,
       3,
       {FindingKind::kFormat}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const ImageReport report = checkBytes(row.image);
    const check::DiskReport& disk = report.disks.at(0);
    EXPECT_STREQ(report::formatWord(disk.format), report::formatWord(row.format));
    std::vector<std::string> kinds;
    for (const check::Finding& finding : disk.findings)
      kinds.push_back(report::findingWord(finding.kind));
    std::vector<std::string> expected;
    for (FindingKind kind : row.findings) expected.push_back(report::findingWord(kind));
    EXPECT_EQ(kinds, expected);
    if (row.format != check::DiskFormat::kVolume && !disk.findings.empty()) {
      EXPECT_EQ(disk.findings[0].kind, FindingKind::kFormat);
      EXPECT_EQ(disk.findings[0].format, row.format);
      EXPECT_EQ(disk.findings[0].sizeCode, row.sizeCode);
    }
  }
  // A file of junk: no record anywhere.
  Bytes junk(3000);
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<unsigned char>(i * 7 + 1);
  EXPECT_EQ(checkBytes(junk).disks.at(0).format, check::DiskFormat::kEmpty);
}

TEST(CheckReport, BrokenChainsSayWhereTheyBreak) {
  VolumeBuilder v;
  const std::vector<int> link = v.addFile("LINK", "", patternBytes(2048, 1));
  v.setLink(link.back(), 0xFFFE);
  const ImageReport linkReport = checkBytes(imagebuilder::buildImage({v.toDisk("L")}));
  const check::Finding& broken = findingOf(linkReport, 0, 0, FindingKind::kBroken);
  EXPECT_EQ(broken.broken, check::BrokenWay::kLink);
  EXPECT_EQ(broken.at, link.back());
  EXPECT_EQ(broken.link, 0xFFFE);
  EXPECT_EQ(linkReport.disks[0].files[0].bytes, 2048);

  VolumeBuilder loop;
  const std::vector<int> chain = loop.addFile("LOOP", "", patternBytes(3072, 2));
  loop.setLink(chain.back(), static_cast<std::uint16_t>(chain.front()));
  const ImageReport loopReport = checkBytes(imagebuilder::buildImage({loop.toDisk("L")}));
  const check::Finding& loops = findingOf(loopReport, 0, 0, FindingKind::kBroken);
  EXPECT_EQ(loops.broken, check::BrokenWay::kLoop);
  EXPECT_EQ(loops.at, chain.back());
  EXPECT_EQ(loops.link, chain.front());
}

TEST(CheckReport, ADiskThatRunsPastTheEndOfTheImage) {
  VolumeBuilder v;
  v.addFile("A", "", patternBytes(10, 1));
  const ImageReport report =
      checkBytes(cutShort(imagebuilder::buildImage({v.toDisk("CUT")}), 1000));
  const check::DiskReport& disk = report.disks.at(0);
  ASSERT_EQ(disk.findings.size(), 1u);
  EXPECT_EQ(disk.findings[0].kind, FindingKind::kPastEnd);
  EXPECT_EQ(disk.findings[0].bytes, 1000);
  EXPECT_EQ(fileLines(report), std::vector<std::string>{"0/0 A ok:"}) << "cluster 399 is no file's";
  EXPECT_FALSE(report.ok);
}

TEST(CheckReport, ADiskWhoseSizeFieldIsZeroIsTheSameDiskAgain) {
  VolumeBuilder v;
  Disk disk = v.toDisk("ZERO");
  disk.size = 0;
  const ImageReport report = checkBytes(imagebuilder::buildImage({disk}));
  ASSERT_EQ(report.diskCount, 64);
  EXPECT_EQ(report.disksPastLimit, 0);
  EXPECT_EQ(report.trailingBytes, 0);
  EXPECT_EQ(report.disks[0].repeats, -1);
  for (std::size_t d = 1; d < 64; ++d) EXPECT_EQ(report.disks[d].repeats, 0) << d;
  // Every track lies past a size of 0.
  EXPECT_EQ(report.disks[0].format, check::DiskFormat::kEmpty);
  EXPECT_EQ(report.disks[5].missingSectors.at(0).why, SectorFault::kTrackOutsideDisk);
}

TEST(CheckReport, WhatLiesBeyondTheDisksIsReported) {
  VolumeBuilder v;
  v.addFile("A", "", patternBytes(10, 1));
  Bytes trailing = imagebuilder::buildImage({v.toDisk("ONE")});
  trailing.resize(trailing.size() + 100, 0xEE);
  const ImageReport withTrailing = checkBytes(trailing);
  EXPECT_EQ(withTrailing.trailingBytes, 100);
  EXPECT_FALSE(withTrailing.ok);

  Disk bare;
  bare.name = "BARE";
  const Bytes many = imagebuilder::buildImage(std::vector<Disk>(67, bare));
  const ImageReport tooMany = checkBytes(many);
  EXPECT_EQ(tooMany.diskCount, 64);
  EXPECT_EQ(tooMany.disksPastLimit, 3);
  EXPECT_EQ(tooMany.trailingBytes, 0);
}

}  // namespace

namespace {

TEST(CheckReport, WhatTheDumpRecordedForEachSector) {
  struct Row {
    const char* name;
    FindingKind kind;
    int status;
    const char* meaning;
  };
  const std::vector<Row> rows = {
      {"A", FindingKind::kDeletedMark, 0, ""},
      {"B", FindingKind::kDeletedMark, 0, ""},
      {"C", FindingKind::kRecordedError, 0xA0, "id-crc"},
      {"D", FindingKind::kRecordedError, 0xB0, "data-crc"},
      {"E", FindingKind::kRecordedError, 0xC0, "no-data"},
      {"F", FindingKind::kRecordedError, 0xE0, "no-address-mark"},
      {"G", FindingKind::kRecordedError, 0xF0, "no-data-mark"},
      {"H", FindingKind::kRecordedError, 0x01, "other"},
  };
  const ImageReport report = checkBytes(recordedTroubleImage());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    const check::FileReport& file = report.disks.at(0).files.at(i);
    EXPECT_EQ(file.name, row.name);
    ASSERT_EQ(file.findings.size(), 1u);
    const check::Finding& finding = file.findings[0];
    EXPECT_EQ(finding.kind, row.kind);
    EXPECT_EQ(finding.role, check::SystemRole::kNone);
    const int cluster = 9 + static_cast<int>(i);
    EXPECT_EQ(finding.clusters, std::vector<int>{cluster});
    EXPECT_EQ(finding.track, cluster / 5);
    EXPECT_EQ(finding.r, cluster % 5 + 1);
    if (row.kind == FindingKind::kRecordedError) {
      EXPECT_EQ(finding.recordedStatus, row.status);
    }
    EXPECT_STREQ(d88::isRecordedError(row.status) ? d88::sectorStatusWord(row.status).json : "",
                 row.meaning);
  }
  // Every recorded sector of the geometry, used or not, track 0 included.
  std::vector<std::string> recorded;
  for (const check::RecordedSector& sector : report.disks[0].recorded) {
    recorded.push_back(std::to_string(sector.track) + " R" + std::to_string(sector.r) + " " +
                       std::to_string(sector.status) + (sector.deleted ? " deleted" : ""));
  }
  EXPECT_EQ(recorded, (std::vector<std::string>{
                          "0 R2 16 deleted", "1 R5 0 deleted", "2 R1 16 deleted", "2 R2 160",
                          "2 R3 176", "2 R4 192", "2 R5 224", "3 R1 240", "3 R2 1", "60 R1 176"}));
}

TEST(CheckReport, SectorsWhoseBytesLieOutsideTheirDisk) {
  const ImageReport shortField = checkBytes(sizeFieldShort());
  const check::Finding& after = findingOf(shortField, 0, 1, FindingKind::kOutsideDisk);
  EXPECT_EQ(after.in, check::kAfterLastDisk);
  EXPECT_EQ(after.clusters, std::vector<int>{399});
  EXPECT_EQ(shortField.trailingBytes, 100);
  EXPECT_EQ(shortField.trailingBytesRead, 100) << "the bytes are read, not ignored";

  const ImageReport scanned = checkBytes(scanIntoNextDisk(2));
  std::vector<int> clusters;
  for (const check::Finding& finding : scanned.disks.at(0).files.at(1).findings) {
    EXPECT_EQ(finding.kind, FindingKind::kOutsideDisk);
    EXPECT_EQ(finding.in, 1);
    clusters.push_back(finding.clusters.at(0));
  }
  EXPECT_EQ(clusters, (std::vector<int>{10, 11, 12, 13, 14}));
  EXPECT_EQ(scanned.trailingBytes, 0);

  // The directory and FAT read from the next disk: a disk finding each.
  const ImageReport system = checkBytes(scanIntoNextDisk(1));
  std::vector<std::string> roles;
  for (const check::Finding& finding : system.disks.at(0).findings) {
    EXPECT_EQ(finding.kind, FindingKind::kOutsideDisk);
    EXPECT_EQ(finding.in, 1);
    roles.push_back(std::string(report::roleWord(finding.role)) + " R" + std::to_string(finding.r));
  }
  EXPECT_EQ(roles,
            (std::vector<std::string>{"fat R1", "directory R2", "directory R3", "directory R4"}));
  EXPECT_TRUE(system.disks.at(1).findings.empty()) << "disk 1's own sectors are its own";
}

TEST(CheckReport, BareHeadersPastThe64thAreCountedAndNeverTrailingBytes) {
  Disk bare;
  bare.name = "BARE";
  const ImageReport report = checkBytes(imagebuilder::buildImage(std::vector<Disk>(1100, bare)));
  EXPECT_EQ(report.disksPastLimit, 1100 - 64);
  EXPECT_FALSE(report.disksPastLimitAtLeast);
  EXPECT_EQ(report.trailingBytes, 0);
}

TEST(CheckReport, AnImageWithoutADiskIsAFinding) {
  const ImageReport report = checkBytes(Bytes(687, 0));
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].kind, FindingKind::kNoDisk);
  EXPECT_FALSE(report.ok);
}

}  // namespace

namespace {

// A volume whose track `track` lacks R5 and whose records there say the
// track holds 9 sectors, so that a scan for R5 runs on past its bytes.
Disk lacksR5ScanRunsOn(const std::string& name, int track) {
  VolumeBuilder v;
  v.addFile("A", "", patternBytes(100, 1));
  Disk disk = v.toDisk(name);
  dropSector(disk, track, 5);
  for (imagebuilder::Sector& sector : disk.tracks.at(track)) sector.sectorCount = 9;
  return disk;
}

TEST(CheckReport, WhyIsToldFromTheRecordsTheTrackHolds) {
  struct Row {
    const char* label;
    Bytes image;
    int track;
    std::string whys;
  };
  VolumeBuilder v;
  Disk counts = v.toDisk("COUNTS");
  for (imagebuilder::Sector& sector : counts.tracks.at(2)) sector.sectorCount = 2;
  // Track 3 led by 300 empty records of another ID: R1 lies past the bound.
  Disk crowded = v.toDisk("CROWDED");
  imagebuilder::Track& track3 = crowded.tracks.at(3);
  imagebuilder::Sector filler;
  filler.r = 0x20;
  filler.sectorCount = 1000;
  track3.insert(track3.begin(), 300, filler);
  for (imagebuilder::Sector& sector : track3) sector.sectorCount = 1000;
  Disk nextTrackCountZero = lacksR5ScanRunsOn("MID", 40);
  nextTrackCountZero.tracks.at(41).at(0).sectorCount = 0;
  Disk bare;  // a header whose name's bytes 4 and 5 are 0: a count of 0
  bare.name = "B";
  const std::vector<Row> rows = {
      {"a record's count ends the scan before a record the track holds",
       imagebuilder::buildImage({counts}), 2,
       "R3 count-ends-scan, R4 after-missing, R5 after-missing"},
      {"a track of more records than a scan reads, the sector past them",
       imagebuilder::buildImage({crowded}), 3,
       "R1 scan-limit, R2 after-missing, R3 after-missing, R4 after-missing, R5 after-missing"},
      {"a scan past the track's bytes into the next disk's header",
       imagebuilder::buildImage({lacksR5ScanRunsOn("LAST", 79), bare}), 79, "R5 not-found"},
      {"a scan past the track's bytes into the end of the image",
       imagebuilder::buildImage({lacksR5ScanRunsOn("LAST", 79)}), 79, "R5 not-found"},
      {"a scan past the track's bytes into the next track, whose first count is 0",
       imagebuilder::buildImage({nextTrackCountZero}), 40, "R5 not-found"},
      // The run stops at a record of fewer than 1024 bytes, cut or not; one
      // of 1024 cut inside its data counts as read (EachMissingSectorSaysWhy).
      {"a record of 100 bytes cut by the image's end", testsupport::shortRecordCutByTheEnd(), 79,
       "R3 cut-off, R4 after-missing, R5 after-missing"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(trackWhys(checkBytes(row.image), row.track), row.whys);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Hashes of what the run writes.

namespace {

const hashes::AlgorithmSet kAll = hashes::AlgorithmSet::all();

ImageReport checkHashing(const Bytes& bytes, bool makeSubdirs = true,
                         PathRules rules = PathRules::kPosix) {
  return checkBytes(bytes, makeSubdirs, rules, kAll);
}

hashes::Digests digestsOf(const unsigned char* bytes, std::size_t size) {
  return hashes::digestsOf(kAll, bytes, size);
}

hashes::Digests digestsOf(const Bytes& bytes) {
  return digestsOf(bytes.data(), bytes.size());
}

std::vector<std::string> hexOf(const hashes::Digests& digests) {
  std::vector<std::string> hex;
  for (const hashes::Digest& digest : digests) hex.push_back(digest.hex);
  return hex;
}

// What the run itself makes of the image, through its own load and plan,
// disk after disk into one volume: the bytes it writes for each entry, and
// each disk's tracks 1 to 79 loaded alone into a volume of zeros.
struct RunBytes {
  std::vector<std::vector<std::string>> files;  // per disk, per entry
  std::vector<hashes::Digests> disks;
};

RunBytes runBytes(const Bytes& bytes, PathRules rules) {
  testsupport::TempDir dir;
  const std::string path = testsupport::writeImage(dir.path(), "in.d88", bytes);
  DiskImage image;
  EXPECT_TRUE(image.open(path.c_str()));
  const auto run = std::make_unique<Volume>();
  const auto alone = std::make_unique<Volume>();
  static DiskPlan plan;
  static unsigned char written[vol::kDataAreaBytes];
  RunBytes result;
  for (int d = 0; d < image.diskCount(); ++d) {
    (void)image.selectDisk(d);
    loadVolume(image, *run);
    planDisk(*run, rules, true, plan);
    std::vector<std::string> files;
    for (int e = 0; e < plan.count; ++e) {
      const std::size_t size = copyChainBytes(*run, plan.entries[e].chain, written);
      files.emplace_back(reinterpret_cast<const char*>(written), size);
    }
    result.files.push_back(files);
    *alone = Volume{};
    loadVolume(image, *alone);
    result.disks.push_back(
        digestsOf(alone->dataArea + vol::kTrackBytes, vol::kDataAreaBytes - vol::kTrackBytes));
  }
  return result;
}

// On every image of the report's table: a file the run writes has the
// hashes of the bytes the run writes for it, one it does not write none;
// each disk has the hashes of its tracks loaded alone; the image those of
// its bytes.
TEST(CheckHashes, WhatTheRunWritesOnEveryReportCase) {
  for (const ReportCase& row : reportCases()) {
    SCOPED_TRACE(row.label);
    const Bytes bytes = row.image();
    const ImageReport report = checkHashing(bytes, row.makeSubdirs, row.rules);
    EXPECT_EQ(fileLines(report), row.files) << "hashing changes nothing else";
    const RunBytes run = runBytes(bytes, row.rules);
    ASSERT_EQ(report.disks.size(), std::min<std::size_t>(run.disks.size(), 64));
    for (const check::DiskReport& disk : report.disks) {
      SCOPED_TRACE("disk " + std::to_string(disk.index));
      const auto d = static_cast<std::size_t>(disk.index);
      EXPECT_EQ(hexOf(disk.hashes), hexOf(run.disks[d]));
      for (const check::FileReport& file : disk.files) {
        SCOPED_TRACE("entry " + std::to_string(file.entry));
        if (!check::runWrites(file)) {
          EXPECT_TRUE(file.hashes.empty()) << "a file the run does not write has no hashes";
          continue;
        }
        const std::string& written = run.files[d].at(static_cast<std::size_t>(file.entry));
        EXPECT_EQ(hexOf(file.hashes),
                  hexOf(digestsOf(reinterpret_cast<const unsigned char*>(written.data()),
                                  written.size())));
      }
    }
    EXPECT_EQ(hexOf(report.hashes), hexOf(digestsOf(bytes)));
  }
}

// A disk's hash is of its own bytes: the same after any earlier disk, and
// alone, while the bytes the run writes for its files take what an earlier
// disk left where this one lacks a sector.
TEST(CheckHashes, ADisksHashIsOfItsOwnBytesAlone) {
  VolumeBuilder first, other, holed;
  first.addFile("A", "", patternBytes(5 * 1024, 1));
  other.addFile("B", "", patternBytes(5 * 1024, 2));
  holed.addFile("C", "", patternBytes(5 * 1024, 3));  // clusters 9-13
  holed.setCluster(14, patternBytes(1024, 4));        // bytes no file holds
  holed.setCluster(19, patternBytes(1024, 5));
  Disk lacking = holed.toDisk("HOLED");
  dropSector(lacking, 2, 3);                     // cluster 12, and 13, 14 after it
  lacking.tracks.at(3).at(4).data.resize(1000);  // cluster 19: 24 bytes short
  const ImageReport afterFirst =
      checkHashing(imagebuilder::buildImage({first.toDisk("1"), lacking}));
  const ImageReport afterOther =
      checkHashing(imagebuilder::buildImage({other.toDisk("2"), lacking}));
  const ImageReport alone = checkHashing(imagebuilder::buildImage({lacking}));
  EXPECT_EQ(hexOf(afterFirst.disks.at(1).hashes), hexOf(alone.disks.at(0).hashes));
  EXPECT_EQ(hexOf(afterOther.disks.at(1).hashes), hexOf(alone.disks.at(0).hashes));
  EXPECT_NE(hexOf(afterFirst.disks.at(1).files.at(0).hashes),
            hexOf(afterOther.disks.at(1).files.at(0).hashes));

  // The disk's tracks as a data area of zeros holds them: clusters 12 to
  // 14 and the last 24 bytes of cluster 19 are zeros.
  Bytes area = holed.dataArea();
  std::fill(area.begin() + 12 * 1024, area.begin() + 15 * 1024, 0);
  std::fill(area.begin() + 19 * 1024 + 1000, area.begin() + 20 * 1024, 0);
  area.erase(area.begin(), area.begin() + vol::kTrackBytes);
  EXPECT_EQ(hexOf(alone.disks.at(0).hashes), hexOf(digestsOf(area)));
}

// A whole disk: each file's hash is of its content padded to whole
// clusters, as the run writes it; a file written twice has each time's.
TEST(CheckHashes, FilesOfAWholeDisk) {
  VolumeBuilder v;
  const Bytes a = patternBytes(100, 1);
  const Bytes b = patternBytes(3000, 2);
  const Bytes again = patternBytes(2048, 3);
  v.addFile("A", "TXT", a);
  v.addFile("B", "BIN", b);
  v.addFile("A", "TXT", again);
  const ImageReport report = checkHashing(imagebuilder::buildImage({v.toDisk("WHOLE")}));
  const std::vector<check::FileReport>& files = report.disks.at(0).files;
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(hexOf(files[0].hashes), hexOf(digestsOf(imagebuilder::padToClusters(a))));
  EXPECT_EQ(hexOf(files[1].hashes), hexOf(digestsOf(imagebuilder::padToClusters(b))));
  EXPECT_EQ(hexOf(files[2].hashes), hexOf(digestsOf(imagebuilder::padToClusters(again))));
  EXPECT_EQ(files[0].status, FileStatus::kReplaced);
  EXPECT_EQ(hexOf(report.disks.at(0).hashes),
            hexOf(digestsOf(v.dataArea().data() + vol::kTrackBytes,
                            vol::kDataAreaBytes - vol::kTrackBytes)));
}

TEST(CheckHashes, NothingIsHashedUnlessAskedFor) {
  VolumeBuilder v;
  v.addFile("A", "TXT", patternBytes(100, 1));
  const ImageReport report = checkBytes(imagebuilder::buildImage({v.toDisk("PLAIN")}));
  EXPECT_TRUE(report.hashes.empty());
  EXPECT_TRUE(report.disks.at(0).hashes.empty());
  EXPECT_TRUE(report.disks.at(0).files.at(0).hashes.empty());
}

}  // namespace
