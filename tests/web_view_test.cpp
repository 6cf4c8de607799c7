// What the web page shows beside the checker's report: the map's cluster
// states, the zip's names and what the run leaves in its tree.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/run.h"
#include "damaged_images.h"
#include "image/disk_image.h"
#include "image_builder.h"
#include "mend/mend.h"
#include "report/check_json.h"
#include "report/check_sentences.h"
#include "report/check_table.h"
#include "report/mend_json.h"
#include "report/mend_sentences.h"
#include "report/words.h"
#include "test_support.h"
#include "volume/run_messages.h"
#include "volume/volume.h"
#include "web/cluster_states.h"
#include "web/disk_notes.h"
#include "web/mend_states.h"
#include "web/mend_view.h"
#include "web/page_view.h"
#include "web/zip_name.h"

namespace {

using check::FileStatus;
using imagebuilder::Bytes;
using imagebuilder::VolumeBuilder;
using nlohmann::json;

TEST(ZipName, EachByteThatStartsNoCharacterAndEachPercentBackslashColonAndControlIsEscaped) {
  struct Row {
    const char* label;
    std::string bytes;
    std::string zipped;
  };
  const std::vector<Row> rows = {
      {"ASCII", "README.TXT", "README.TXT"},
      {"percent", "100%", "100%25"},
      {"percent escape lookalike", "%41", "%2541"},
      {"kanji and kana", "\x83\x51\x81\x5B\x83\x80.DAT", "ゲーム.DAT"},
      {"half-width kana", "\xB1\xB2", "ｱｲ"},
      {"an empty pair: the lead alone, then its trail afresh", "AB\x85\x40", "AB%85@"},
      {"0x80, 0xA0 and 0xFD to 0xFF", "\x80\xA0\xFD\xFE\xFF", "%80%A0%FD%FE%FF"},
      {"a lead byte at the end", "X\x83", "X%83"},
      {"a lead byte before a byte that is no trail", "\x83\x20", "%83 "},
      {"control bytes 0x01 and 0x1F, which unzip would drop",
       "A\x01"
       "B\x1F",
       "A%01B%1F"},
      {"a space, the first byte past the control bytes, stays", " A", " A"},
      {"DEL, which unzip drops as it does a control byte", "\x7F.DEL", "%7F.DEL"},
      {"a backslash and a colon", "..\\A:B", "..%5CA%3AB"},
      {"a backslash inside a Shift_JIS character is no backslash", "\x83\x5C", "ソ"},
      // unzip drops a last ';' followed by digits alone, or by nothing.
      {"a ';' and a version number", "A;1", "A%3B1"},
      {"a ';' and a longer one, after an extension", "A.B;12", "A.B%3B12"},
      {"a ';' last", "A;", "A%3B"},
      {"a ';' alone", ";", "%3B"},
      {"only the last ';' counts", "A;B;1", "A;B%3B1"},
      {"two ';' last", "A;;", "A;%3B"},
      {"a ';' followed by more than digits stays", "A;1B", "A;1B"},
      {"a ';' followed by a byte escaped stays", "A;1\x7F", "A;1%7F"},
      {"a ';' followed by a full-width digit stays", "A;\x82\x50", "A;１"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(web::zipName(row.bytes), row.zipped);
  }
}

// What a browser would change in a name it saves a file under is escaped
// too, as the zip's own escapes are; a name the run cannot write is told by
// its entry number.
TEST(SavedName, WhatABrowserChangesIsEscapedAsTheZipsEscapesAre) {
  struct Row {
    const char* label;
    std::string bytes;
    std::string saved;
  };
  const std::vector<Row> rows = {
      {"a name as it stands", "README.TXT", "README.TXT"},
      {"the zip's escapes stay", "100%\x80;1", "100%25%80%3B1"},
      {"what Windows refuses, anywhere", "A?B<C>\"|*", "A%3FB%3CC%3E%22%7C%2A"},
      {"a slash", "A/B", "A%2FB"},
      {"DEL anywhere",
       "A\x7F"
       "B",
       "A%7FB"},
      {"a leading and a trailing dot", ".A.", "%2EA%2E"},
      {"only the name's first and last character", "..A..", "%2E.A.%2E"},
      {"a leading and a trailing '~'", "~1", "%7E1"},
      {"a '~' last", "FOO~", "FOO%7E"},
      {"a '~' inside stays", "A~B", "A~B"},
      {"an ideographic space last, by its Shift_JIS bytes", "AB\x81\x40", "AB%81%40"},
      {"an ideographic space first",
       "\x81\x40"
       "AB",
       "%81%40AB"},
      {"an ideographic space inside stays",
       "A\x81\x40"
       "B",
       "A　B"},
      {"a name of one '~'", "~", "%7E"},
      {"kana stay", "\x83\x51\x81\x5B\x83\x80.DAT", "ゲーム.DAT"},
      {"an empty name", "", "entry-7"},
      {"a dot", ".", "entry-7"},
      {"two dots", "..", "entry-7"},
      {"three dots", "...", "%2E.%2E"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(web::savedName(row.bytes, 7), row.saved);
  }
}

// The image's own name, UTF-8 as the browser handed it over, is escaped by
// its UTF-8 bytes.
TEST(SavedName, TheImagesOwnNameIsEscapedByItsUtf8Bytes) {
  struct Row {
    const char* label;
    std::string name;
    std::string saved;
  };
  const std::vector<Row> rows = {
      {"a name as it stands", "games.d88", "games.d88"},
      {"what Windows refuses", "a?b<c>.d88", "a%3Fb%3Cc%3E.d88"},
      {"a leading '~'; one inside stays", "~game~.d88", "%7Egame~.d88"},
      {"a percent", "100%.d88", "100%25.d88"},
      {"a colon and a backslash", "a:b\\c.d88", "a%3Ab%5Cc.d88"},
      {"an ideographic space first", "\xE3\x80\x80x.d88", "%E3%80%80x.d88"},
      {"a no-break space last", "x.d88\xC2\xA0", "x.d88%C2%A0"},
      {"a zero-width space, a format character",
       "a\xE2\x80\x8B"
       "b.d88",
       "a%E2%80%8Bb.d88"},
      {"kana stay", "ゲーム.d88", "ゲーム.d88"},
      {"a byte that starts no character", "a\xFF.d88", "a%FF.d88"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(web::savedImageName(row.name), row.saved);
  }
}

check::FileReport file(int entry, std::vector<int> clusters, FileStatus status = FileStatus::kOk,
                       EntryAction action = EntryAction::kWrite, bool reached = true) {
  check::FileReport report;
  report.entry = entry;
  report.clusters = std::move(clusters);
  report.bytes = static_cast<std::int64_t>(report.clusters.size()) * 1024;
  report.status = status;
  report.action = action;
  report.reached = reached;
  return report;
}

check::MissingSector missing(int track, int r, int writtenFrom) {
  check::MissingSector sector{};
  sector.track = track;
  sector.r = r;
  sector.writtenFrom = writtenFrom;
  return sector;
}

TEST(ClusterViews, TheFirstStateThatHoldsNamesTheCluster) {
  check::DiskReport disk;
  disk.index = 1;
  // Track 3 (clusters 15 to 19): R1 and R2 left as zeros, R3 as disk 0's.
  disk.missingSectors = {missing(3, 1, check::kZeros), missing(3, 2, check::kZeros),
                         missing(3, 3, 0)};
  disk.files = {file(0, {9, 10, 15, 2}), file(2, {10, 16, 17, 6}), file(5, {6, 40, 41, 42})};
  // Cluster 41 read from another disk's bytes, 42 and 15 recorded with an
  // error, 43 (no file's) with a deleted mark, track 0's R1 too.
  disk.foreignClusters = {41};
  disk.recorded = {
      {0, 1, 0x10, true}, {3, 1, 0xB0, false}, {8, 3, 0xB0, false}, {8, 4, 0x10, true}};
  const std::vector<web::ClusterView> views = web::clusterViews(disk);
  ASSERT_EQ(views.size(), 400U);
  struct Row {
    int cluster;
    const char* state;
    std::vector<int> owners;
  };
  const std::vector<Row> rows = {
      {15, "missing", {0}},    // missing comes before its one owner
      {16, "missing", {2}},    // and before sharing
      {17, "earlier", {2}},    // an earlier disk's bytes
      {18, "free", {}},        // not read, but no chain holds it
      {10, "shared", {0, 2}},  // in directory order
      {6, "shared", {2, 5}},   // shared comes before the directory
      {7, "system", {}},       // the directory, no chain
      {5, "system", {}},       // the FAT
      {2, "track0", {0}},      // track 0 comes before its owner
      {0, "track0", {}},       // never read: its records do not matter
      {9, "ok", {0}},          //
      {40, "ok", {5}},         //
      {41, "foreign", {5}},    //
      {42, "suspect", {5}},    //
      {43, "suspect", {}},     // what the dump recorded, a file's or not
      {399, "free", {}},       //
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("cluster " + std::to_string(row.cluster));
    const web::ClusterView& view = views[static_cast<std::size_t>(row.cluster)];
    EXPECT_STREQ(web::clusterStateWord(view.state), row.state);
    EXPECT_EQ(view.owners, row.owners);
  }
}

check::DiskReport diskOf(int index, std::vector<check::FileReport> files) {
  check::DiskReport disk;
  disk.index = index;
  disk.files = std::move(files);
  return disk;
}

TEST(PageView, TheTreeHoldsWhatIsWrittenAndNotReplaced) {
  check::ImageReport report;
  report.disks = {
      diskOf(0, {file(0, {9}), file(1, {10, 11}, FileStatus::kDamaged),
                 file(2, {12}, FileStatus::kReplaced),
                 file(3, {13}, FileStatus::kSkipped, EntryAction::kPassOver)}),
      diskOf(1, {file(0, {9}),
                 file(1, {10, 11, 12}, FileStatus::kBroken, EntryAction::kWriteThenEnd)}),
      diskOf(2, {file(0, {9, 10}, FileStatus::kNotReached, EntryAction::kWrite, false)}),
  };
  report.disks[2].files[0].bytes = 0;
  const web::TreeSize tree = web::treeSize(report);
  EXPECT_EQ(tree.files, 4);
  EXPECT_EQ(tree.bytes, 7 * 1024);
}

TEST(PageView, TellsWhatTheRunDoesWithEachDiskAndEntry) {
  check::ImageReport report;
  report.disks = {
      diskOf(0, {file(0, {9}), file(1, {10}, FileStatus::kSkipped, EntryAction::kPassOver),
                 file(2, {11}, FileStatus::kBroken, EntryAction::kWriteThenEnd)}),
      diskOf(1, {file(0, {9}, FileStatus::kNotReached, EntryAction::kWrite, false),
                 file(1, {9}, FileStatus::kNotReached, EntryAction::kPassOver, false)}),
      diskOf(2, {})};
  report.disks[1].reached = false;
  report.disks[2].reached = false;
  report.disks[0].files[0].name = "A%\x80";
  const auto view = nlohmann::json::parse(web::pageViewJson(report));
  std::vector<bool> reached;
  for (const auto& disk : view["disks"]) reached.push_back(disk["reached"].get<bool>());
  EXPECT_EQ(reached, (std::vector<bool>{true, false, false}));
  // A broken chain's file is written up to the break, and worth taking
  // whole; an entry the run never reaches, or passes over for its name,
  // has only its chain to offer.
  EXPECT_EQ(view["disks"][0]["written"], nlohmann::json::array({true, false, true}));
  EXPECT_EQ(view["disks"][0]["salvage"], nlohmann::json::array({false, true, true}));
  EXPECT_EQ(view["disks"][1]["written"], nlohmann::json::array({false, false}));
  EXPECT_EQ(view["disks"][1]["salvage"], nlohmann::json::array({true, true}));
  EXPECT_EQ(view["disks"][2]["written"], nlohmann::json::array());
  EXPECT_EQ(view["disks"][0]["owners"][9], "0");
  EXPECT_EQ(view["disks"][0]["states"][9], "ok");
  EXPECT_EQ(view["disks"][0]["states"].size(), 400U);
  EXPECT_EQ(view["disks"][0]["zip_names"][0], "A%25%80");
  EXPECT_EQ(view["disks"][0]["saved_names"],
            nlohmann::json::array({"A%25%80", "entry-1", "entry-2"}));
}

// A file with no disk, or whose every disk holds no sector record, is told
// first not to look like a disk image, with the images the page reads; one
// with a disk of records of any format is not.
TEST(PageView, SaysFirstWhatDoesNotLookLikeADiskImage) {
  struct Row {
    const char* label;
    std::vector<check::DiskFormat> formats;
    bool told;
  };
  const std::vector<Row> rows = {
      {"no disk", {}, true},
      {"one disk of no records", {check::DiskFormat::kEmpty}, true},
      {"64 disks of no records", std::vector<check::DiskFormat>(64, check::DiskFormat::kEmpty),
       true},
      {"a disk of the volume format",
       {check::DiskFormat::kEmpty, check::DiskFormat::kVolume},
       false},
      {"a disk of another format", {check::DiskFormat::kOther}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    check::ImageReport report;
    report.image = "a?b.png";
    for (std::size_t i = 0; i < row.formats.size(); ++i) {
      report.disks.push_back(diskOf(static_cast<int>(i), {}));
      report.disks.back().format = row.formats[i];
    }
    const auto view = nlohmann::json::parse(web::pageViewJson(report));
    EXPECT_EQ(
        view["not_a_disk_image"],
        row.told
            ? "a?b.png does not look like a disk image: this page reads D88, IMD and raw images"
            : "");
    EXPECT_EQ(view["saved_name"], "a%3Fb.png");
  }
}

TEST(PageView, TellsTheDisksGeometry) {
  const auto view = nlohmann::json::parse(web::pageViewJson(check::ImageReport{}));
  const nlohmann::json expected = {
      {"tracks", 80},
      {"sectors_per_track", 5},
      {"first_sector", 1},
      {"clusters", 400},
      {"unread_track", 0},
      {"system_track", 1},
      {"parts",
       {{{"name", "the FAT"}, {"state", "system"}, {"mark", "F"}, {"first", 5}, {"last", 5}},
        {{"name", "the directory"},
         {"state", "system"},
         {"mark", "D"},
         {"first", 6},
         {"last", 8}}}}};
  EXPECT_EQ(view["geometry"], expected);
}

// The files and bytes `quillonfile image [-d]` leaves in an empty directory.
web::TreeSize runTree(const std::string& image, bool makeSubdirs) {
  testsupport::TempDir out;
  DiskImage opened;
  EXPECT_TRUE(opened.open(image.c_str()));
  const auto volume = std::make_unique<Volume>();
  {
    testsupport::ScopedChdir inside(out.path());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    (void)extractAllDisks(opened, makeSubdirs, *volume);
    std::fflush(stdout);
    (void)::testing::internal::GetCapturedStdout();
    (void)::testing::internal::GetCapturedStderr();
  }
  web::TreeSize size;
  for (const auto& [path, bytes] : testsupport::readTree(out.path())) {
    if (bytes == testsupport::kDirMark) continue;
    ++size.files;
    size.bytes += static_cast<std::int64_t>(bytes.size());
  }
  return size;
}

TEST(PageView, TheTreeItDescribesIsTheOneTheRunWrites) {
  using imagebuilder::Bytes;
  using imagebuilder::VolumeBuilder;
  VolumeBuilder plain;
  plain.addFile("ONE", "TXT", Bytes(100, 1));
  plain.addFile("TWO", "", Bytes(3000, 2));
  VolumeBuilder names;
  names.addFile("A/B", "", Bytes(10, 3));
  names.addFile("", "", Bytes(10, 3));
  names.addFile("TWO", "", Bytes(10, 4));  // replaces the first disk's TWO with -d
  names.addFile("SAME", "", Bytes(5000, 5));
  names.addFile("SAME", "", Bytes(10, 6));
  VolumeBuilder broken;
  broken.addFile("BEFORE", "", Bytes(10, 7));
  const std::vector<int> chain = broken.addFile("BROKEN", "", Bytes(3000, 8));
  broken.setLink(chain[1], 400);
  broken.addFile("AFTER", "", Bytes(10, 9));
  VolumeBuilder nowhere;
  nowhere.addEntry("NOWHERE", "", 0xFFFF);
  struct Row {
    const char* label;
    std::vector<imagebuilder::Disk> disks;
  };
  const std::vector<Row> rows = {
      {"plain disks", {plain.toDisk("A"), plain.toDisk("B")}},
      {"names passed over and replaced", {plain.toDisk("A"), names.toDisk("B")}},
      {"a broken chain on the first disk", {broken.toDisk("A"), plain.toDisk("B")}},
      {"a broken chain on the last disk", {plain.toDisk("A"), broken.toDisk("B")}},
      {"a first cluster that names none", {nowhere.toDisk("A"), plain.toDisk("B")}},
  };
  for (const Row& row : rows) {
    for (const bool makeSubdirs : {true, false}) {
      SCOPED_TRACE(std::string(row.label) + (makeSubdirs ? "" : ", -d"));
      testsupport::TempDir dir;
      const std::string path =
          testsupport::writeImage(dir.path(), "in.d88", imagebuilder::buildImage(row.disks));
      DiskImage image;
      ASSERT_TRUE(image.open(path.c_str()));
      check::CheckOptions options;
      options.makeSubdirs = makeSubdirs;
      const web::TreeSize described = web::treeSize(check::checkImage(image, path, options));
      const web::TreeSize written = runTree(path, makeSubdirs);
      EXPECT_EQ(described.files, written.files);
      EXPECT_EQ(described.bytes, written.bytes);
    }
  }
}

// The page tells a disk and its files in the table's sentences: the same
// text, the same grouping by cause, a sector cut off inside told apart.
TEST(PageView, TheDiskAndItsFilesAreToldInTheTablesSentences) {
  check::ImageReport report;
  report.diskCount = 1;
  check::DiskReport disk = diskOf(0, {file(0, {299, 300, 301, 302})});
  disk.directory = "000";
  disk.fatFrom = 0;
  for (int& from : disk.directoryFrom) from = 0;
  disk.missingSectors = {missing(60, 1, check::kZeros), missing(60, 2, check::kZeros),
                         missing(60, 3, check::kZeros)};
  disk.missingSectors[0].present = 84;
  for (check::MissingSector& sector : disk.missingSectors) sector.why = SectorFault::kCutOff;
  check::FileReport& damaged = disk.files[0];
  damaged.status = FileStatus::kDamaged;
  for (const check::MissingSector& sector : disk.missingSectors) {
    check::Finding finding(check::FindingKind::kMissing);
    finding.clusters = {vol::clusterAt(sector.track, sector.r)};
    finding.track = sector.track;
    finding.r = sector.r;
    finding.present = sector.present;
    finding.why = sector.why;
    damaged.findings.push_back(finding);
  }
  // Recorded by the dump: an error, a deleted mark, both.
  disk.recorded = {{2, 3, 0xB0, false}, {5, 1, 0x10, true}, {7, 2, 0xA0, true}};
  report.disks = {disk};
  report.trailingBytes = 1;

  const auto whole = nlohmann::json::parse(web::pageViewJson(report));
  EXPECT_EQ(whole["ignored"], nlohmann::json::array({"ignored: 1 byte after the last disk"}));
  const auto& view = whole["disks"][0];
  const std::vector<std::string> missingSentences = {
      "track 60 R1: the image ends inside the sector (84 bytes read, the rest written as zeros)",
      "track 60 R2-R3: the image ends before the sector (written as zeros)"};
  EXPECT_EQ(view["missing"].get<std::vector<std::string>>(), missingSentences);
  EXPECT_EQ(view["causes"].get<std::vector<std::string>>(),
            (std::vector<std::string>{
                "the image ends inside the sector (84 bytes read, the rest written as zeros)",
                "the image ends before the sector (written as zeros)"}));
  EXPECT_EQ(view["cause_of_sector"].get<std::vector<int>>(), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(view["file_findings"][0].get<std::vector<std::string>>(),
            (std::vector<std::string>{"cluster 300 (track 60 R1) not read: the image ends inside "
                                      "the sector (84 bytes read, the rest written as zeros)",
                                      "clusters 301-302 (track 60 R2-R3) not read: the image ends "
                                      "before the sector (written as zeros)"}));
  const std::vector<std::string> recordedSentences = {
      "track 2 R3 a CRC error in the data field (status 0xB0)", "track 5 R1 a deleted data mark",
      "track 7 R2 a CRC error in the ID field (status 0xA0) and a deleted data mark"};
  EXPECT_EQ(view["recorded"].get<std::vector<std::string>>(), recordedSentences);
  EXPECT_EQ(view["sources"], "directory from this disk; FAT from this disk");
  EXPECT_EQ(view["format"], "the volume format");

  // The table says each of them, at the head of a line of its own.
  const std::string table = report::renderText(report);
  EXPECT_NE(table.find("\n  ignored: 1 byte after the last disk\n"), std::string::npos);
  for (const std::string& sentence : missingSentences) {
    SCOPED_TRACE(sentence);
    EXPECT_NE(table.find("\n  not read: " + sentence + "\n"), std::string::npos) << table;
  }
  std::string recordedLine;
  for (const std::string& sentence : recordedSentences)
    recordedLine += (recordedLine.empty() ? "" : ", ") + sentence;
  EXPECT_NE(table.find("\n  recorded by the dump: " + recordedLine + "\n"), std::string::npos)
      << table;
  for (const auto& sentence : view["file_findings"][0]) {
    SCOPED_TRACE(sentence.get<std::string>());
    EXPECT_NE(table.find(std::string(52, ' ') + sentence.get<std::string>() + "\n"),
              std::string::npos);
  }
}

// The image's own findings reach the page as the table words them; an
// image with none has none.
TEST(PageView, TheImagesFindingsAreToldInTheTablesSentences) {
  check::ImageReport none;
  none.diskCount = 1;
  none.disks = {diskOf(0, {})};
  EXPECT_EQ(nlohmann::json::parse(web::pageViewJson(none))["findings"], nlohmann::json::array());

  check::ImageReport empty;
  empty.findings.push_back(check::Finding(check::FindingKind::kNoDisk));
  const auto view = nlohmann::json::parse(web::pageViewJson(empty));
  const std::string sentence = "no disk: the image is shorter than a disk header";
  EXPECT_EQ(view["findings"], nlohmann::json::array({sentence}));
  EXPECT_NE(report::renderText(empty).find("\n  " + sentence + "\n"), std::string::npos);
}

// Where a record's count keeps the run from sectors, the page tells the way
// to a mended image as the table does; where the image ends, it does not.
TEST(PageView, TheMendIsToldWhereACountEndsTheScan) {
  struct Row {
    const char* name;
    SectorFault why;
    bool told;
  };
  const Row rows[] = {
      {"a record's count ends the scan", SectorFault::kCountEndsScan, true},
      {"a count of 0 ends the scan", SectorFault::kCountZero, true},
      {"the image ends before the sector", SectorFault::kCutOff, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    check::ImageReport report;
    report.diskCount = 1;
    check::DiskReport disk = diskOf(0, {});
    disk.missingSectors = {missing(20, 2, check::kZeros)};
    disk.missingSectors[0].why = row.why;
    report.disks = {disk};
    const std::string mend =
        nlohmann::json::parse(web::pageViewJson(report))["disks"][0]["mend"].get<std::string>();
    EXPECT_EQ(!mend.empty(), row.told);
    if (row.told) {
      EXPECT_NE(report::renderText(report).find("\n  " + mend + "\n"), std::string::npos);
    }
  }
}

// The geometry the page draws its map by agrees with the states the map's
// cells are given: the FAT's and the directory's clusters are the system's,
// the unread track's are track 0's, and the clusters lie five to a track.
TEST(PageView, TheMapsGeometryAgreesWithTheClusterStates) {
  check::ImageReport report;
  report.disks = {diskOf(0, {})};
  const auto view = nlohmann::json::parse(web::pageViewJson(report));
  const auto& geometry = view["geometry"];
  const int clusters = geometry["clusters"];
  EXPECT_EQ(clusters, geometry["tracks"].get<int>() * geometry["sectors_per_track"].get<int>());
  const std::vector<web::ClusterView> states = web::clusterViews(report.disks[0]);
  ASSERT_EQ(states.size(), static_cast<std::size_t>(clusters));
  std::vector<std::string> parts(states.size());
  for (const auto& part : geometry["parts"]) {
    for (int c = part["first"]; c <= part["last"].get<int>(); ++c) {
      parts[static_cast<std::size_t>(c)] = part["name"];
      // The legend tells the part in place of the state its cells have.
      EXPECT_EQ(part["state"], web::clusterStateWord(states[static_cast<std::size_t>(c)].state));
    }
  }
  const int perTrack = geometry["sectors_per_track"];
  for (int c = 0; c < clusters; ++c) {
    SCOPED_TRACE("cluster " + std::to_string(c));
    const bool unread = c / perTrack == geometry["unread_track"].get<int>();
    const bool system = !parts[static_cast<std::size_t>(c)].empty();
    EXPECT_EQ(states[static_cast<std::size_t>(c)].state, unread   ? web::ClusterState::kTrack0
                                                         : system ? web::ClusterState::kSystem
                                                                  : web::ClusterState::kFree);
    if (system) {
      EXPECT_EQ(c / perTrack, geometry["system_track"].get<int>());
    }
  }
  EXPECT_EQ(parts[5], "the FAT");
  EXPECT_EQ(parts[8], "the directory");
  // Every state the map can give a cell has its word in the legend.
  std::vector<std::string> legend;
  for (const auto& row : view["words"]["cluster_states"]) legend.push_back(row["state"]);
  EXPECT_EQ(legend.size(), web::kClusterStateWords.size());
}

// The page tells what the run's exit status and messages mean from the
// view: each status by its number, each message by the word the binding
// hands over, as the run's tables word them; and what a disk's table
// leaves out, by the note's word.
TEST(PageView, TellsWhatTheRunsStatusesAndMessagesAndTheDiskNotesMean) {
  const auto view = nlohmann::json::parse(web::pageViewJson(check::ImageReport{}));
  const auto& statuses = view["words"]["run_statuses"];
  EXPECT_EQ(statuses.size(), kRunStatuses.size());
  for (const RunStatusText& row : kRunStatuses) {
    SCOPED_TRACE("status " + std::to_string(row.status));
    EXPECT_EQ(statuses.value(std::to_string(row.status), ""), row.sentence);
  }
  const auto& notes = view["words"]["disk_notes"];
  EXPECT_EQ(notes.size(), web::kDiskNoteWords.size());
  for (const auto& row : web::kDiskNoteWords) {
    SCOPED_TRACE(row.json);
    EXPECT_EQ(notes.value(row.json, ""), row.sentence);
  }
  const auto& messages = view["words"]["run_messages"];
  EXPECT_EQ(messages.size(), kRunMessages.size());
  for (const RunMessageText& row : kRunMessages) {
    SCOPED_TRACE(row.word);
    EXPECT_EQ(messages.value(row.word, ""), row.sentence);
  }
}

}  // namespace

// ---- the map of a mend ----

// The report of the mend of `dumps`, named in0.d88, in1.d88, ... as the
// page names its inputs, OUT written into memory; with each input's
// readings kept, as the page asks for them.
mend::MendReport mendReportOf(const std::vector<Bytes>& dumps, bool readings = true) {
  testsupport::TempDir dir;
  std::vector<std::unique_ptr<DiskImage>> images;
  std::vector<DiskImage*> inputs;
  for (std::size_t k = 0; k < dumps.size(); ++k) {
    const std::string name = "in" + std::to_string(k) + ".d88";
    images.push_back(std::make_unique<DiskImage>());
    EXPECT_TRUE(images.back()->open(testsupport::writeImage(dir.path(), name, dumps[k]).c_str()));
    inputs.push_back(images.back().get());
  }
  std::string out;
  mend::ByteSink sink;
  sink.write = [&out](const unsigned char* bytes, std::size_t size) {
    out.append(reinterpret_cast<const char*>(bytes), size);
    return true;
  };
  sink.patch = [&out](std::int64_t at, const unsigned char* bytes, std::size_t size) {
    out.replace(static_cast<std::size_t>(at), size, reinterpret_cast<const char*>(bytes), size);
    return true;
  };
  sink.truncate = [&out](std::int64_t size) {
    out.resize(static_cast<std::size_t>(size));
    return true;
  };
  mend::MendReport report;
  int failedInput = -1;
  mend::MendOptions options;
  options.readings = readings;
  EXPECT_EQ(mend::mendImages(inputs, sink, report, failedInput, options),
            mend::MendResult::kWritten);
  for (std::size_t k = 0; k < dumps.size(); ++k) {
    report.inputs[k].path = "in" + std::to_string(k) + ".d88";
  }
  return report;
}

// The mender's own word for where OUT's copy of a sector came from, as its
// JSON's `sources` says it, in the words of the cells' data-from.
json fromWordOf(const json& source) {
  return source.is_null() ? json("none") : source;
}

struct MendCellRow {
  const char* label;
  int track;
  int r;
  json from;
  const char* state;
  std::string description;
};

void expectCells(const json& view, std::size_t disk, const std::vector<MendCellRow>& rows) {
  const json& cells = view.at("disks").at(disk);
  for (const MendCellRow& row : rows) {
    SCOPED_TRACE(row.label);
    const auto c = static_cast<std::size_t>(vol::clusterAt(row.track, row.r));
    EXPECT_EQ(cells.at("from").at(c), row.from);
    EXPECT_EQ(view.at("states").at(cells.at("states").at(c).get<std::size_t>()).at("state"),
              row.state);
    EXPECT_EQ(view.at("descriptions").at(cells.at("cells").at(c).get<std::size_t>()),
              row.description);
  }
}

// Each sector of testsupport::mapDumps, where OUT took it from and how each
// dump read it; every cell's from as the mender's `sources` says.
TEST(MendView, EachSectorTellsWhereOutTookItAndHowEachInputReadIt) {
  const mend::MendReport report = mendReportOf(testsupport::mapDumps());
  const json view = json::parse(web::mendViewJson(report));
  const json mended = json::parse(report::renderJson(report));
  const std::string crc = "a CRC error in the data field (status 0xB0)";
  expectCells(
      view, 0,
      {
          {"clean in all three", 15, 1, 0, "clean",
           "a clean copy taken; taken from in0.d88; in0.d88: clean; in1.d88: clean; in2.d88: "
           "clean"},
          {"missing from dump 0", 5, 2, 1, "clean",
           "a clean copy taken; taken from in1.d88; in0.d88: no copy; in1.d88: clean; in2.d88: "
           "clean"},
          {"short in dump 0, clean in the others", 6, 3, 1, "clean",
           "a clean copy taken; taken from in1.d88; in0.d88: short: 512 bytes; in1.d88: clean; "
           "in2.d88: clean"},
          {"a conflict", 7, 1, 1, "conflict",
           "clean copies differ: the one most agree with taken; taken from in1.d88; in0.d88: "
           "clean, "
           "other bytes; in1.d88: clean, the bytes taken; in2.d88: clean, the bytes taken"},
          {"from errors", 8, 4, 0, "from-error",
           "no clean copy: one read with an error taken; taken from in0.d88; in0.d88: " + crc +
               "; in1.d88: " + crc + "; in2.d88: no copy"},
          {"rebuilt", 9, 5, "rebuilt", "rebuilt",
           "no clean copy: rebuilt bit by bit from copies with a CRC error; rebuilt from in0.d88, "
           "in1.d88 and in2.d88; in0.d88: " +
               crc + "; in1.d88: " + crc + "; in2.d88: " + crc},
          {"in none", 10, 1, "none", "missing",
           "no copy in OUT; in0.d88: no copy; in1.d88: no copy; in2.d88: no copy"},
          {"short in the one dump that holds it", 11, 2, 2, "short",
           "no full copy: a short one taken; taken from in2.d88; in0.d88: no copy; in1.d88: no "
           "copy; in2.d88: short: 300 bytes"},
          {"the run reads the first copy of an ID", 20, 4, 1, "clean",
           "a clean copy taken; taken from in1.d88; in0.d88: " + crc +
               "; in1.d88: clean; in2.d88: clean"},
          {"track 0 by R alone: with an error in dump 0", 0, 3, 1, "clean",
           "a clean copy taken; taken from in1.d88; in0.d88: " + crc +
               "; in1.d88: clean; in2.d88: clean"},
          {"track 0: in none", 0, 4, "none", "missing",
           "no copy in OUT; in0.d88: no copy; in1.d88: no copy; in2.d88: no copy"},
          {"track 0: another N", 0, 5, 2, "clean",
           "a clean copy taken; taken from in2.d88; in0.d88: no copy; in1.d88: no copy; in2.d88: "
           "clean"},
      });
  const json& disk = view.at("disks").at(0);
  const json& sources = mended.at("disks").at(0).at("sources");
  for (int c = 0; c < vol::kClusterCount; ++c) {
    SCOPED_TRACE("cluster " + std::to_string(c));
    EXPECT_EQ(disk.at("from").at(static_cast<std::size_t>(c)),
              fromWordOf(sources.at(static_cast<std::size_t>(vol::trackOf(c)))
                             .at(static_cast<std::size_t>(vol::sectorIdOf(c) - 1))));
  }
  EXPECT_EQ(view.at("inputs"), json::parse(R"(["in0.d88", "in1.d88", "in2.d88"])"));
  const json& names = view.at("names");
  ASSERT_EQ(names.size(), 400U);
  EXPECT_EQ(names.at(0), "track 0 R1, never read by the run");
  EXPECT_EQ(names.at(63), "track 12 R4");
  EXPECT_EQ(names.at(399), "track 79 R5");
  EXPECT_EQ(disk.at("legend"),
            json::parse(R"(["in0.d88: 383 sectors taken", "in1.d88: 7 sectors taken",
                                               "in2.d88: 8 sectors taken"])"));
}

// One dump alone: each sector as that dump holds it, the rest missing.
// Two dumps, one of a single disk: its second disk as the other holds it.
TEST(MendView, ADumpAloneAndADumpWithoutTheDiskAreToldAsSuch) {
  const std::vector<Bytes> maps = testsupport::mapDumps();
  const json alone = json::parse(web::mendViewJson(mendReportOf({maps[0]})));
  expectCells(
      alone, 0,
      {
          {"from errors", 8, 4, 0, "from-error",
           "no clean copy: one read with an error taken; taken from in0.d88; in0.d88: a CRC error "
           "in "
           "the data field (status 0xB0)"},
          {"short", 6, 3, 0, "short",
           "no full copy: a short one taken; taken from in0.d88; in0.d88: short: 512 bytes"},
          {"missing", 5, 2, "none", "missing", "no copy in OUT; in0.d88: no copy"},
          {"clean", 15, 1, 0, "clean", "a clean copy taken; taken from in0.d88; in0.d88: clean"},
      });

  VolumeBuilder second;
  second.addFile("B", "TXT", imagebuilder::patternBytes(100, 7));
  const Bytes two = imagebuilder::buildImage({VolumeBuilder().toDisk("A"), second.toDisk("B")});
  const Bytes one = imagebuilder::buildImage({VolumeBuilder().toDisk("A")});
  const json view = json::parse(web::mendViewJson(mendReportOf({one, two})));
  expectCells(view, 1,
              {
                  {"the second disk", 1, 2, 1, "clean",
                   "a clean copy taken; taken from in1.d88; in0.d88: no disk 1; in1.d88: clean"},
              });
  EXPECT_EQ(view.at("disks").at(1).at("legend"),
            json::parse(R"(["in0.d88: no disk 1", "in1.d88: 400 sectors taken"])"));
  EXPECT_EQ(view.at("disks").at(1).at("title"), "Disk 1");
}

// The program's mend keeps no readings: only the page's map tells them. A
// view of a mend without them tells where each sector came from, and no
// reading.
TEST(MendView, OnlyAMendThatAsksForThemKeepsTheReadings) {
  const std::vector<Bytes> maps = testsupport::mapDumps();
  const mend::MendReport without = mendReportOf(maps, false);
  EXPECT_TRUE(without.disks.at(0).readings.empty());
  EXPECT_EQ(mendReportOf(maps).disks.at(0).readings.size(), 400U * maps.size());
  expectCells(json::parse(web::mendViewJson(without)), 0,
              {
                  {"from errors", 8, 4, 0, "from-error",
                   "no clean copy: one read with an error taken; taken from in0.d88"},
                  {"in none", 10, 1, "none", "missing", "no copy in OUT"},
              });
}

// More inputs than a mend takes are told as any others.
TEST(MendView, ACellOfMoreInputsThanAMendTakesIsToldToo) {
  mend::MendReport report;
  report.inputs.resize(2 * mend::kMaxInputs);
  for (std::size_t k = 0; k < report.inputs.size(); ++k) {
    report.inputs[k].path = "in" + std::to_string(k) + ".d88";
  }
  mend::DiskMend disk;
  disk.from.assign(report.inputs.size(), 0);
  disk.oldSize.assign(report.inputs.size(), 0);
  disk.readings.assign(400 * report.inputs.size(), {});
  for (auto& track : disk.sources) track.fill(0);
  report.disks.push_back(disk);
  const json view = json::parse(web::mendViewJson(report));
  const std::string told = view.at("descriptions").at(0);
  EXPECT_EQ(told.rfind("a clean copy taken; taken from in0.d88; in0.d88: no copy;", 0), 0U);
  EXPECT_NE(told.find("; in31.d88: no copy"), std::string::npos);
}

TEST(MendView, AReadingIsToldByWhatTheDumpRecordedOfIt) {
  struct Row {
    const char* label;
    mend::SectorReading reading;
    const char* told;
  };
  // held, full, clean, status, deleted, bytes
  const std::vector<Row> rows = {
      {"none", {}, "no copy"},
      {"clean", {true, true, true, 0, 0, 1024}, "clean"},
      {"a data CRC error",
       {true, true, false, 0xB0, 0, 1024},
       "a CRC error in the data field (status 0xB0)"},
      {"no address mark", {true, true, false, 0xE0, 0, 1024}, "no address mark (status 0xE0)"},
      {"a deleted mark in byte 7", {true, true, false, 0, 0x10, 1024}, "a deleted data mark"},
      {"a deleted mark as the status",
       {true, true, false, 0x10, 0x10, 1024},
       "a deleted data mark"},
      {"short", {true, false, false, 0, 0, 84}, "short: 84 bytes"},
      {"short with an error and a deleted mark",
       {true, false, false, 0xB0, 0x10, 1},
       "short: 1 byte, a CRC error in the data field (status 0xB0), a deleted data mark"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(report::readingSentence(row.reading), row.told);
  }
}

// The legend's words, marks and sentences are the table's, in its order.
TEST(MendView, TheLegendTellsEachStateInTheTablesOrder) {
  const json view = json::parse(web::mendViewJson(mendReportOf({testsupport::mapDumps()[1]})));
  const json& states = view.at("states");
  ASSERT_EQ(states.size(), web::kMendStateWords.size());
  for (std::size_t i = 0; i < states.size(); ++i) {
    SCOPED_TRACE(web::kMendStateWords[i].json);
    EXPECT_EQ(states[i].at("state"), web::kMendStateWords[i].json);
    EXPECT_EQ(states[i].at("mark"), web::kMendStateWords[i].mark);
    EXPECT_EQ(states[i].at("sentence"), web::kMendStateWords[i].sentence);
  }
  EXPECT_EQ(view.at("geometry").at("clusters"), 400);
}
