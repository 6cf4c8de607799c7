// The built quillonfile-check: its command line, and its reports against
// what the built quillonfile really writes for the same images.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/hashes.h"
#include "damaged_images.h"
#include "image_builder.h"
#include "name_images.h"
#include "process_runner.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using imagebuilder::Bytes;
using imagebuilder::Disk;
using imagebuilder::patternBytes;
using imagebuilder::VolumeBuilder;
using nlohmann::json;
using testsupport::RunResult;
using testsupport::sameBytes;
using testsupport::TempDir;

// Keeps two temporary directories per test: one holds the image, the other is the directory the
// checker runs in. Because the image stays out of the working directory and runProgram keeps its
// captures elsewhere too, whatever turns up in work() was put there by the program under test or
// by the test itself. CommandLine relies on this when it expects the directory to be empty.
class CheckRun : public ::testing::Test {
 protected:
  // The name is fixed, so a second call in one test uses the same path as the first. Finish with
  // one image before asking for the next; the loops over rows do so by running the checker before
  // the next turn. A test that needs two images at once must write the other one under its own
  // name.
  std::string image(const Bytes& bytes) {
    return testsupport::writeImage(images_.path(), "in.d88", bytes);
  }
  // Runs with default RunOptions. A test that needs a limit or a different working directory calls
  // testsupport::runProgram itself, as the write-error test and the Windows test do.
  RunResult check(const std::vector<std::string>& args) {
    return testsupport::runProgram(QUILLONFILE_CHECK_EXE, args, work_.path());
  }
  // Gives tests the checker's working directory, to name a path that does not exist there, to
  // place an extra image, or to look for files left behind.
  const fs::path& work() const { return work_.path(); }

 private:
  TempDir images_;
  TempDir work_;
};

// "ゲーム.DAT" as the checker shows it, on every host.
const std::string kGameDat = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.DAT";

// README.TXT is on both disks on purpose. Run without -d, the two go to 000 and 001 and both are
// ok; with -d the second replaces the first. The files take whole clusters starting at 9: README
// needs one for its 100 bytes, and the 2048-byte file takes 10 and 11.
Bytes twoDisks() {
  VolumeBuilder zero, one;
  zero.addFile("README", "TXT", patternBytes(100, 1));
  zero.addFile("\x83\x51\x81\x5B\x83\x80", "DAT", patternBytes(2048, 2));  // "ゲーム"
  one.addFile("README", "TXT", patternBytes(10, 3));
  return imagebuilder::buildImage({zero.toDisk("ONE"), one.toDisk("TWO")});
}

TEST_F(CheckRun, TheTableForAPerson) {
  const std::string path = image(twoDisks());
  const RunResult result = check({path});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const std::string expected =
      path + ": D88 image, 2 disks, " + std::to_string(twoDisks().size()) +
      " bytes\n"
      "\n"
      "disk 0 -> 000  [ONE]  media 0x00, size 416688\n"
      "  directory from this disk; FAT from this disk\n"
      "  entry  name          first  bytes    status       clusters and findings\n"
      "      0  README.TXT        9     1024  ok           9\n"
      "      1  " +
      kGameDat +
      "       10     2048  ok           10-11\n"
      "\n"
      "disk 1 -> 001  [TWO]  media 0x00, size 416688\n"
      "  directory from this disk; FAT from this disk\n"
      "  entry  name          first  bytes    status       clusters and findings\n"
      "      0  README.TXT        9     1024  ok           9\n"
      "\n"
      "3 files: 3 ok\n";
  EXPECT_PRED_FORMAT2(sameBytes, result.out, testsupport::textStream(expected));
}

// What the host's rules make of a name only Windows refuses: the status
// column and the finding line.
std::string windowsOnlyRow(const std::string& lead, const std::string& reason, int cluster) {
  // A finding goes under the clusters column, which begins after 52 characters. The caller's lead
  // ends with the first cluster and one space, and both branches then append a bytes field 8
  // characters wide, so the status starts at the same place on either host.
  const std::string column(52, ' ');
#ifdef _WIN32
  // Where the host's own rules refuse the name, nothing is written for it: the bytes column shows
  // 0, while the cluster of its chain is still listed.
  return lead + "       0  skipped      " + std::to_string(cluster) + "\n" + column +
         "skipped: " + reason + "\n";
#else
  // Elsewhere the file is written and stays ok, but the finding is still reported. That is why the
  // test below expects exit status 1 on both kinds of host.
  return lead + "    1024  ok           " + std::to_string(cluster) + "\n" + column +
         "Windows would skip it: " + reason + "\n";
#endif
}

TEST_F(CheckRun, NamesAlignByTheColumnsTheirCharactersTake) {
  VolumeBuilder v;
  for (const char* name :
       {"ABCDEFGH", "\x83\x51\x81\x5B\x83\x80", "\x8A\xBF\x8E\x9A", "\xB1\xB2\xB3",
        "\x82\x60\x82\x61", "\x83\x9F\x83\xA0\x83\xA1", "\x84\x40\x84\x41\x84\x42",
        "\x87\x40\x87\x41", "\x84\x9F\x84\xA0", "\x85\x40", "A\x01"}) {
    const bool extension = name[0] == 'A' && name[1] == 'B';
    v.addFile(name, extension ? "TXT" : (name[0] == '\x83' && name[1] == '\x51' ? "DAT" : ""),
              patternBytes(10, 1));
  }
  const std::string path = image(imagebuilder::buildImage({v.toDisk("NAMES")}));
  const RunResult result = check({path});
  const std::string expected =
      path +
      ": D88 image, 1 disk, 416688 bytes\n"
      "\n"
      "disk 0 -> 000  [NAMES]  media 0x00, size 416688\n"
      "  directory from this disk; FAT from this disk\n"
      "  entry  name          first  bytes    status       clusters and findings\n"
      "      0  ABCDEFGH.TXT      9     1024  ok           9\n"
      "      1  \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.DAT       10     1024  ok           10\n"
      "      2  \xE6\xBC\xA2\xE5\xAD\x97             11     1024  ok           11\n"
      "      3  \xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3              12     1024  ok           12\n"
      "      4  \xEF\xBC\xA1\xEF\xBC\xA2             13     1024  ok           13\n"
      "      5  \xCE\x91\xCE\x92\xCE\x93              14     1024  ok           14\n"
      "      6  \xD0\x90\xD0\x91\xD0\x92              15     1024  ok           15\n"
      "      7  \xE2\x91\xA0\xE2\x91\xA1               16     1024  ok           16\n"
      "      8  \xE2\x94\x80\xE2\x94\x82               17     1024  ok           17\n" +
      windowsOnlyRow("      9  \xEF\xBF\xBD@               18 ",
                     "the name holds bytes that are no Shift_JIS character", 18) +
      windowsOnlyRow("     10  A?               19 ", "the name holds a control character", 19) +
      "\n"
#ifdef _WIN32
      "11 files: 9 ok, 2 skipped\n";
#else
      "11 files: 11 ok\n"
      "status 1 only because Windows would skip some names: every file is written here\n";
#endif
  EXPECT_PRED_FORMAT2(sameBytes, result.out, testsupport::textStream(expected));
  EXPECT_EQ(result.status, 1);
}

TEST(CheckWindows, TellsTheWindowsBuildsRunFromAnyHost) {
  struct Row {
    const char* label;
    std::vector<std::string> args;  // before the image
    std::string text;
    std::string json;
  };
  const std::vector<Row> rows = {
      {"one directory per disk",
       {"--windows"},
       "in.d88"
       ": D88 image, 2 disks, 833376 bytes\n"
       "\n"
       "disk 0 -> 000  [NAMES]  media 0x00, size 416688\n"
       "  directory from this disk; FAT from this disk\n"
       "  entry  name          first  bytes    status       clusters and findings\n"
       "      0  CON               9        0  skipped      9\n"
       "                                                    skipped: the name is a device's\n"
       "      1  AUX.TXT          10        0  skipped      10\n"
       "                                                    skipped: the name is a device's\n"
       "      2  A?B              11        0  skipped      11\n"
       "                                                    skipped: the name holds one of < > \" "
       "| ? *\n"
       "      3  A<B>             12        0  skipped      12\n"
       "                                                    skipped: the name holds one of < > \" "
       "| ? *\n"
       "      4  ABC.             13        0  skipped      13\n"
       "                                                    skipped: the name ends in a dot or a "
       "space\n"
       "      5  README.TXT       14     1024  replaced     14\n"
       "                                                    replaced by entry 6\n"
       "      6  readme.txt       15     1024  ok           15\n"
       "      7  KEEP.BIN         16     1024  ok           16\n"
       "\n"
       "disk 1 -> 001  [MORE]  media 0x00, size 416688\n"
       "  directory from this disk; FAT from this disk\n"
       "  entry  name          first  bytes    status       clusters and findings\n"
       "      0  keep.bin          9     1024  ok           9\n"
       "\n"
       "9 files: 3 ok, 1 replaced, 5 skipped\n",
       R"json({"image":"in.d88","container":"d88","image_size":833376,"disk_count":2,"disks_past_limit":0,"disks_past_limit_at_least":false,"trailing_bytes":0,"trailing_bytes_read":0,"ok":false,"findings":[],"summary":{"files":9,"ok":3,"suspect":0,"damaged":0,"replaced":1,"skipped":5,"broken":0,"not-reached":0},"disks":[)json"
       R"json({"index":0,"offset":0,"directory":"000","name":"NAMES","name_hex":"4e414d4553","media":0,"size":416688,"format":"volume","directory_from":["disk 0","disk 0","disk 0"],"fat_from":"disk 0","findings":[],"missing_sectors":[],"recorded":[],"files":[)json"
       R"json({"entry":0,"name":"CON","name_hex":"434f4e","first_cluster":9,"clusters":[9],"bytes":0,"status":"skipped","findings":[{"kind":"skipped","reason":"device"}]},)json"
       R"json({"entry":1,"name":"AUX.TXT","name_hex":"4155582e545854","first_cluster":10,"clusters":[10],"bytes":0,"status":"skipped","findings":[{"kind":"skipped","reason":"device"}]},)json"
       R"json({"entry":2,"name":"A?B","name_hex":"413f42","first_cluster":11,"clusters":[11],"bytes":0,"status":"skipped","findings":[{"kind":"skipped","reason":"reserved-character"}]},)json"
       R"json({"entry":3,"name":"A<B>","name_hex":"413c423e","first_cluster":12,"clusters":[12],"bytes":0,"status":"skipped","findings":[{"kind":"skipped","reason":"reserved-character"}]},)json"
       R"json({"entry":4,"name":"ABC.","name_hex":"4142432e","first_cluster":13,"clusters":[13],"bytes":0,"status":"skipped","findings":[{"kind":"skipped","reason":"trailing-dot-or-space"}]},)json"
       R"json({"entry":5,"name":"README.TXT","name_hex":"524541444d452e545854","first_cluster":14,"clusters":[14],"bytes":1024,"status":"replaced","findings":[{"kind":"replaced","by":{"disk":0,"entry":6}}]},)json"
       R"json({"entry":6,"name":"readme.txt","name_hex":"726561646d652e747874","first_cluster":15,"clusters":[15],"bytes":1024,"status":"ok","findings":[]},)json"
       R"json({"entry":7,"name":"KEEP.BIN","name_hex":"4b4545502e42494e","first_cluster":16,"clusters":[16],"bytes":1024,"status":"ok","findings":[]}]},)json"
       R"json({"index":1,"offset":416688,"directory":"001","name":"MORE","name_hex":"4d4f5245","media":0,"size":416688,"format":"volume","directory_from":["disk 1","disk 1","disk 1"],"fat_from":"disk 1","findings":[],"missing_sectors":[],"recorded":[],"files":[)json"
       R"json({"entry":0,"name":"keep.bin","name_hex":"6b6565702e62696e","first_cluster":9,"clusters":[9],"bytes":1024,"status":"ok","findings":[]}]}]})json"
       "\n"},
      {"-d: one directory",
       {"--windows", "-d"},
       "in.d88"
       ": D88 image, 2 disks, 833376 bytes\n"
       "\n"
       "disk 0  [NAMES]  media 0x00, size 416688\n"
       "  directory from this disk; FAT from this disk\n"
       "  entry  name          first  bytes    status       clusters and findings\n"
       "      0  CON               9        0  skipped      9\n"
       "                                                    skipped: the name is a device's\n"
       "      1  AUX.TXT          10        0  skipped      10\n"
       "                                                    skipped: the name is a device's\n"
       "      2  A?B              11        0  skipped      11\n"
       "                                                    skipped: the name holds one of < > \" "
       "| ? *\n"
       "      3  A<B>             12        0  skipped      12\n"
       "                                                    skipped: the name holds one of < > \" "
       "| ? *\n"
       "      4  ABC.             13        0  skipped      13\n"
       "                                                    skipped: the name ends in a dot or a "
       "space\n"
       "      5  README.TXT       14     1024  replaced     14\n"
       "                                                    replaced by entry 6\n"
       "      6  readme.txt       15     1024  ok           15\n"
       "      7  KEEP.BIN         16     1024  replaced     16\n"
       "                                                    replaced by disk 1 entry 0\n"
       "\n"
       "disk 1  [MORE]  media 0x00, size 416688\n"
       "  directory from this disk; FAT from this disk\n"
       "  entry  name          first  bytes    status       clusters and findings\n"
       "      0  keep.bin          9     1024  ok           9\n"
       "\n"
       "9 files: 2 ok, 2 replaced, 5 skipped\n",
       R"json({"image":"in.d88","container":"d88","image_size":833376,"disk_count":2,"disks_past_limit":0,"disks_past_limit_at_least":false,"trailing_bytes":0,"trailing_bytes_read":0,"ok":false,"findings":[],"summary":{"files":9,"ok":2,"suspect":0,"damaged":0,"replaced":2,"skipped":5,"broken":0,"not-reached":0},"disks":[)json"
       R"json({"index":0,"offset":0,"directory":null,"name":"NAMES","name_hex":"4e414d4553","media":0,"size":416688,"format":"volume","directory_from":["disk 0","disk 0","disk 0"],"fat_from":"disk 0","findings":[],"missing_sectors":[],"recorded":[],"files":[)json"
       R"json({"entry":0,"name":"CON","name_hex":"434f4e","first_cluster":9,"clusters":[9],"bytes":0,"status":"skipped","findings":[{"kind":"skipped","reason":"device"}]},)json"
       R"json({"entry":1,"name":"AUX.TXT","name_hex":"4155582e545854","first_cluster":10,"clusters":[10],"bytes":0,"status":"skipped","findings":[{"kind":"skipped","reason":"device"}]},)json"
       R"json({"entry":2,"name":"A?B","name_hex":"413f42","first_cluster":11,"clusters":[11],"bytes":0,"status":"skipped","findings":[{"kind":"skipped","reason":"reserved-character"}]},)json"
       R"json({"entry":3,"name":"A<B>","name_hex":"413c423e","first_cluster":12,"clusters":[12],"bytes":0,"status":"skipped","findings":[{"kind":"skipped","reason":"reserved-character"}]},)json"
       R"json({"entry":4,"name":"ABC.","name_hex":"4142432e","first_cluster":13,"clusters":[13],"bytes":0,"status":"skipped","findings":[{"kind":"skipped","reason":"trailing-dot-or-space"}]},)json"
       R"json({"entry":5,"name":"README.TXT","name_hex":"524541444d452e545854","first_cluster":14,"clusters":[14],"bytes":1024,"status":"replaced","findings":[{"kind":"replaced","by":{"disk":0,"entry":6}}]},)json"
       R"json({"entry":6,"name":"readme.txt","name_hex":"726561646d652e747874","first_cluster":15,"clusters":[15],"bytes":1024,"status":"ok","findings":[]},)json"
       R"json({"entry":7,"name":"KEEP.BIN","name_hex":"4b4545502e42494e","first_cluster":16,"clusters":[16],"bytes":1024,"status":"replaced","findings":[{"kind":"replaced","by":{"disk":1,"entry":0}}]}]},)json"
       R"json({"index":1,"offset":416688,"directory":null,"name":"MORE","name_hex":"4d4f5245","media":0,"size":416688,"format":"volume","directory_from":["disk 1","disk 1","disk 1"],"fat_from":"disk 1","findings":[],"missing_sectors":[],"recorded":[],"files":[)json"
       R"json({"entry":0,"name":"keep.bin","name_hex":"6b6565702e62696e","first_cluster":9,"clusters":[9],"bytes":1024,"status":"ok","findings":[]}]}]})json"
       "\n"},
  };
  TempDir images;
  (void)testsupport::writeImage(images.path(), "in.d88", nameimages::windowsNames());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    for (const bool asJson : {false, true}) {
      std::vector<std::string> args = row.args;
      if (asJson) args.insert(args.begin(), "--json");
      args.push_back("in.d88");
      const RunResult result = testsupport::runProgram(QUILLONFILE_CHECK_EXE, args, images.path());
      EXPECT_PRED_FORMAT2(sameBytes, result.out,
                          testsupport::textStream(asJson ? row.json : row.text));
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.status, 1);
#ifdef _WIN32
      // The Windows build follows these rules without being asked.
      args.erase(std::find(args.begin(), args.end(), "--windows"));
      EXPECT_PRED_FORMAT2(sameBytes,
                          testsupport::runProgram(QUILLONFILE_CHECK_EXE, args, images.path()).out,
                          result.out);
#endif
    }
  }
#ifndef _WIN32
  // This host takes every one of these names: only the option passes them
  // over.
  const RunResult own =
      testsupport::runProgram(QUILLONFILE_CHECK_EXE, {"--json", "in.d88"}, images.path());
  const json report = json::parse(own.out);
  for (const json& disk : report["disks"]) {
    for (const json& file : disk["files"]) EXPECT_EQ(file["status"], "ok") << file["name"];
  }
#endif
}

// One disk with tracks 0 and 1 only, the image's last 1000 bytes cut off:
// the end of track 1's last sector, cluster 9.
Bytes cutAfterTrack1() {
  // With tracks 0 and 1 left, the disk is 688 + 10 * 1040 = 11088 bytes, and the file of 100 bytes
  // sits in cluster 9, which is track 9 / 5 = 1 and sector 9 % 5 + 1 = 5. That is the last sector
  // of the image, so the cut falls inside it.
  VolumeBuilder v;
  v.addFile("A", "TXT", patternBytes(100, 1));
  Disk disk = v.toDisk("CUT");
  for (int t = 2; t < 80; ++t) disk.tracks.erase(t);
  Bytes bytes = imagebuilder::buildImage({disk});
  // The size field in the header was written before the cut and still says 11088, which is how the
  // checker can tell that 1000 bytes are gone. Of the last sector's 1024 data bytes, 24 remain.
  bytes.resize(bytes.size() - 1000);
  return bytes;
}

// A volume whose records all give a sector count of 0, as some D88 writers
// leave them.
Bytes everyCountZero() {
  VolumeBuilder v;
  v.addFile("A", "TXT", patternBytes(100, 1));
  return imagebuilder::buildImage({imagebuilder::withEveryCount(v.toDisk("COUNT 0"), 0)});
}

TEST_F(CheckRun, TheTableSaysWhyInRangesOfSectors) {
  struct Row {
    const char* label;
    Bytes bytes;
    std::string body;  // after the line of the image
  };
  const std::string column(52, ' ');
  const std::vector<Row> rows = {
      {"a cut image", cutAfterTrack1(),
       "\n"
       "disk 0 -> 000  [CUT]  media 0x00, size 11088\n"
       "  the image ends 1000 bytes before the end of this disk\n"
       "  not read: track 1 R5: the image ends inside the sector (24 bytes read, the rest written "
       "as zeros)\n"
       "  not read: tracks 2-79, every sector: the track's offset is 0 (written as zeros)\n"
       "  directory from this disk; FAT from this disk\n"
       "  entry  name          first  bytes    status       clusters and findings\n"
       "      0  A.TXT             9     1024  damaged      9\n" +
           column +
           "cluster 9 (track 1 R5) not read: the image ends inside the sector (24 bytes read, the "
           "rest written as zeros)\n"
           "\n"
           "1 file: 0 ok, 1 damaged\n"
           "disk 0: the image ends 1000 bytes before the end of this disk\n"
           "disk 0: 391 sectors of its data tracks not read\n"},
      {"every record on the other side's head",
       imagebuilder::buildImage({testsupport::everyHeadTheOtherSide()}),
       "\n"
       "disk 0 -> 000  [OTHER HEAD]  media 0x00, size 416688\n"
       "  sectors of 1024 bytes, none with the volume's IDs: not the volume format\n"
       "  not read: R1 of tracks 1-79: no sector with this ID (written as zeros)\n"
       "  not read: R2-R5 of tracks 1-79: after a sector that was not read (written as zeros)\n"
       "  directory from zeros; FAT from zeros\n"
       "  no files\n"
       "\n"
       "0 files: 0 ok\n"
       "disk 0: sectors of 1024 bytes, none with the volume's IDs: not the volume format\n"},
      {"a disk whose sector counts are all 0", everyCountZero(),
       "\n"
       "disk 0 -> 000  [COUNT 0]  media 0x00, size 416688\n"
       "  every record gives a sector count of 0, which quillonfile takes for the end of each "
       "track: it reads nothing of this disk\n"
       "  not read: tracks 1-79, every sector: a sector count of 0 ends the scan (written as "
       "zeros)\n"
       "  quillonfile-mend -o MENDED.d88 IMAGE writes an image with true counts, which "
       "quillonfile reads in full\n"
       "  directory from zeros; FAT from zeros\n"
       "  no files\n"
       "\n"
       "0 files: 0 ok\n"
       "disk 0: every record gives a sector count of 0, which quillonfile takes for the end of "
       "each track: it reads nothing of this disk\n"},
      {"a header of zeros, read 64 times", Bytes(688, 0),
       "\n"
       "disk 0 -> 000  []  media 0x00, size 0\n"
       "  no sector records: not a D88 disk image?\n"
       "  not read: tracks 1-79, every sector: the track's offset is 0 (written as zeros)\n"
       "  directory from zeros; FAT from zeros\n"
       "  no files\n"
       "\n"
       "disks 1-63 -> 001-063: disk 0 again, the same report (a size field of 0 lists it again)\n"
       "\n"
       "0 files: 0 ok\n"
       "disk 0: no sector records: not a D88 disk image?\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string path = image(row.bytes);
    const RunResult result = check({path});
    const std::string head = path + ": D88 image, " +
                             (row.bytes.size() == 688 ? "64 disks, " : "1 disk, ") +
                             std::to_string(row.bytes.size()) + " bytes\n";
    EXPECT_PRED_FORMAT2(sameBytes, result.out, testsupport::textStream(head + row.body));
    EXPECT_EQ(result.status, 1);
  }
}

TEST_F(CheckRun, NoLineIsLongerThan200Bytes) {
  // Chains of every other cluster, which name 190 clusters in 190 runs, and
  // entries that share them all.
  VolumeBuilder v;
  // The entry and the links are set by hand because a chain with gaps is wanted: 11, 13, 15 and so
  // on to 399, which is (399 - 11) / 2 + 1 = 195 clusters with no two next to each other. No part
  // of the list can be shortened to a range such as 9-14.
  v.addEntry("ODD", "", 11);
  for (int c = 11; c < 399; c += 2) v.setLink(c, static_cast<std::uint16_t>(c + 2));
  v.setLink(399, 0xFFFF);
  // Forty more entries start at the same cluster, so the whole chain is shared by 41 files. Both
  // the cluster lists and the lists of sharing files become long enough to need wrapping.
  for (int e = 0; e < 40; ++e) v.addEntry("E" + std::to_string(e), "", 11);
  Disk disk = v.toDisk("LONG");
  // Dropping every second track from 3 to 79 breaks up the list of unread sectors as well, since
  // the absent tracks never adjoin, and it adds findings for the chain's clusters on those tracks.
  for (int t = 3; t < 80; t += 2) disk.tracks.erase(t);
  const RunResult result = check({image(imagebuilder::buildImage({disk}))});
  EXPECT_EQ(result.status, 1);
  std::size_t lines = 0;
  std::size_t start = 0;
  // Walks the output line by line, moving start past each newline before looking for the next one.
  // The final newline ends the last line, and the search then returns npos and stops the loop.
  for (std::size_t end = result.out.find('\n'); end != std::string::npos;
       start = end + 1, end = result.out.find('\n', start)) {
    std::string line = result.out.substr(start, end - start);
    // A carriage return left by a text stream belongs to the line ending, so it is taken off
    // before the length is measured against 200.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    EXPECT_LE(line.size(), 200u) << line;
    // A wrapped line goes on under the clusters column.
    if (line.rfind("   ", 0) == 0 && line.find_first_not_of(' ') > 52) {
      // A finding's first line starts at offset 52. A line whose first character lies further
      // right is a continuation, and that must be indented by exactly two more, whatever list it
      // carries on.
      EXPECT_EQ(line.find_first_not_of(' '), 54u) << line;
    }
    ++lines;
  }
  // Guards the checks above: a short report would satisfy the length limit without having wrapped
  // a single line.
  EXPECT_GT(lines, 200u) << "the long lists are broken into lines";
}

// The child's output is captured in a file, so a limit on file size makes writing the report fail
// partway. The checker is expected to survive that and exit with 2 and a message; a child killed
// by the signal for an exceeded limit would show 128 plus the signal number instead.
TEST_F(CheckRun, AFullStandardOutputIsAWriteError) {
  if (!testsupport::fileSizeLimitSupported()) GTEST_SKIP() << "no file-size limit on this host";
  VolumeBuilder v;
  v.addFile("A", "", patternBytes(10, 1));
  Disk holes = v.toDisk("HOLES");
  for (int t = 2; t < 80; ++t) holes.tracks.erase(t);
  const std::string small = image(twoDisks());
  // This image gets its own name in the other directory because image() would use the path of the
  // small one, and both must exist throughout the loop. Its two disks each lack tracks 2 to 79, so
  // the JSON form has 2 * 78 * 5 = 780 unread sectors to list and is far longer than the report
  // for the small image.
  const std::string large =
      testsupport::writeImage(work(), "large.d88", imagebuilder::buildImage({holes, holes}));
  testsupport::RunOptions limited;
  // The limit holds for the file that captures standard error too. It must be smaller than the
  // shortest report, so that writing fails, and larger than the error message, which is 66 bytes
  // with the Linux wording File too large.
  limited.fileSizeLimit = 100;
  for (const bool asJson : {false, true}) {
    for (const std::string& path : {small, large}) {
      SCOPED_TRACE(path + (asJson ? " --json" : ""));
      std::vector<std::string> args = {path};
      if (asJson) args.insert(args.begin(), "--json");
      const RunResult result =
          testsupport::runProgram(QUILLONFILE_CHECK_EXE, args, work(), limited);
      EXPECT_EQ(result.status, 2);
      // The reason must be the error number of the failed write, EFBIG, put into words by strerror
      // so that the comparison follows the host's wording.
      EXPECT_EQ(result.err, "quillonfile-check: cannot write 'standard output': " +
                                std::string(std::strerror(EFBIG)) + "\n");
    }
  }
}

struct LostReportCase {
  const char* label;
  testsupport::RunOptions::LostOutput output;
  int error;  // what the message names
};

// A report that a standard output cannot take ends with a message and
// status 2, whatever stands in the way: a full device, or a pipe whose
// reader has gone, which would end the checker by SIGPIPE without a word.
TEST_F(CheckRun, AReportStandardOutputCannotTakeIsTold) {
  if (!testsupport::processOptionsSupported()) GTEST_SKIP() << "no such standard output here";
  using Lost = testsupport::RunOptions::LostOutput;
  const std::vector<LostReportCase> cases = {
      {"to /dev/full", Lost::kFullDevice, ENOSPC},
      {"to a pipe whose reader has gone", Lost::kReaderGoneSignalled, EPIPE},
  };
  const std::string path = image(twoDisks());
  for (const LostReportCase& row : cases) {
    for (const bool asJson : {false, true}) {
      SCOPED_TRACE(std::string(row.label) + (asJson ? " --json" : ""));
      std::vector<std::string> args = {path};
      if (asJson) args.insert(args.begin(), "--json");
      testsupport::RunOptions options;
      options.lostOutput = row.output;
      const RunResult result =
          testsupport::runProgram(QUILLONFILE_CHECK_EXE, args, work(), options);
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.err, "quillonfile-check: cannot write 'standard output': " +
                                std::string(std::strerror(row.error)) + "\n");
    }
  }
}

TEST_F(CheckRun, TheJsonTellsWhyAndWhatEachDiskIs) {
  const RunResult result = check({"--json", image(cutAfterTrack1())});
  EXPECT_EQ(result.status, 1);
  const json report = json::parse(result.out);
  EXPECT_FALSE(report["ok"].get<bool>());
  EXPECT_EQ(report["trailing_bytes"], 0);
  const json& disk = report["disks"][0];
  EXPECT_EQ(disk["offset"], 0);
  EXPECT_EQ(disk["format"], "volume");
  EXPECT_EQ(disk["findings"], (json::array({{{"kind", "past-end"}, {"bytes", 1000}}})));
  EXPECT_EQ(
      disk["missing_sectors"][0],
      (json{{"track", 1}, {"r", 5}, {"written", "zeros"}, {"present", 24}, {"why", "cut-off"}}));
  EXPECT_EQ(disk["missing_sectors"][1]["why"], "absent-track");
  EXPECT_EQ(disk["missing_sectors"].size(), 1u + 78u * 5u);
  const json& file = disk["files"][0];
  EXPECT_EQ(file["status"], "damaged");
  EXPECT_EQ(file["findings"], (json::array({{{"kind", "missing"},
                                             {"cluster", 9},
                                             {"track", 1},
                                             {"r", 5},
                                             {"written", "zeros"},
                                             {"present", 24},
                                             {"why", "cut-off"}}})));

  const json otherHead = json::parse(
      check({"--json", image(imagebuilder::buildImage({testsupport::everyHeadTheOtherSide()}))})
          .out);
  EXPECT_EQ(otherHead["disks"][0]["format"], "other");
  EXPECT_EQ(otherHead["disks"][0]["findings"],
            (json::array({{{"kind", "format"}, {"format", "other"}, {"size_code", 3}}})));

  const RunResult zeros = check({"--json", image(Bytes(688, 0))});
  const json empty = json::parse(zeros.out);
  EXPECT_EQ(empty["disk_count"], 64);
  EXPECT_EQ(empty["disks_past_limit"], 0);
  EXPECT_EQ(empty["trailing_bytes"], 0);
  EXPECT_EQ(empty["disks"][63]["findings"],
            (json::array({{{"kind", "format"}, {"format", "empty"}}})));
}

// With -d there is no directory per disk, so directory is null and the README.TXT of disk 1
// overwrites that of disk 0. A replaced file counts as a finding, so the status is 1 although both
// disks are undamaged and the same image gives 0 without -d.
TEST_F(CheckRun, MinusDDescribesTheRunIntoOneDirectory) {
  const RunResult result = check({"--json", "-d", image(twoDisks())});
  EXPECT_EQ(result.status, 1);
  const json report = json::parse(result.out);
  EXPECT_FALSE(report["ok"].get<bool>());
  EXPECT_TRUE(report["disks"][0]["directory"].is_null());
  const json& replaced = report["disks"][0]["files"][0];
  EXPECT_EQ(replaced["status"], "replaced");
  EXPECT_EQ(replaced["findings"][0],
            (json{{"kind", "replaced"}, {"by", {{"disk", 1}, {"entry", 0}}}}));
  EXPECT_EQ(report["disks"][0]["files"][1]["name"], kGameDat);
  // name is UTF-8 for display, while name_hex holds the Shift_JIS bytes from the directory with
  // the dot added: six bytes of name, 2e, then 44 41 54. The comparison with the extractor uses
  // the hex form because display can replace characters.
  EXPECT_EQ(report["disks"][0]["files"][1]["name_hex"], "8351815b83802e444154");
  EXPECT_EQ(report["summary"], (json{{"files", 3},
                                     {"ok", 2},
                                     {"suspect", 0},
                                     {"damaged", 0},
                                     {"replaced", 1},
                                     {"skipped", 0},
                                     {"broken", 0},
                                     {"not-reached", 0}}));
}

// A volume of files A and B whose directory sector R2 the dump recorded
// with a deleted mark.
Bytes directoryDeletedMark() {
  // Directory entries are 16 bytes, so one sector of 1024 holds 64 of them and both files have
  // their entry in R2. The mark therefore makes both suspect, although the sectors with their data
  // are unmarked.
  VolumeBuilder v;
  v.addFile("A", "", patternBytes(100, 1));
  v.addFile("B", "", patternBytes(100, 2));
  Disk disk = v.toDisk("DIR");
  testsupport::recordSector(disk, 1, 2, 0x10, 0x10);
  return imagebuilder::buildImage({disk});
}

// A volume whose directory sector R2 holds 1023 bytes.
Bytes directoryR2Of1023Bytes() {
  VolumeBuilder v;
  v.addFile("A", "", patternBytes(100, 1));
  Disk disk = v.toDisk("R2");
  // Index 1 in track 1 is sector R2. One byte short of 1024 is enough for the sector to count as
  // not read, and R3 to R5 are lost after it. The entry of file A lies in the first 1023 bytes and
  // is still found, but its data in R5 is not, so the file is reported as damaged.
  disk.tracks.at(1).at(1).data.resize(1023);
  return imagebuilder::buildImage({disk});
}

// The parts of a JSON report that tell what the dump recorded and whose
// bytes a sector holds: the image's own keys, and of each disk its
// findings, its recorded sectors and each file's status and findings.
json recordedParts(const json& report) {
  // Starts from a copy, so keys of the image level that a later version adds show up in the
  // comparison. The image path is dropped because it names a temporary directory that differs from
  // run to run.
  json parts = report;
  parts.erase("image");
  // Empties the list in the copy, then refills it from the untouched report, keeping three keys
  // per disk and two per file. Names, sizes and clusters are left out because the text half of
  // each row already covers them.
  parts["disks"] = json::array();
  for (const json& disk : report["disks"]) {
    json files = json::array();
    for (const json& file : disk["files"]) {
      files.push_back({{"status", file["status"]}, {"findings", file["findings"]}});
    }
    parts["disks"].push_back(
        {{"findings", disk["findings"]}, {"recorded", disk["recorded"]}, {"files", files}});
  }
  return parts;
}

TEST_F(CheckRun, WhatTheDumpRecordedAndWhoseBytesASectorHolds) {
  struct Row {
    const char* label;
    Bytes bytes;
    std::string text;  // after the image's path
    const char* json;
  };
  const std::vector<Row> rows =
      {
          {"a deleted mark on a directory sector", directoryDeletedMark(),
           ": D88 image, 1 disk, 416688 bytes\n"
           "\n"
           "disk 0 -> 000  [DIR]  media 0x00, size 416688\n"
           "  directory sector track 1 R2: the dump recorded a deleted data mark\n"
           "  recorded by the dump: track 1 R2 a deleted data mark\n"
           "  directory from this disk; FAT from this disk\n"
           "  entry  name          first  bytes    status       clusters and findings\n"
           "      0  A                 9     1024  suspect      9\n"
           "                                                    its directory entry's sector, "
           "track 1 "
           "R2: the dump recorded a deleted data mark\n"
           "      1  B                10     1024  suspect      10\n"
           "                                                    its directory entry's sector, "
           "track 1 "
           "R2: the dump recorded a deleted data mark\n"
           "\n"
           "2 files: 0 ok, 2 suspect\n"
           "disk 0: directory sector track 1 R2: the dump recorded a deleted data mark\n",
           R"json({"container":"d88","image_size":416688,"disk_count":1,"disks_past_limit":0,"disks_past_limit_at_least":false,"trailing_bytes":0,"trailing_bytes_read":0,"ok":false,"findings":[],"summary":{"files":2,"ok":0,"suspect":2,"damaged":0,"replaced":0,"skipped":0,"broken":0,"not-reached":0},"disks":[{"findings":[{"kind":"deleted-mark","role":"directory","track":1,"r":2}],"recorded":[{"track":1,"r":2,"status":16,"deleted":true,"meaning":null}],"files":[{"status":"suspect","findings":[{"kind":"deleted-mark","role":"directory","track":1,"r":2}]},{"status":"suspect","findings":[{"kind":"deleted-mark","role":"directory","track":1,"r":2}]}]}]})json"},
          {"a size field 100 bytes short of the last sector", testsupport::sizeFieldShort(),
           ": D88 image, 1 disk, 416688 bytes\n"
           "  100 bytes after the last disk, all of them read by the run as sectors\n"
           "\n"
           "disk 0 -> 000  [SHORT]  media 0x00, size 416588\n"
           "  directory from this disk; FAT from this disk\n"
           "  entry  name          first  bytes    status       clusters and findings\n"
           "      0  FIRST             9   398336  ok           9-397\n"
           "      1  LAST.BIN        398     2048  suspect      398-399\n"
           "                                                    cluster 399 (track 79 R5): its "
           "bytes "
           "lie after the last disk, not in this disk\n"
           "\n"
           "2 files: 1 ok, 1 suspect\n"
           "image: 100 bytes after the last disk, all of them read by the run as sectors\n",
           R"json({"container":"d88","image_size":416688,"disk_count":1,"disks_past_limit":0,"disks_past_limit_at_least":false,"trailing_bytes":100,"trailing_bytes_read":100,"ok":false,"findings":[],"summary":{"files":2,"ok":1,"suspect":1,"damaged":0,"replaced":0,"skipped":0,"broken":0,"not-reached":0},"disks":[{"findings":[],"recorded":[],"files":[{"status":"ok","findings":[]},{"status":"suspect","findings":[{"kind":"outside-disk","cluster":399,"track":79,"r":5,"in":"after-last-disk"}]}]}]})json"},
          {"a directory and FAT found in the next disk", testsupport::scanIntoNextDisk(1),
           ": D88 image, 2 disks, 833376 bytes\n"
           "\n"
           "disk 0 -> 000  [ZERO]  media 0x00, size 416688\n"
           "  FAT sector track 1 R1: its bytes lie in disk 1, not in this disk\n"
           "  directory sector track 1 R2: its bytes lie in disk 1, not in this disk\n"
           "  directory sector track 1 R3: its bytes lie in disk 1, not in this disk\n"
           "  directory sector track 1 R4: its bytes lie in disk 1, not in this disk\n"
           "  directory from disk 1's bytes; FAT from disk 1's bytes\n"
           "  entry  name          first  bytes    status       clusters and findings\n"
           "      0  THEIRS            9     6144  damaged      9-14\n"
           "                                                    its directory entry's sector, "
           "track 1 "
           "R2: its bytes lie in disk 1, not in this disk\n"
           "                                                    the FAT sector its chain follows, "
           "track 1 R1: its bytes lie in disk 1, not in this disk\n"
           "                                                    cluster 9 (track 1 R5): its bytes "
           "lie "
           "in disk 1, not in this disk\n"
           "\n"
           "disk 1 -> 001  [NEXT DISK ONE.�?]  media 0x00, size 416688\n"
           "  directory from this disk; FAT from this disk\n"
           "  entry  name          first  bytes    status       clusters and findings\n"
           "      0  THEIRS            9     6144  ok           9-14\n"
           "\n"
           "2 files: 1 ok, 1 damaged\n"
           "disk 0: FAT sector track 1 R1: its bytes lie in disk 1, not in this disk\n"
           "disk 0: directory sector track 1 R2: its bytes lie in disk 1, not in this disk\n"
           "disk 0: directory sector track 1 R3: its bytes lie in disk 1, not in this disk\n"
           "disk 0: directory sector track 1 R4: its bytes lie in disk 1, not in this disk\n",
           R"json({"container":"d88","image_size":833376,"disk_count":2,"disks_past_limit":0,"disks_past_limit_at_least":false,"trailing_bytes":0,"trailing_bytes_read":0,"ok":false,"findings":[],"summary":{"files":2,"ok":1,"suspect":0,"damaged":1,"replaced":0,"skipped":0,"broken":0,"not-reached":0},"disks":[{"findings":[{"kind":"outside-disk","role":"fat","track":1,"r":1,"in":"disk 1"},{"kind":"outside-disk","role":"directory","track":1,"r":2,"in":"disk 1"},{"kind":"outside-disk","role":"directory","track":1,"r":3,"in":"disk 1"},{"kind":"outside-disk","role":"directory","track":1,"r":4,"in":"disk 1"}],"recorded":[],"files":[{"status":"damaged","findings":[{"kind":"outside-disk","role":"directory","track":1,"r":2,"in":"disk 1"},{"kind":"outside-disk","role":"fat","track":1,"r":1,"in":"disk 1"},{"kind":"outside-disk","cluster":9,"track":1,"r":5,"in":"disk 1"}]}]},{"findings":[],"recorded":[],"files":[{"status":"ok","findings":[]}]}]})json"},
          {"a deleted mark and each recorded status in a file's sector",
           testsupport::recordedTroubleImage(),
           ": D88 image, 1 disk, 416688 bytes\n"
           "\n"
           "disk 0 -> 000  [RECORDED]  media 0x00, size 416688\n"
           "  recorded by the dump: track 0 R2 a deleted data mark, track 1 R5 a deleted data "
           "mark, track 2 R1 a deleted data mark, track 2 R2 a CRC error in the ID field (status "
           "0xA0),\n"
           "    track 2 R3 a CRC error in the data field (status 0xB0), track 2 R4 no data (status "
           "0xC0), track 2 R5 no address mark (status 0xE0), track 3 R1 no data mark (status "
           "0xF0),\n"
           "    track 3 R2 an error (status 0x01), track 60 R1 a CRC error in the data field "
           "(status 0xB0)\n"
           "  directory from this disk; FAT from this disk\n"
           "  entry  name          first  bytes    status       clusters and findings\n"
           "      0  A                 9     1024  suspect      9\n"
           "                                                    cluster 9 (track 1 R5): the dump "
           "recorded a deleted data mark\n"
           "      1  B                10     1024  suspect      10\n"
           "                                                    cluster 10 (track 2 R1): the dump "
           "recorded a deleted data mark\n"
           "      2  C                11     1024  suspect      11\n"
           "                                                    cluster 11 (track 2 R2): the dump "
           "recorded a CRC error in the ID field (status 0xA0)\n"
           "      3  D                12     1024  suspect      12\n"
           "                                                    cluster 12 (track 2 R3): the dump "
           "recorded a CRC error in the data field (status 0xB0)\n"
           "      4  E                13     1024  suspect      13\n"
           "                                                    cluster 13 (track 2 R4): the dump "
           "recorded no data (status 0xC0)\n"
           "      5  F                14     1024  suspect      14\n"
           "                                                    cluster 14 (track 2 R5): the dump "
           "recorded no address mark (status 0xE0)\n"
           "      6  G                15     1024  suspect      15\n"
           "                                                    cluster 15 (track 3 R1): the dump "
           "recorded no data mark (status 0xF0)\n"
           "      7  H                16     1024  suspect      16\n"
           "                                                    cluster 16 (track 3 R2): the dump "
           "recorded an error (status 0x01)\n"
           "      8  I                17     1024  ok           17\n"
           "\n"
           "9 files: 1 ok, 8 suspect\n",
           R"json({"container":"d88","image_size":416688,"disk_count":1,"disks_past_limit":0,"disks_past_limit_at_least":false,"trailing_bytes":0,"trailing_bytes_read":0,"ok":false,"findings":[],"summary":{"files":9,"ok":1,"suspect":8,"damaged":0,"replaced":0,"skipped":0,"broken":0,"not-reached":0},"disks":[{"findings":[],"recorded":[{"track":0,"r":2,"status":16,"deleted":true,"meaning":null},{"track":1,"r":5,"status":0,"deleted":true,"meaning":null},{"track":2,"r":1,"status":16,"deleted":true,"meaning":null},{"track":2,"r":2,"status":160,"deleted":false,"meaning":"id-crc"},{"track":2,"r":3,"status":176,"deleted":false,"meaning":"data-crc"},{"track":2,"r":4,"status":192,"deleted":false,"meaning":"no-data"},{"track":2,"r":5,"status":224,"deleted":false,"meaning":"no-address-mark"},{"track":3,"r":1,"status":240,"deleted":false,"meaning":"no-data-mark"},{"track":3,"r":2,"status":1,"deleted":false,"meaning":"other"},{"track":60,"r":1,"status":176,"deleted":false,"meaning":"data-crc"}],"files":[{"status":"suspect","findings":[{"kind":"deleted-mark","cluster":9,"track":1,"r":5}]},{"status":"suspect","findings":[{"kind":"deleted-mark","cluster":10,"track":2,"r":1}]},{"status":"suspect","findings":[{"kind":"recorded-error","cluster":11,"track":2,"r":2,"status":160,"meaning":"id-crc"}]},{"status":"suspect","findings":[{"kind":"recorded-error","cluster":12,"track":2,"r":3,"status":176,"meaning":"data-crc"}]},{"status":"suspect","findings":[{"kind":"recorded-error","cluster":13,"track":2,"r":4,"status":192,"meaning":"no-data"}]},{"status":"suspect","findings":[{"kind":"recorded-error","cluster":14,"track":2,"r":5,"status":224,"meaning":"no-address-mark"}]},{"status":"suspect","findings":[{"kind":"recorded-error","cluster":15,"track":3,"r":1,"status":240,"meaning":"no-data-mark"}]},{"status":"suspect","findings":[{"kind":"recorded-error","cluster":16,"track":3,"r":2,"status":1,"meaning":"other"}]},{"status":"ok","findings":[]}]}]})json"},
          {"a track offset equal to the disk's size scans into the next disk",
           testsupport::scanIntoNextDisk(2),
           ": D88 image, 2 disks, 833376 bytes\n"
           "\n"
           "disk 0 -> 000  [ZERO]  media 0x00, size 416688\n"
           "  directory from this disk; FAT from this disk\n"
           "  entry  name          first  bytes    status       clusters and findings\n"
           "      0  FIRST             9     1024  ok           9\n"
           "      1  MINE.BIN         10     5120  damaged      10-14\n"
           "                                                    cluster 10 (track 2 R1): its bytes "
           "lie in disk 1, not in this disk\n"
           "                                                    cluster 11 (track 2 R2): its bytes "
           "lie in disk 1, not in this disk\n"
           "                                                    cluster 12 (track 2 R3): its bytes "
           "lie in disk 1, not in this disk\n"
           "                                                    cluster 13 (track 2 R4): its bytes "
           "lie in disk 1, not in this disk\n"
           "                                                    cluster 14 (track 2 R5): its bytes "
           "lie in disk 1, not in this disk\n"
           "\n"
           "disk 1 -> 001  [NEXT DISK ONE.�?]  media 0x00, size 416688\n"
           "  directory from this disk; FAT from this disk\n"
           "  entry  name          first  bytes    status       clusters and findings\n"
           "      0  THEIRS            9     6144  ok           9-14\n"
           "\n"
           "3 files: 2 ok, 1 damaged\n",
           R"json({"container":"d88","image_size":833376,"disk_count":2,"disks_past_limit":0,"disks_past_limit_at_least":false,"trailing_bytes":0,"trailing_bytes_read":0,"ok":false,"findings":[],"summary":{"files":3,"ok":2,"suspect":0,"damaged":1,"replaced":0,"skipped":0,"broken":0,"not-reached":0},"disks":[{"findings":[],"recorded":[],"files":[{"status":"ok","findings":[]},{"status":"damaged","findings":[{"kind":"outside-disk","cluster":10,"track":2,"r":1,"in":"disk 1"},{"kind":"outside-disk","cluster":11,"track":2,"r":2,"in":"disk 1"},{"kind":"outside-disk","cluster":12,"track":2,"r":3,"in":"disk 1"},{"kind":"outside-disk","cluster":13,"track":2,"r":4,"in":"disk 1"},{"kind":"outside-disk","cluster":14,"track":2,"r":5,"in":"disk 1"}]}]},{"findings":[],"recorded":[],"files":[{"status":"ok","findings":[]}]}]})json"},
          // What a disk is comes from its own records, whatever its scan meets
          // past them; a run stops at a short record, cut or not.
          {"a disk of no record of its own, its scan into the next disk",
           testsupport::emptyDiskScanIntoNextDisk(),
           ": D88 image, 2 disks, 417376 bytes\n"
           "\n"
           "disk 0 -> 000  [EMPTY]  media 0x00, size 688\n"
           "  no sector records: not a D88 disk image?\n"
           "  FAT sector track 1 R1: its bytes lie in disk 1, not in this disk\n"
           "  directory sector track 1 R2: its bytes lie in disk 1, not in this disk\n"
           "  directory sector track 1 R3: its bytes lie in disk 1, not in this disk\n"
           "  directory sector track 1 R4: its bytes lie in disk 1, not in this disk\n"
           "  not read: tracks 2-79, every sector: the track's offset is 0 (written as zeros)\n"
           "  directory from disk 1's bytes; FAT from disk 1's bytes\n"
           "  entry  name          first  bytes    status       clusters and findings\n"
           "      0  THEIRS            9     6144  damaged      9-14\n"
           "                                                    clusters 10-14 (track 2, every "
           "sector) not read: the track's offset is 0 (written as zeros)\n"
           "                                                    its directory entry's sector, "
           "track 1 R2: its bytes lie in disk 1, not in this disk\n"
           "                                                    the FAT sector its chain follows, "
           "track 1 R1: its bytes lie in disk 1, not in this disk\n"
           "                                                    cluster 9 (track 1 R5): its bytes "
           "lie in disk 1, not in this disk\n"
           "\n"
           "disk 1 -> 001  [NEXT DISK ONE.�?]  media 0x00, size 416688\n"
           "  directory from this disk; FAT from this disk\n"
           "  entry  name          first  bytes    status       clusters and findings\n"
           "      0  THEIRS            9     6144  ok           9-14\n"
           "\n"
           "2 files: 1 ok, 1 damaged\n"
           "disk 0: no sector records: not a D88 disk image?\n"
           "disk 0: FAT sector track 1 R1: its bytes lie in disk 1, not in this disk\n"
           "disk 0: directory sector track 1 R2: its bytes lie in disk 1, not in this disk\n"
           "disk 0: directory sector track 1 R3: its bytes lie in disk 1, not in this disk\n"
           "disk 0: directory sector track 1 R4: its bytes lie in disk 1, not in this disk\n",
           R"json({"container":"d88","image_size":417376,"disk_count":2,"disks_past_limit":0,"disks_past_limit_at_least":false,"trailing_bytes":0,"trailing_bytes_read":0,"ok":false,"findings":[],"summary":{"files":2,"ok":1,"suspect":0,"damaged":1,"replaced":0,"skipped":0,"broken":0,"not-reached":0},"disks":[{"findings":[{"kind":"format","format":"empty"},{"kind":"outside-disk","role":"fat","track":1,"r":1,"in":"disk 1"},{"kind":"outside-disk","role":"directory","track":1,"r":2,"in":"disk 1"},{"kind":"outside-disk","role":"directory","track":1,"r":3,"in":"disk 1"},{"kind":"outside-disk","role":"directory","track":1,"r":4,"in":"disk 1"}],"recorded":[],"files":[{"status":"damaged","findings":[{"kind":"missing","cluster":10,"track":2,"r":1,"written":"zeros","present":0,"why":"absent-track"},{"kind":"missing","cluster":11,"track":2,"r":2,"written":"zeros","present":0,"why":"absent-track"},{"kind":"missing","cluster":12,"track":2,"r":3,"written":"zeros","present":0,"why":"absent-track"},{"kind":"missing","cluster":13,"track":2,"r":4,"written":"zeros","present":0,"why":"absent-track"},{"kind":"missing","cluster":14,"track":2,"r":5,"written":"zeros","present":0,"why":"absent-track"},{"kind":"outside-disk","role":"directory","track":1,"r":2,"in":"disk 1"},{"kind":"outside-disk","role":"fat","track":1,"r":1,"in":"disk 1"},{"kind":"outside-disk","cluster":9,"track":1,"r":5,"in":"disk 1"}]}]},{"findings":[],"recorded":[],"files":[{"status":"ok","findings":[]}]}]})json"},
          {"a disk whose own counts are all 0, its scan into the next disk",
           testsupport::countsZeroScanIntoNextDisk(),
           ": D88 image, 2 disks, 833376 bytes\n"
           "\n"
           "disk 0 -> 000  [COUNT 0]  media 0x00, size 416688\n"
           "  every record gives a sector count of 0, which quillonfile takes for the end of each "
           "track: it reads nothing of this disk\n"
           "  not read: tracks 1,3-79, every sector: a sector count of 0 ends the scan (written as "
           "zeros)\n"
           "  quillonfile-mend -o MENDED.d88 IMAGE writes an image with true counts, which "
           "quillonfile reads in full\n"
           "  directory from zeros; FAT from zeros\n"
           "  no files\n"
           "\n"
           "disk 1 -> 001  [NEXT DISK ONE.�?]  media 0x00, size 416688\n"
           "  directory from this disk; FAT from this disk\n"
           "  entry  name          first  bytes    status       clusters and findings\n"
           "      0  THEIRS            9     6144  ok           9-14\n"
           "\n"
           "1 file: 1 ok\n"
           "disk 0: every record gives a sector count of 0, which quillonfile takes for the end of "
           "each track: it reads nothing of this disk\n",
           R"json({"container":"d88","image_size":833376,"disk_count":2,"disks_past_limit":0,"disks_past_limit_at_least":false,"trailing_bytes":0,"trailing_bytes_read":0,"ok":false,"findings":[],"summary":{"files":1,"ok":1,"suspect":0,"damaged":0,"replaced":0,"skipped":0,"broken":0,"not-reached":0},"disks":[{"findings":[{"kind":"counts-zero"}],"recorded":[],"files":[]},{"findings":[],"recorded":[],"files":[{"status":"ok","findings":[]}]}]})json"},
          {"a record of 100 bytes cut by the image's end", testsupport::shortRecordCutByTheEnd(),
           ": D88 image, 1 disk, 413624 bytes\n"
           "\n"
           "disk 0 -> 000  [CUT]  media 0x00, size 415764\n"
           "  the image ends 2140 bytes before the end of this disk\n"
           "  not read: track 79 R3: the image ends inside the sector (40 bytes read, the rest "
           "written as zeros)\n"
           "  not read: track 79 R4-R5: after a sector that was not read (written as zeros)\n"
           "  directory from this disk; FAT from this disk\n"
           "  entry  name          first  bytes    status       clusters and findings\n"
           "      0  LAST.BIN        398     1024  damaged      398\n"
           "                                                    cluster 398 (track 79 R4) not "
           "read: after a sector that was not read (written as zeros)\n"
           "\n"
           "1 file: 0 ok, 1 damaged\n"
           "disk 0: the image ends 2140 bytes before the end of this disk\n"
           "disk 0: 3 sectors of its data tracks not read\n",
           R"json({"container":"d88","image_size":413624,"disk_count":1,"disks_past_limit":0,"disks_past_limit_at_least":false,"trailing_bytes":0,"trailing_bytes_read":0,"ok":false,"findings":[],"summary":{"files":1,"ok":0,"suspect":0,"damaged":1,"replaced":0,"skipped":0,"broken":0,"not-reached":0},"disks":[{"findings":[{"kind":"past-end","bytes":2140}],"recorded":[],"files":[{"status":"damaged","findings":[{"kind":"missing","cluster":398,"track":79,"r":4,"written":"zeros","present":0,"why":"after-missing"}]}]}]})json"},
          {"an empty file", Bytes{},
           ": D88 image, 0 disks, 0 bytes\n"
           "  no disk: the image is shorter than a disk header\n"
           "\n"
           "0 files: 0 ok\n"
           "image: no disk: the image is shorter than a disk header\n",
           R"json({"container":"d88","image_size":0,"disk_count":0,"disks_past_limit":0,"disks_past_limit_at_least":false,"trailing_bytes":0,"trailing_bytes_read":0,"ok":false,"findings":[{"kind":"no-disk"}],"summary":{"files":0,"ok":0,"suspect":0,"damaged":0,"replaced":0,"skipped":0,"broken":0,"not-reached":0},"disks":[]})json"},
          {"a directory sector R2 of 1023 bytes", directoryR2Of1023Bytes(),
           ": D88 image, 1 disk, 416687 bytes\n"
           "\n"
           "disk 0 -> 000  [R2]  media 0x00, size 416687\n"
           "  not read: track 1 R2: the sector holds fewer than 1024 bytes (1023 bytes read, the "
           "rest "
           "written as zeros)\n"
           "  not read: track 1 R3-R5: after a sector that was not read (written as zeros)\n"
           "  directory from R2 this disk's first 1023 bytes, then zeros, R3 zeros, R4 zeros; FAT "
           "from "
           "this disk\n"
           "  entry  name          first  bytes    status       clusters and findings\n"
           "      0  A                 9     1024  damaged      9\n"
           "                                                    cluster 9 (track 1 R5) not read: "
           "after "
           "a sector that was not read (written as zeros)\n"
           "\n"
           "1 file: 0 ok, 1 damaged\n"
           "disk 0: 4 sectors of its data tracks not read\n"
           "disk 0: its directory or FAT is not wholly its own\n",
           R"json({"container":"d88","image_size":416687,"disk_count":1,"disks_past_limit":0,"disks_past_limit_at_least":false,"trailing_bytes":0,"trailing_bytes_read":0,"ok":false,"findings":[],"summary":{"files":1,"ok":0,"suspect":0,"damaged":1,"replaced":0,"skipped":0,"broken":0,"not-reached":0},"disks":[{"findings":[],"recorded":[],"files":[{"status":"damaged","findings":[{"kind":"missing","cluster":9,"track":1,"r":5,"written":"zeros","present":0,"why":"after-missing"}]}]}]})json"},
      };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string path = image(row.bytes);
    const RunResult text = check({path});
    EXPECT_PRED_FORMAT2(sameBytes, text.out, testsupport::textStream(path + row.text));
    EXPECT_EQ(text.status, 1);
    const RunResult document = check({"--json", path});
    EXPECT_EQ(document.status, 1);
    EXPECT_EQ(recordedParts(json::parse(document.out)), json::parse(row.json));
  }
}

TEST_F(CheckRun, DiskHeadersPastThe64thAreCountedNeverTrailingBytes) {
  Disk bare;
  bare.name = "BARE";
  const Bytes bytes = imagebuilder::buildImage(std::vector<Disk>(1100, bare));
  const std::string path = image(bytes);
  const RunResult text = check({path});
  EXPECT_EQ(text.status, 1);
  const std::string head = path + ": D88 image, 64 disks, " + std::to_string(bytes.size()) +
                           " bytes\n"
                           "  ignored: 1036 more disks after the 64th\n"
                           "\n";
  EXPECT_PRED_FORMAT2(sameBytes, text.out.substr(0, testsupport::textStream(head).size()),
                      testsupport::textStream(head));
  const std::string causes =
      "\n0 files: 0 ok\nimage: 1036 more disks after the 64th, which the run ignores\n";
  EXPECT_NE(text.out.find(testsupport::textStream(causes)), std::string::npos);
  const json report = json::parse(check({"--json", path}).out);
  EXPECT_EQ(report["disks_past_limit"], 1036);
  EXPECT_EQ(report["disks_past_limit_at_least"], false);
  EXPECT_EQ(report["trailing_bytes"], 0);
  EXPECT_EQ(report["trailing_bytes_read"], 0);
}

// The 2^31 bytes the image's offsets address, all that a pipe's copy keeps.
constexpr long long kCopyLimit = 1LL << 31;

// An image of two disks whose second disk's size field reaches to byte
// 2^31, its bytes after its tracks left for the zeros of a pipe: fed so, it
// checks clean.
Bytes twoDisksToTheCopyLimit() {
  VolumeBuilder zero, one;
  zero.addFile("README", "TXT", patternBytes(100, 1));
  one.addFile("DATA", "BIN", patternBytes(3000, 2));
  Disk second = one.toDisk("TWO");
  const auto firstSize = static_cast<long long>(imagebuilder::buildDisk(zero.toDisk("ONE")).size());
  second.size = static_cast<std::int32_t>(kCopyLimit - firstSize);
  return imagebuilder::buildImage({zero.toDisk("ONE"), second});
}

// Through a pipe, 2^31 bytes are read whole; a byte more, and the copy is
// cut there: a finding of the image, which makes the status 1, and nothing
// else of the report changes. The runner makes the zeros as it feeds them.
TEST_F(CheckRun, APipePastTheOffsetsLimitIsCutWithAFindingOfTheImage) {
  const Bytes bytes = twoDisksToTheCopyLimit();
  struct Row {
    const char* name;
    long long size;
    int status;
    const char* findings;
  };
  const Row rows[] = {
      {"exactly 2^31 bytes", kCopyLimit, 0, "[]"},
      {"one byte more", kCopyLimit + 1, 1, R"([{"kind":"past-copy-limit","offset":2147483648}])"},
  };
  json whole;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::RunOptions options;
    options.standardInput = testsupport::asString(bytes);
    options.standardInputZeros = row.size - static_cast<long long>(bytes.size());
    const RunResult result =
        testsupport::runProgram(QUILLONFILE_CHECK_EXE, {"--json", "-"}, work(), options);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, row.status);
    json report = json::parse(result.out);
    EXPECT_EQ(report["image_size"], kCopyLimit);
    EXPECT_EQ(report["ok"], row.status == 0);
    EXPECT_EQ(report["findings"].dump(), row.findings);
    report["findings"] = json::array();
    report["ok"] = true;
    if (whole.is_null()) {
      whole = report;
    } else {
      EXPECT_EQ(report, whole) << "the cut changes nothing but the finding";
    }
  }
  EXPECT_EQ(whole["disk_count"], 2);
  EXPECT_EQ(whole["trailing_bytes"], 0);
}

// One command line and what it must give. outStart is compared with the start of standard output,
// except that an empty one demands no output; err must equal the whole of standard error.
struct CommandLineCase {
  const char* label;
  std::vector<std::string> args;
  int status;
  std::string outStart;
  std::string err;
};

// The usage lines that end each usage error (tests/command_line_test.cpp
// has every error and --help).
const char kUsageLines[] =
    "Usage: quillonfile-check [--json [--hash ALG[,ALG...]]] [-d] [--windows] image\n"
    "       quillonfile-check --sums md5|sha1|sha256 [-d] [--windows] image\n"
    "       quillonfile-check -h | --help | --version\n";

TEST_F(CheckRun, CommandLine) {
  const std::string missing = (work() / "missing.d88").string();
  const std::vector<CommandLineCase> cases = {
      {"--version", {"--version"}, 0, "quillonfile-check " QUILLONFILE_VERSION "\n", ""},
      {"no image", {}, 2, "", std::string("quillonfile-check: no image given\n") + kUsageLines},
      {"an unknown option",
       {"-x", "a.d88"},
       2,
       "",
       std::string("quillonfile-check: unknown option '-x'\n") + kUsageLines},
      {"two images",
       {"a.d88", "b.d88"},
       2,
       "",
       std::string("quillonfile-check: one image at a time: 'b.d88' is one too many\n") +
           kUsageLines},
      {"an image that is not there",
       {missing},
       2,
       "",
       "quillonfile-check: cannot open '" + missing + "': No such file or directory\n"},
  };
  for (const CommandLineCase& row : cases) {
    SCOPED_TRACE(row.label);
    const RunResult result = check(row.args);
    EXPECT_EQ(result.status, row.status);
    const std::string outStart = testsupport::textStream(row.outStart);
    EXPECT_EQ(result.out.substr(0, outStart.size()), outStart);
    if (row.outStart.empty()) {
      EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(result.err, testsupport::textStream(row.err));
  }
  EXPECT_TRUE(testsupport::readTree(work()).empty()) << "the checker writes nothing";
}

// ---------------------------------------------------------------------------
// The checker against the extractor, on random images with random damage.

struct BuiltDisk {
  // Keeps what a disk should hold beside what is put in the image. volume and area have the broken
  // links but not the dropped or marked sectors, which are changed in disk alone; chains are the
  // clusters as first allotted, before a link is broken. checkAgainstRun compares with volume and
  // area, and the cut in the main test uses chains and disk.
  VolumeBuilder volume;
  Disk disk;
  Bytes area;  // the volume's data area as the disk holds it
  std::vector<std::vector<int>> chains;
};

// The short list makes equal names likely within a disk and between disks, so that files get
// replaced. It also has names with trouble in them: a slash, two dots, a device name, and a
// Shift_JIS name whose second byte is 0x5C, the code of a backslash.
const char* const kNames[] = {"A", "B", "SAME", "DATA", "A/B", "..", "\x83\x5C\x83\x74", "CON"};
const char* const kExtensions[] = {"", "TXT", "BIN"};

template <typename T, std::size_t N>
const T& pick(std::mt19937& random, const T (&items)[N]) {
  // The array is taken by reference so that its length N is known to the template, which keeps the
  // index in range when a table grows.
  return items[random() % N];
}

// Some files, then some of: a link that breaks, loops or crosses into
// another file, a chain through track 0, sectors or whole tracks dropped.
BuiltDisk randomDisk(std::mt19937& random, int index, unsigned seed) {
  // The choices are drawn from one generator in sequence, so an added or removed draw changes the
  // rest of the disk and the disks after it. A failing seed then stands for a different image.
  BuiltDisk built;
  std::vector<std::vector<int>> chains;
  // First, so that no broken chain stops the run before it: a file in the
  // disk's last sector, which a short size field leaves out.
  if (random() % 2 == 0) {
    built.volume.addEntry("END", "BIN", 399);
    built.volume.setLink(399, 0xFFFF);
    // Pattern seeds differ for each content on a disk: files use offsets 0 to 5, the first nine
    // clusters 40 to 48, and this file 50. The caller passes a different seed for each disk, and
    // the factor 64 keeps their ranges apart. Bytes taken from the wrong cluster or disk are
    // therefore built from another seed.
    built.volume.setCluster(399, patternBytes(1024, seed * 64 + 50));
    chains.push_back({399});
  }
  const int files = 1 + static_cast<int>(random() % 6);
  for (int f = 0; f < files; ++f) {
    // From 1 to 6000 bytes, so 1 to 6 clusters per file. Six files take at most 36 clusters, 9 to
    // 44, which lie on tracks 1 to 8; the damage further down picks its tracks from the same eight
    // so that it is likely to hit a file.
    const std::size_t size = 1 + random() % 6000;
    chains.push_back(
        built.volume.addFile(pick(random, kNames), pick(random, kExtensions),
                             patternBytes(size, seed * 64 + static_cast<unsigned>(f))));
  }
  // Clusters 0 to 8 come before the first file. They are given contents of their own because one
  // kind of broken link below leads a chain into them.
  for (int c = 0; c < 9; ++c) {
    built.volume.setCluster(c, patternBytes(1024, seed * 64 + 40 + static_cast<unsigned>(c)));
  }
  const std::vector<int>& victim = chains[random() % chains.size()];
  // The link of one cluster in one chain is changed. Two of the six outcomes fall to the default
  // and leave the links intact, so sound chains are tested with the other kinds of damage too.
  const int at = victim[random() % victim.size()];
  switch (random() % 6) {
    case 0:
      // Gives 400 to 65423: past the last cluster, 399, and still below 0xFFFF, the value used to
      // end a chain in this file. The sum fits 16 bits, so it cannot wrap round to a valid
      // cluster.
      built.volume.setLink(at, 400 + static_cast<std::uint16_t>(random() % 0xFE00));
      break;
    case 1:
      // Leads back to the first cluster of the chain, which makes a loop; when the chosen cluster
      // is itself the first, it links to itself.
      built.volume.setLink(at, static_cast<std::uint16_t>(victim.front()));
      break;
    case 2:
      // Joins the end of the disk's first chain. If the chosen chain is that first one, the link
      // skips ahead to its last cluster, or makes that cluster follow itself.
      built.volume.setLink(at, static_cast<std::uint16_t>(chains.front().back()));
      break;
    case 3:
      // Targets 0 to 4 are on track 0, target 5 is the sector of the FAT and 6 to 8 are those of
      // the directory, so the chain runs into clusters that belong to no file.
      built.volume.setLink(at, static_cast<std::uint16_t>(random() % 9));
      break;
    default:
      break;
  }
  built.disk = built.volume.toDisk("RANDOM " + std::to_string(index));
  // Taken after the links are set, so the area holds the volume's final directory and FAT, and
  // before sectors are dropped, since those losses concern the disk alone.
  built.area = built.volume.dataArea();
  built.chains = chains;
  const int drops = static_cast<int>(random() % 4);
  for (int d = 0; d < drops; ++d) {
    const int track = 1 + static_cast<int>(random() % 8);
    // Indexing the map creates an empty track when an earlier turn erased this one, which is why
    // emptiness is tested before a sector is chosen; the remainder by a size of 0 would be
    // undefined. Once the track is erased, this reference is dead and must not be used again.
    imagebuilder::Track& sectors = built.disk.tracks[track];
    if (random() % 4 == 0) {
      built.disk.tracks.erase(track);
    } else if (!sectors.empty()) {
      sectors.erase(sectors.begin() + static_cast<std::ptrdiff_t>(random() % sectors.size()));
    }
  }
  // No track 1: the directory and the FAT are an earlier disk's, or zeros.
  if (random() % 5 == 0) built.disk.tracks.erase(1);
  // A record whose sector count is 0, the first of its track or another.
  if (random() % 4 == 0) {
    // The chosen track may be one that was dropped, in which case indexing puts it back without
    // sectors and nothing is changed.
    imagebuilder::Track& sectors = built.disk.tracks[1 + static_cast<int>(random() % 8)];
    if (!sectors.empty())
      sectors[random() % 2 == 0 ? 0 : random() % sectors.size()].sectorCount = 0;
  }
  // What the dump recorded: a deleted mark, or a status a drive returns.
  const std::uint8_t statuses[] = {0x10, 0xA0, 0xB0, 0xC0, 0xE0, 0xF0, 0x01};
  // Zero to two sectors are marked, and the same one may be chosen twice. Marks go on sectors that
  // are still present, so they come after the drops.
  const int marks = static_cast<int>(random() % 3);
  for (int m = 0; m < marks; ++m) {
    imagebuilder::Track& sectors = built.disk.tracks[1 + static_cast<int>(random() % 8)];
    if (sectors.empty()) continue;
    imagebuilder::Sector& sector = sectors[random() % sectors.size()];
    if (random() % 2 == 0) {
      sector.deletedMark = 0x10;
    } else {
      sector.status = pick(random, statuses);
    }
  }
  return built;
}

// A size field shorter or longer than the disk's bytes; shorter by less
// than a header, which the bytes after it would otherwise be.
void resizeField(std::mt19937& random, Disk& disk) {
  // The true size is found by building the disk, so this has to run after tracks and sectors have
  // been dropped.
  const auto size = static_cast<std::int32_t>(imagebuilder::buildDisk(disk).size());
  if (random() % 2 == 0) {
    // Takes off 1 to 687 bytes, at least one less than the 688 of a header. For a full disk and a
    // draw of 99 the field becomes 416688 - 100 = 416588, and the last 100 bytes of its last
    // sector then lie after the disk.
    disk.size = size - static_cast<std::int32_t>(1 + random() % 687);
  } else {
    disk.size = size + static_cast<std::int32_t>(1 + random() % 3000);
  }
}

// A track entry equal to the disk's size, which the run lets through: the
// scan starts at the next disk's header.
void trackAtDiskEnd(std::mt19937& random, Disk& disk) {
  const auto size = static_cast<std::int32_t>(imagebuilder::buildDisk(disk).size());
  // The lookup refuses an entry greater than the size field but accepts an equal one, so this
  // value is the largest that gets through. It follows a size field that was set by hand when
  // there is one, and otherwise the built size.
  disk.trackOffsets[1 + static_cast<int>(random() % 8)] = disk.size.value_or(size);
}

// A disk that a scan from the one before runs into: its name reads as a
// record of 672 data bytes, and the counts of its tracks 0 and 1 do not
// stop the scan before its own tracks.
void leadScanIn(Disk& disk) {
  // The name fills bytes 0 to 15 of the header, just where a scan expects a record. Its last two
  // bytes, 0xA0 and 0x02, are read low byte first as the data length 0x02A0 = 672, and 16 + 672 =
  // 688 takes the scan past the whole header to the first record. The name must keep 14 characters
  // before them.
  disk.name = std::string("NEXT DISK ONE.") + '\xA0' + '\x02';
  for (int t : {0, 1}) {
    const auto track = disk.tracks.find(t);
    if (track == disk.tracks.end()) continue;
    // A scan ends when its record index equals the count minus 1, and the header has already used
    // index 0. With a count of 5 it would stop at index 4, the fourth record of track 0; with 200
    // it passes through both tracks. A count of 0 set by randomDisk on these tracks is overwritten
    // too.
    for (imagebuilder::Sector& sector : track->second) sector.sectorCount = 200;
  }
}

std::uint32_t le(const Bytes& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  // Reads from the highest byte down, so the bytes A0 02 give 0x02 << 8 | 0xA0 = 672. There is no
  // bounds check here: the caller has to know that size bytes exist from at on.
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

// Where the run's lookup finds sector R `r` of data track `track` of the
// disk at `start`, read here from the image's bytes as the run reads
// them: the offset of its record, or -1.
long long runsRecordOf(const Bytes& image, std::size_t start, int track, int r) {
  // Size field and track entries are read as signed numbers. A negative entry is let through as
  // long as the position does not fall before the image, so a lookup can land in an earlier disk;
  // the result is then smaller than start.
  const auto size = static_cast<std::int32_t>(le(image, start + 28, 4));
  const auto entry = static_cast<std::int32_t>(le(image, start + 32 + 4 * track, 4));
  // An entry of 0 means that the track is absent. The test uses greater-than, so an entry equal to
  // the size passes and the scan begins at the first byte after the disk, the case that
  // trackAtDiskEnd builds.
  if (entry == 0 || entry > size || static_cast<long long>(start) + entry < 0) return -1;
  long long at = static_cast<long long>(start) + entry;
  for (int index = 0; index < 256; ++index) {
    // The whole 16-byte record header must lie in the image before its fields are read. The data
    // after it is not checked here, so a record found may have its data cut off.
    if (at + 16 > static_cast<long long>(image.size())) return -1;
    const auto record = static_cast<std::size_t>(at);
    const int count = static_cast<int>(le(image, record + 4, 2));
    // Comes before the address is compared, so a record with a count of 0 is not found even if it
    // is the one looked for.
    if (count == 0) return -1;
    // The record's first bytes are cylinder, head, sector and size code. Track 7 is cylinder 3,
    // head 1, and size code 3 stands for 128 << 3 = 1024 bytes.
    if (image[record] == track / 2 && image[record + 1] == track % 2 && image[record + 2] == r &&
        image[record + 3] == 3) {
      return at;
    }
    at += 16 + le(image, record + 14, 2);
    // The count is that of the record just passed, not of the first one, so records with differing
    // counts can end the scan early or let it run on. The test follows the comparison so that the
    // last record of a track can still be found.
    if (index == count - 1) return -1;
  }
  return -1;
}

// Every cluster of an ok file is a sector of its own disk, recorded by the
// dump as read cleanly: its record and data lie inside the disk's bytes.
void expectOkFilesInsideTheirDisks(const json& report, const Bytes& image) {
  for (const json& disk : report["disks"]) {
    const auto start = disk["offset"].get<std::size_t>();
    // Takes the size the report gives, which is the header's field and not the number of bytes
    // built. With a shortened field the disk's last sector lies partly outside, and a file that
    // uses it must then not be ok.
    const long long end = static_cast<long long>(start) + disk["size"].get<long long>();
    for (const json& file : disk["files"]) {
      if (file["status"] != "ok") continue;
      for (const json& c : file["clusters"]) {
        const int cluster = c;
        // Clusters 0 to 4 are on track 0, outside the data tracks 1 to 79 that this lookup is for.
        if (cluster < 5) continue;
        SCOPED_TRACE("disk " + std::to_string(disk["index"].get<int>()) + " cluster " +
                     std::to_string(cluster));
        const long long record = runsRecordOf(image, start, cluster / 5, cluster % 5 + 1);
        // Has to stop the function on failure, because the value -1 would become a huge index two
        // lines further on. Comparing with start also turns down a record found in an earlier
        // disk.
        ASSERT_GE(record, static_cast<long long>(start)) << "an ok file's sector is found";
        // end is the position after the disk's last byte, so a record that finishes exactly there
        // is still inside.
        EXPECT_LE(record + 16 + 1024, end) << "its record and data lie inside its disk";
        EXPECT_EQ(image[static_cast<std::size_t>(record) + 7], 0) << "no deleted mark";
        EXPECT_EQ(image[static_cast<std::size_t>(record) + 8], 0) << "read without error";
      }
    }
  }
}

// Where the data of cluster `cluster`'s sector lies in the image, the disk
// starting at `start`; 0 when the disk lacks it.
std::size_t sectorDataAt(const Bytes& image, std::size_t start, const Disk& disk, int cluster) {
  const int track = cluster / 5;
  const auto found = disk.tracks.find(track);
  if (found == disk.tracks.end()) return 0;
  // The table of track offsets begins 32 bytes into the header with 4 bytes per track, so the
  // entry for track 8 is at start + 64.
  const std::size_t entry = start + 32 + 4 * static_cast<std::size_t>(track);
  // Three bytes are enough, since a built disk of at most 416688 bytes stays far below 2 to the
  // power of 24. The image must not have been cut yet, and the disk must be one whose offsets
  // trackAtDiskEnd has left alone; the caller passes the last disk, which fits both.
  std::size_t at = start + (image[entry] | image[entry + 1] << 8 | image[entry + 2] << 16);
  // Walks the sectors of the built disk instead of the records in the image, so a count of 0 does
  // not end the search. The result 0 can stand for not found because a header comes before the
  // first sector's data.
  for (const imagebuilder::Sector& sector : found->second) {
    if (sector.r == cluster % 5 + 1) return at + 16;
    at += 16 + sector.data.size();
  }
  return 0;
}

std::string dirOf(const json& disk) {
  // Without a directory the files lie at the top of the output tree, so the prefix is empty;
  // otherwise it is a name such as 000 followed by a slash, as in the keys of the tree.
  return disk["directory"].is_null() ? "" : disk["directory"].get<std::string>() + "/";
}

std::string hexToBytes(const std::string& hex) {
  std::string bytes;
  // Turns two digits at a time into one byte, so 413f42 becomes A?B; a single digit left at the
  // end would be ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// The clusters whose bytes a file's findings allow to differ from the disk's.
std::set<int> namedClusters(const json& file) {
  std::set<int> named;
  for (const json& finding : file["findings"]) {
    if (finding.contains("cluster")) named.insert(finding["cluster"].get<int>());
    // Sharing a cluster with another file does not change its bytes, so a shared finding excuses
    // no difference and its list is left out.
    if (finding.contains("clusters") && finding["kind"] != "shared") {
      for (const json& c : finding["clusters"]) named.insert(c.get<int>());
    }
  }
  return named;
}

void expectFileAsReported(const json& file, const VolumeBuilder& volume, const std::string& got) {
  const std::string status = file["status"];
  const std::vector<int> clusters = file["clusters"];
  ASSERT_EQ(got.size(), clusters.size() * 1024) << "bytes";
  EXPECT_EQ(file["bytes"].get<std::size_t>(), got.size());
  const std::set<int> named = namedClusters(file);
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    const std::string held = testsupport::asString(volume.cluster(clusters[i]));
    const bool same = got.compare(i * 1024, 1024, held) == 0;
    if (status == "ok") {
      EXPECT_TRUE(same) << "cluster " << clusters[i] << " of an ok file";
    } else if (named.count(clusters[i]) == 0) {
      EXPECT_TRUE(same) << "cluster " << clusters[i] << " differs but no finding names it";
    }
  }
  // The first bytes of a part-read sector are the disk's.
  for (const json& finding : file["findings"]) {
    if (finding["kind"] != "missing") continue;
    const std::size_t present = finding["present"];
    const int cluster = finding["cluster"];
    const auto at = std::find(clusters.begin(), clusters.end(), cluster) - clusters.begin();
    EXPECT_PRED_FORMAT2(sameBytes, got.substr(static_cast<std::size_t>(at) * 1024, present),
                        testsupport::asString(volume.cluster(cluster)).substr(0, present))
        << "the first " << present << " bytes of cluster " << cluster;
  }
}

// What the disk itself holds for directory entry `entry`: the name and the
// bytes its own directory and FAT give, cluster by cluster.
struct OwnFile {
  // Built straight from the volume, independently of the checker and the extractor, so that both
  // can be held against it.
  std::string name;
  std::string bytes;
};

OwnFile ownFile(const VolumeBuilder& volume, const Bytes& area, int entry) {
  // The directory begins at cluster 6, which is track 1 R2, with 16 bytes per entry: entry 5 is at
  // 6144 + 80 = 6224.
  const std::size_t at = 6 * 1024 + static_cast<std::size_t>(entry) * 16;
  OwnFile own;
  for (std::size_t i = 0; i < 8 && area[at + i] != ' '; ++i)
    own.name += static_cast<char>(area[at + i]);
  // Name and extension are padded with spaces to 8 and 3 bytes. The dot is added just when there
  // is an extension, so A with a blank one gives A and not A followed by a dot.
  if (area[at + 8] != ' ') own.name += '.';
  for (std::size_t i = 8; i < 11 && area[at + i] != ' '; ++i)
    own.name += static_cast<char>(area[at + i]);
  // Cuts the name at a zero byte. When there is none, find returns npos and substr keeps the whole
  // name.
  own.name = own.name.substr(0, own.name.find('\0'));
  // The first cluster is in bytes 12 and 13 of the entry, low byte first.
  int cluster = area[at + 12] | area[at + 13] << 8;
  // A link of 400 or more ends the chain, be it the end mark or a broken link. The limit of 400
  // steps, the number of clusters on a disk, ends a chain that loops.
  for (int length = 0; cluster < 400 && length < 400; ++length) {
    own.bytes += testsupport::asString(volume.cluster(cluster));
    cluster = volume.link(cluster);
  }
  return own;
}

void checkAgainstRun(const json& report, const std::vector<BuiltDisk>& disks,
                     const testsupport::Tree& tree) {
  // The last written entry of each name is what the tree holds.
  std::map<std::string, std::pair<const json*, int>> lastWriter;
  for (const json& disk : report["disks"]) {
    for (const json& file : disk["files"]) {
      const std::string status = file["status"];
      const std::string path = dirOf(disk) + hexToBytes(file["name_hex"]);
      if (status == "skipped" || status == "not-reached") continue;
      lastWriter[path] = {&file, disk["index"].get<int>()};
    }
  }
  std::set<std::string> files;
  for (const auto& [path, content] : tree) {
    if (content != testsupport::kDirMark) files.insert(path);
  }
  for (const auto& [path, writer] : lastWriter) {
    SCOPED_TRACE(path);
    ASSERT_EQ(files.count(path), 1u) << "a written file is in the tree";
    const json& file = *writer.first;
    EXPECT_NE(file["status"], "replaced");
    const BuiltDisk& disk = disks.at(static_cast<std::size_t>(writer.second));
    expectFileAsReported(file, disk.volume, tree.at(path));
    if (file["status"] == "ok") {
      // An ok file is the disk's own file, through its own directory and FAT.
      const OwnFile own = ownFile(disk.volume, disk.area, file["entry"]);
      EXPECT_EQ(hexToBytes(file["name_hex"]), own.name);
      EXPECT_PRED_FORMAT2(sameBytes, tree.at(path), own.bytes)
          << "an ok file holds the disk's own file";
    }
    files.erase(path);
  }
  EXPECT_TRUE(files.empty()) << "no file in the tree that no written entry accounts for";
}

// One image of random disks with random damage, as a seed makes it, and
// whether the run of the seed writes every disk into one directory.
struct RandomImage {
  std::vector<BuiltDisk> disks;
  Bytes bytes;
  std::vector<std::string> flat;
};

RandomImage randomImage(unsigned seed) {
  std::mt19937 random(seed);
  RandomImage image;
  std::vector<BuiltDisk>& disks = image.disks;
  std::vector<Disk> layout;
  const int count = 1 + static_cast<int>(random() % 3);
  bool scanRunsIn = false;
  for (int d = 0; d < count; ++d) {
    disks.push_back(randomDisk(random, d, seed * 8 + static_cast<unsigned>(d)));
    if (scanRunsIn && random() % 2 == 0) leadScanIn(disks.back().disk);
    // Only the last disk's size field is off, so that the disks stay where
    // they were built; a scan may run from one into the next.
    if (d == count - 1 && random() % 3 == 0) resizeField(random, disks.back().disk);
    scanRunsIn = d < count - 1 && random() % 3 == 0;
    if (scanRunsIn) trackAtDiskEnd(random, disks.back().disk);
    layout.push_back(disks.back().disk);
  }
  Bytes& bytes = image.bytes;
  bytes = imagebuilder::buildImage(layout);
  // Cut short, as a download that stopped: inside the last cluster of one
  // of the last disk's files, or anywhere after the first header.
  if (seed % 3 == 0) {
    const BuiltDisk& lastDisk = disks.back();
    const std::size_t start = bytes.size() - imagebuilder::buildDisk(lastDisk.disk).size();
    const std::vector<int>& chain = lastDisk.chains[random() % lastDisk.chains.size()];
    const std::size_t at = sectorDataAt(bytes, start, lastDisk.disk, chain.back());
    if (at != 0) bytes.resize(at + 1 + random() % 1023);
  } else if (seed % 5 == 0) {
    bytes.resize(688 + random() % (bytes.size() - 688));
  }
  if (seed % 4 == 0) image.flat = {"-d"};
  return image;
}

// The checker's JSON on the image, with `extra` options; the status must
// be that of a report.
json checkedReport(const RandomImage& image, const std::vector<std::string>& extra) {
  TempDir images, work;
  std::vector<std::string> args = {"--json"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), image.flat.begin(), image.flat.end());
  args.push_back(testsupport::writeImage(images.path(), "in.d88", image.bytes));
  const RunResult checked = testsupport::runProgram(QUILLONFILE_CHECK_EXE, args, work.path());
  EXPECT_TRUE(checked.status == 0 || checked.status == 1)
      << "status " << checked.status << ": " << checked.err;
  const json report = json::parse(checked.out);
  EXPECT_EQ(report["ok"].get<bool>(), checked.status == 0);
  return report;
}

TEST(CheckAgainstRun, RandomDamagedImages) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const RandomImage image = randomImage(seed);
    const testsupport::Outcome run =
        testsupport::extractImage(QUILLONFILE_EXE, image.bytes, image.flat);
    const json report = checkedReport(image, {});
    checkAgainstRun(report, image.disks, run.tree);
    expectOkFilesInsideTheirDisks(report, image.bytes);
  }
}

// Each file's hashes are those of what quillonfile writes for it, on the
// same random images: the tree's bytes for the last file of each name;
// and a file the run does not write has none.
TEST(CheckAgainstRun, HashesOfRandomDamagedImages) {
  const hashes::AlgorithmSet all = hashes::AlgorithmSet::all();
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const RandomImage image = randomImage(seed);
    const testsupport::Outcome run =
        testsupport::extractImage(QUILLONFILE_EXE, image.bytes, image.flat);
    const json report = checkedReport(image, {"--hash", "all"});
    std::map<std::string, const json*> lastWriter;
    for (const json& disk : report["disks"]) {
      for (const json& file : disk["files"]) {
        const std::string status = file["status"];
        const bool written = status != "skipped" && status != "not-reached";
        EXPECT_EQ(file.contains("hashes"), written) << "entry " << file["entry"];
        if (written) lastWriter[dirOf(disk) + hexToBytes(file["name_hex"])] = &file;
      }
    }
    for (const auto& [path, file] : lastWriter) {
      SCOPED_TRACE(path);
      ASSERT_EQ(run.tree.count(path), 1u);
      const std::string& bytes = run.tree.at(path);
      for (const hashes::Digest& digest : hashes::digestsOf(
               all, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
        EXPECT_EQ((*file)["hashes"][hashes::algorithmName(digest.algorithm)], digest.hex);
      }
    }
  }
}

}  // namespace
