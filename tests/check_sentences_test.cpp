// The checker's sentences of a sector the image cuts off inside: the same
// words wherever the report tells it (the disk's missing sectors, the
// cause of each sector, the file's findings, the table), and the count of
// bytes read as many as the image holds, one as well as many. And of an
// image whose copy stops at the offsets' limit, in the table's two places.

#include "report/check_sentences.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check/check_report.h"
#include "image/disk_image.h"
#include "image_builder.h"
#include "report/check_table.h"
#include "report/mend_words.h"
#include "test_support.h"

namespace {

using imagebuilder::Bytes;
using imagebuilder::Disk;
using imagebuilder::VolumeBuilder;

constexpr int kLastTrack = 60;

// A disk whose image ends `kept` bytes into the data of track 60 R1, the
// last track it holds: cluster 300, of the file LONG (entry 1).
Bytes cutInsideSector(std::size_t kept) {
  constexpr std::size_t kSectorBytes = imagebuilder::kRecordSize + imagebuilder::kClusterSize;
  VolumeBuilder volume;
  volume.addFile("SHORT", "TXT", imagebuilder::patternBytes(7, 24));
  volume.addFile("LONG", "BIN", imagebuilder::patternBytes(294 * 1024, 25));  // 10 to 303
  Disk disk = volume.toDisk("CUT INSIDE");
  for (int t = kLastTrack + 1; t < imagebuilder::kVolumeTracks; ++t) disk.tracks.erase(t);
  Bytes image = imagebuilder::buildImage({disk});
  image.resize(image.size() - imagebuilder::kSectorsPerTrack * kSectorBytes +
               imagebuilder::kRecordSize + kept);
  return image;
}

check::ImageReport checkBytes(const Bytes& bytes) {
  testsupport::TempDir dir;
  const std::string path = testsupport::writeImage(dir.path(), "cut.d88", bytes);
  DiskImage image;
  EXPECT_TRUE(image.open(path.c_str()));
  return check::checkImage(image, "cut.d88", check::CheckOptions{});
}

TEST(CheckSentences, ASectorCutInsideTellsTheBytesRead) {
  struct Row {
    const char* label;
    std::size_t kept;
    const char* cause;
  };
  const Row rows[] = {
      {"1 byte read", 1,
       "the image ends inside the sector (1 byte read, the rest written as zeros)"},
      {"84 bytes read", 84,
       "the image ends inside the sector (84 bytes read, the rest written as zeros)"},
  };
  const std::string before = "the image ends before the sector (written as zeros)";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const check::ImageReport report = checkBytes(cutInsideSector(row.kept));
    ASSERT_EQ(report.disks.size(), 1u);
    const check::DiskReport& disk = report.disks[0];
    ASSERT_FALSE(disk.missingSectors.empty());
    EXPECT_EQ(disk.missingSectors[0].present, static_cast<int>(row.kept));

    const std::string inside = std::string("track 60 R1: ") + row.cause;
    const std::vector<std::string> missing = report::missingSectorSentences(disk);
    ASSERT_GE(missing.size(), 2u);
    EXPECT_EQ(missing[0], inside);
    EXPECT_EQ(missing[1], "track 60 R2: " + before);

    const report::SectorCauses causes = report::sectorCauses(disk);
    ASSERT_GE(causes.texts.size(), 2u);
    EXPECT_EQ(causes.texts[0], row.cause);
    EXPECT_EQ(causes.texts[1], before);
    EXPECT_EQ(causes.causeOfSector.front(), 0u);

    ASSERT_EQ(disk.files.size(), 2u);
    const std::vector<std::string> findings = report::fileFindingSentences(disk.files[1], 0);
    ASSERT_GE(findings.size(), 1u);
    EXPECT_EQ(findings[0], std::string("cluster 300 (track 60 R1) not read: ") + row.cause);

    const std::string table = report::renderText(report);
    EXPECT_NE(table.find("\n  not read: " + inside + "\n"), std::string::npos) << table;
  }
}

// The table tells the cut under the image's first line and among the
// causes of status 1, in the mender's words too.
TEST(CheckSentences, ACopyCutAtTheLimitIsToldAsTheMenderTellsIt) {
  check::ImageReport report;
  report.image = "-";
  report.imageSize = std::int64_t{1} << 31;
  check::Finding cut{check::FindingKind::kPastCopyLimit};
  cut.offset = report.imageSize;
  report.findings.push_back(cut);
  report.ok = false;
  const std::string sentence =
      "the standard input or pipe holds more than 2147483648 bytes (2 GiB): only the first "
      "2147483648 are read";
  EXPECT_EQ(report::imageFindingSentences(report), std::vector<std::string>{sentence});
  EXPECT_EQ(report::statusSentences(report), std::vector<std::string>{"image: " + sentence});
  EXPECT_STREQ(wordOf(report::kInputFindingWords, mend::InputFindingKind::kPastCopyLimit).sentence,
               sentence.c_str());
  const std::string table = report::renderText(report);
  EXPECT_NE(table.find("\n  " + sentence + "\n"), std::string::npos) << table;
  EXPECT_NE(table.find("\nimage: " + sentence + "\n"), std::string::npos) << table;
}

}  // namespace
