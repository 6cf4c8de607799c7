// The checker's report on damaged images built by the image builder: every
// status and finding, against what the run does with the same image.

#include "check/check_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "image_builder.h"
#include "test_support.h"

namespace {

using check::FileStatus;
using check::FindingKind;
using check::ImageReport;
using imagebuilder::Bytes;
using imagebuilder::Disk;
using imagebuilder::patternBytes;
using imagebuilder::VolumeBuilder;

ImageReport checkBytes(const Bytes& bytes, bool makeSubdirs = true,
                       PathRules rules = PathRules::kPosix) {
  testsupport::TempDir dir;
  const std::string path = testsupport::writeImage(dir.path(), "in.d88", bytes);
  D88Image image;
  EXPECT_TRUE(image.open(path.c_str()));
  check::CheckOptions options;
  options.makeSubdirs = makeSubdirs;
  options.rules = rules;
  return check::checkImage(image, "in.d88", options);
}

// "disk/entry NAME status: kind kind", one per file, in run order.
std::vector<std::string> fileLines(const ImageReport& report) {
  std::vector<std::string> lines;
  for (const check::DiskReport& disk : report.disks) {
    for (const check::FileReport& file : disk.files) {
      std::string line = std::to_string(disk.index) + "/" + std::to_string(file.entry) + " " +
                         file.name + " " + check::statusWord(file.status) + ":";
      for (const check::Finding& finding : file.findings) {
        line += std::string(" ") + check::findingWord(finding.kind);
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
  ADD_FAILURE() << "no " << check::findingWord(kind) << " finding";
  static const check::Finding none(kind);
  return none;
}

// Drops sector R `r` of track `track` from the disk.
void dropSector(Disk& disk, int track, int r) {
  imagebuilder::Track& sectors = disk.tracks.at(track);
  for (auto it = sectors.begin(); it != sectors.end(); ++it) {
    if (it->r == r) {
      sectors.erase(it);
      return;
    }
  }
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
  VolumeBuilder zero, one;
  zero.addFile("OLD", "", patternBytes(100, 1));
  one.addFile("NEW", "", patternBytes(100, 2));
  Disk disk1 = one.toDisk("ONE");
  disk1.tracks.erase(1);  // FAT and directory
  const ImageReport report = checkBytes(imagebuilder::buildImage({zero.toDisk("ZERO"), disk1}));
  const check::DiskReport& second = report.disks.at(1);
  for (int from : second.directoryFrom) EXPECT_EQ(from, 0);
  EXPECT_EQ(second.fatFrom, 0);
  // The run lists disk 0's directory again, and its file's cluster 9, on
  // track 1 too, holds disk 0's bytes.
  EXPECT_EQ(fileLines(report),
            (std::vector<std::string>{"0/0 OLD ok:", "1/0 OLD damaged: missing"}));
  EXPECT_EQ(findingOf(report, 1, 0, FindingKind::kMissing).writtenFrom, 0);
  EXPECT_FALSE(report.ok);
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
