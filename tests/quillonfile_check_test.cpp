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

#include "image_builder.h"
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
using testsupport::TempDir;

class CheckRun : public ::testing::Test {
 protected:
  std::string image(const Bytes& bytes) {
    return testsupport::writeImage(images_.path(), "in.d88", bytes);
  }
  RunResult check(const std::vector<std::string>& args) {
    return testsupport::runProgram(QUILLONFILE_CHECK_EXE, args, work_.path());
  }
  const fs::path& work() const { return work_.path(); }

 private:
  TempDir images_;
  TempDir work_;
};

// "ゲーム.DAT" as the checker shows it, on every host.
const std::string kGameDat = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.DAT";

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
      path + ": 2 disks, " + std::to_string(twoDisks().size()) +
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
  EXPECT_EQ(result.out, testsupport::textStream(expected));
}

// What the host's rules make of a name only Windows refuses: the status
// column and the finding line.
std::string windowsOnlyRow(const std::string& lead, const std::string& reason, int cluster) {
  const std::string column(52, ' ');
#ifdef _WIN32
  return lead + "       0  skipped      " + std::to_string(cluster) + "\n" + column +
         "skipped: " + reason + "\n";
#else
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
      ": 1 disk, 416688 bytes\n"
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
      "11 files: 11 ok\n";
#endif
  EXPECT_EQ(result.out, testsupport::textStream(expected));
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
       ": 2 disks, 833376 bytes\n"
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
       "{\"image\":\"in.d88\""
       ",\"image_size\":833376,\"disk_count\":2,\"disks_past_limit\":0,\"trailing_bytes\":0,\"ok\":"
       "false,\"summary\":{\"files\":9,\"ok\":3,\"damaged\":0,\"replaced\":1,\"skipped\":5,"
       "\"broken\":0,\"not-reached\":0},\"disks\":["
       "{\"index\":0,\"offset\":0,\"directory\":\"000\",\"name\":\"NAMES\",\"name_hex\":"
       "\"4e414d4553\",\"media\":0,\"size\":416688,\"format\":\"volume\",\"directory_from\":["
       "\"disk 0\",\"disk 0\",\"disk 0\"],\"fat_from\":\"disk "
       "0\",\"findings\":[],\"missing_sectors\":[],\"files\":["
       "{\"entry\":0,\"name\":\"CON\",\"name_hex\":\"434f4e\",\"first_cluster\":9,\"clusters\":[9],"
       "\"bytes\":0,\"status\":\"skipped\",\"findings\":[{\"kind\":\"skipped\",\"reason\":"
       "\"device\"}]},"
       "{\"entry\":1,\"name\":\"AUX.TXT\",\"name_hex\":\"4155582e545854\",\"first_cluster\":10,"
       "\"clusters\":[10],\"bytes\":0,\"status\":\"skipped\",\"findings\":[{\"kind\":\"skipped\","
       "\"reason\":\"device\"}]},"
       "{\"entry\":2,\"name\":\"A?B\",\"name_hex\":\"413f42\",\"first_cluster\":11,\"clusters\":["
       "11],\"bytes\":0,\"status\":\"skipped\",\"findings\":[{\"kind\":\"skipped\",\"reason\":"
       "\"reserved-character\"}]},"
       "{\"entry\":3,\"name\":\"A<B>\",\"name_hex\":\"413c423e\",\"first_cluster\":12,\"clusters\":"
       "[12],\"bytes\":0,\"status\":\"skipped\",\"findings\":[{\"kind\":\"skipped\",\"reason\":"
       "\"reserved-character\"}]},"
       "{\"entry\":4,\"name\":\"ABC.\",\"name_hex\":\"4142432e\",\"first_cluster\":13,\"clusters\":"
       "[13],\"bytes\":0,\"status\":\"skipped\",\"findings\":[{\"kind\":\"skipped\",\"reason\":"
       "\"trailing-dot-or-space\"}]},"
       "{\"entry\":5,\"name\":\"README.TXT\",\"name_hex\":\"524541444d452e545854\",\"first_"
       "cluster\":14,\"clusters\":[14],\"bytes\":1024,\"status\":\"replaced\",\"findings\":[{"
       "\"kind\":\"replaced\",\"by\":{\"disk\":0,\"entry\":6}}]},"
       "{\"entry\":6,\"name\":\"readme.txt\",\"name_hex\":\"726561646d652e747874\",\"first_"
       "cluster\":15,\"clusters\":[15],\"bytes\":1024,\"status\":\"ok\",\"findings\":[]},"
       "{\"entry\":7,\"name\":\"KEEP.BIN\",\"name_hex\":\"4b4545502e42494e\",\"first_cluster\":16,"
       "\"clusters\":[16],\"bytes\":1024,\"status\":\"ok\",\"findings\":[]}]},"
       "{\"index\":1,\"offset\":416688,\"directory\":\"001\",\"name\":\"MORE\",\"name_hex\":"
       "\"4d4f5245\",\"media\":0,\"size\":416688,\"format\":\"volume\",\"directory_from\":[\"disk "
       "1\",\"disk 1\",\"disk 1\"],\"fat_from\":\"disk "
       "1\",\"findings\":[],\"missing_sectors\":[],\"files\":["
       "{\"entry\":0,\"name\":\"keep.bin\",\"name_hex\":\"6b6565702e62696e\",\"first_cluster\":9,"
       "\"clusters\":[9],\"bytes\":1024,\"status\":\"ok\",\"findings\":[]}]}]}\n"},
      {"-d: one directory",
       {"--windows", "-d"},
       "in.d88"
       ": 2 disks, 833376 bytes\n"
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
       "{\"image\":\"in.d88\""
       ",\"image_size\":833376,\"disk_count\":2,\"disks_past_limit\":0,\"trailing_bytes\":0,\"ok\":"
       "false,\"summary\":{\"files\":9,\"ok\":2,\"damaged\":0,\"replaced\":2,\"skipped\":5,"
       "\"broken\":0,\"not-reached\":0},\"disks\":["
       "{\"index\":0,\"offset\":0,\"directory\":null,\"name\":\"NAMES\",\"name_hex\":"
       "\"4e414d4553\",\"media\":0,\"size\":416688,\"format\":\"volume\",\"directory_from\":["
       "\"disk 0\",\"disk 0\",\"disk 0\"],\"fat_from\":\"disk "
       "0\",\"findings\":[],\"missing_sectors\":[],\"files\":["
       "{\"entry\":0,\"name\":\"CON\",\"name_hex\":\"434f4e\",\"first_cluster\":9,\"clusters\":[9],"
       "\"bytes\":0,\"status\":\"skipped\",\"findings\":[{\"kind\":\"skipped\",\"reason\":"
       "\"device\"}]},"
       "{\"entry\":1,\"name\":\"AUX.TXT\",\"name_hex\":\"4155582e545854\",\"first_cluster\":10,"
       "\"clusters\":[10],\"bytes\":0,\"status\":\"skipped\",\"findings\":[{\"kind\":\"skipped\","
       "\"reason\":\"device\"}]},"
       "{\"entry\":2,\"name\":\"A?B\",\"name_hex\":\"413f42\",\"first_cluster\":11,\"clusters\":["
       "11],\"bytes\":0,\"status\":\"skipped\",\"findings\":[{\"kind\":\"skipped\",\"reason\":"
       "\"reserved-character\"}]},"
       "{\"entry\":3,\"name\":\"A<B>\",\"name_hex\":\"413c423e\",\"first_cluster\":12,\"clusters\":"
       "[12],\"bytes\":0,\"status\":\"skipped\",\"findings\":[{\"kind\":\"skipped\",\"reason\":"
       "\"reserved-character\"}]},"
       "{\"entry\":4,\"name\":\"ABC.\",\"name_hex\":\"4142432e\",\"first_cluster\":13,\"clusters\":"
       "[13],\"bytes\":0,\"status\":\"skipped\",\"findings\":[{\"kind\":\"skipped\",\"reason\":"
       "\"trailing-dot-or-space\"}]},"
       "{\"entry\":5,\"name\":\"README.TXT\",\"name_hex\":\"524541444d452e545854\",\"first_"
       "cluster\":14,\"clusters\":[14],\"bytes\":1024,\"status\":\"replaced\",\"findings\":[{"
       "\"kind\":\"replaced\",\"by\":{\"disk\":0,\"entry\":6}}]},"
       "{\"entry\":6,\"name\":\"readme.txt\",\"name_hex\":\"726561646d652e747874\",\"first_"
       "cluster\":15,\"clusters\":[15],\"bytes\":1024,\"status\":\"ok\",\"findings\":[]},"
       "{\"entry\":7,\"name\":\"KEEP.BIN\",\"name_hex\":\"4b4545502e42494e\",\"first_cluster\":16,"
       "\"clusters\":[16],\"bytes\":1024,\"status\":\"replaced\",\"findings\":[{\"kind\":"
       "\"replaced\",\"by\":{\"disk\":1,\"entry\":0}}]}]},"
       "{\"index\":1,\"offset\":416688,\"directory\":null,\"name\":\"MORE\",\"name_hex\":"
       "\"4d4f5245\",\"media\":0,\"size\":416688,\"format\":\"volume\",\"directory_from\":[\"disk "
       "1\",\"disk 1\",\"disk 1\"],\"fat_from\":\"disk "
       "1\",\"findings\":[],\"missing_sectors\":[],\"files\":["
       "{\"entry\":0,\"name\":\"keep.bin\",\"name_hex\":\"6b6565702e62696e\",\"first_cluster\":9,"
       "\"clusters\":[9],\"bytes\":1024,\"status\":\"ok\",\"findings\":[]}]}]}\n"},
  };
  TempDir images;
  (void)testsupport::writeImage(images.path(), "in.d88", testsupport::windowsNamesImage());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    for (const bool asJson : {false, true}) {
      std::vector<std::string> args = row.args;
      if (asJson) args.insert(args.begin(), "--json");
      args.push_back("in.d88");
      const RunResult result = testsupport::runProgram(QUILLONFILE_CHECK_EXE, args, images.path());
      EXPECT_EQ(result.out, testsupport::textStream(asJson ? row.json : row.text));
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.status, 1);
#ifdef _WIN32
      // The Windows build follows these rules without being asked.
      args.erase(std::find(args.begin(), args.end(), "--windows"));
      EXPECT_EQ(testsupport::runProgram(QUILLONFILE_CHECK_EXE, args, images.path()).out,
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
  VolumeBuilder v;
  v.addFile("A", "TXT", patternBytes(100, 1));
  Disk disk = v.toDisk("CUT");
  for (int t = 2; t < 80; ++t) disk.tracks.erase(t);
  Bytes bytes = imagebuilder::buildImage({disk});
  bytes.resize(bytes.size() - 1000);
  return bytes;
}

// A volume whose records all give a sector count of 0, as some D88 writers
// leave them.
Bytes everyCountZero() {
  VolumeBuilder v;
  v.addFile("A", "TXT", patternBytes(100, 1));
  Disk disk = v.toDisk("COUNT 0");
  for (auto& [t, track] : disk.tracks) {
    for (imagebuilder::Sector& sector : track) sector.sectorCount = 0;
  }
  return imagebuilder::buildImage({disk});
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
           "1 file: 0 ok, 1 damaged\n"},
      {"a disk whose sector counts are all 0", everyCountZero(),
       "\n"
       "disk 0 -> 000  [COUNT 0]  media 0x00, size 416688\n"
       "  not read: tracks 1-79, every sector: a sector count of 0 ends the scan (written as "
       "zeros)\n"
       "  every track's records give a sector count of 0, which quillonfile takes for the end\n"
       "  of the track: it reads nothing of this disk\n"
       "  directory from zeros; FAT from zeros\n"
       "  no files\n"
       "\n"
       "0 files: 0 ok\n"
       "disk 0: every sector count is 0: quillonfile reads nothing of this disk\n"},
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
    const std::string head = path + ": " + (row.bytes.size() == 688 ? "64 disks, " : "1 disk, ") +
                             std::to_string(row.bytes.size()) + " bytes\n";
    EXPECT_EQ(result.out, testsupport::textStream(head + row.body));
    EXPECT_EQ(result.status, 1);
  }
}

TEST_F(CheckRun, NoLineIsLongerThan200Bytes) {
  // Chains of every other cluster, which name 190 clusters in 190 runs, and
  // entries that share them all.
  VolumeBuilder v;
  v.addEntry("ODD", "", 11);
  for (int c = 11; c < 399; c += 2) v.setLink(c, static_cast<std::uint16_t>(c + 2));
  v.setLink(399, 0xFFFF);
  for (int e = 0; e < 40; ++e) v.addEntry("E" + std::to_string(e), "", 11);
  Disk disk = v.toDisk("LONG");
  for (int t = 3; t < 80; t += 2) disk.tracks.erase(t);
  const RunResult result = check({image(imagebuilder::buildImage({disk}))});
  EXPECT_EQ(result.status, 1);
  std::size_t lines = 0;
  std::size_t start = 0;
  for (std::size_t end = result.out.find('\n'); end != std::string::npos;
       start = end + 1, end = result.out.find('\n', start)) {
    std::string line = result.out.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    EXPECT_LE(line.size(), 200u) << line;
    // A wrapped line goes on under the clusters column.
    if (line.rfind("   ", 0) == 0 && line.find_first_not_of(' ') > 52) {
      EXPECT_EQ(line.find_first_not_of(' '), 54u) << line;
    }
    ++lines;
  }
  EXPECT_GT(lines, 200u) << "the long lists are broken into lines";
}

TEST_F(CheckRun, AFullStandardOutputIsAWriteError) {
  if (!testsupport::fileSizeLimitSupported()) GTEST_SKIP() << "no file-size limit on this host";
  VolumeBuilder v;
  v.addFile("A", "", patternBytes(10, 1));
  Disk holes = v.toDisk("HOLES");
  for (int t = 2; t < 80; ++t) holes.tracks.erase(t);
  const std::string small = image(twoDisks());
  const std::string large =
      testsupport::writeImage(work(), "large.d88", imagebuilder::buildImage({holes, holes}));
  testsupport::RunOptions limited;
  limited.fileSizeLimit = 100;
  for (const bool asJson : {false, true}) {
    for (const std::string& path : {small, large}) {
      SCOPED_TRACE(path + (asJson ? " --json" : ""));
      std::vector<std::string> args = {path};
      if (asJson) args.insert(args.begin(), "--json");
      const RunResult result =
          testsupport::runProgram(QUILLONFILE_CHECK_EXE, args, work(), limited);
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.err, "quillonfile-check: cannot write 'standard output': " +
                                std::string(std::strerror(EFBIG)) + "\n");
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

  const RunResult zeros = check({"--json", image(Bytes(688, 0))});
  const json empty = json::parse(zeros.out);
  EXPECT_EQ(empty["disk_count"], 64);
  EXPECT_EQ(empty["disks_past_limit"], 0);
  EXPECT_EQ(empty["trailing_bytes"], 0);
  EXPECT_EQ(empty["disks"][63]["findings"],
            (json::array({{{"kind", "format"}, {"format", "empty"}}})));
}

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
  EXPECT_EQ(report["disks"][0]["files"][1]["name_hex"], "8351815b83802e444154");
  EXPECT_EQ(report["summary"], (json{{"files", 3},
                                     {"ok", 2},
                                     {"damaged", 0},
                                     {"replaced", 1},
                                     {"skipped", 0},
                                     {"broken", 0},
                                     {"not-reached", 0}}));
}

struct CommandLineCase {
  const char* label;
  std::vector<std::string> args;
  int status;
  std::string outStart;
  std::string err;
};

TEST_F(CheckRun, CommandLine) {
  const std::string missing = (work() / "missing.d88").string();
  const std::vector<CommandLineCase> cases = {
      {"--help", {"--help"}, 0, "Usage: quillonfile-check [--json] [-d] [--windows] image\n", ""},
      {"--version", {"--version"}, 0, "quillonfile-check " QUILLONFILE_VERSION "\n", ""},
      {"no image",
       {},
       2,
       "",
       "quillonfile-check: no image given\nTry 'quillonfile-check --help' for more information.\n"},
      {"an unknown option",
       {"-x", "a.d88"},
       2,
       "",
       "quillonfile-check: unknown option '-x'\n"
       "Try 'quillonfile-check --help' for more information.\n"},
      {"two images",
       {"a.d88", "b.d88"},
       2,
       "",
       "quillonfile-check: one image at a time: 'b.d88' is one too many\n"
       "Try 'quillonfile-check --help' for more information.\n"},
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
  VolumeBuilder volume;
  Disk disk;
  Bytes area;  // the volume's data area as the disk holds it
  std::vector<std::vector<int>> chains;
};

const char* const kNames[] = {"A", "B", "SAME", "DATA", "A/B", "..", "\x83\x5C\x83\x74", "CON"};
const char* const kExtensions[] = {"", "TXT", "BIN"};

template <typename T, std::size_t N>
const T& pick(std::mt19937& random, const T (&items)[N]) {
  return items[random() % N];
}

// Some files, then some of: a link that breaks, loops or crosses into
// another file, a chain through track 0, sectors or whole tracks dropped.
BuiltDisk randomDisk(std::mt19937& random, int index, unsigned seed) {
  BuiltDisk built;
  std::vector<std::vector<int>> chains;
  const int files = 1 + static_cast<int>(random() % 6);
  for (int f = 0; f < files; ++f) {
    const std::size_t size = 1 + random() % 6000;
    chains.push_back(
        built.volume.addFile(pick(random, kNames), pick(random, kExtensions),
                             patternBytes(size, seed * 64 + static_cast<unsigned>(f))));
  }
  for (int c = 0; c < 9; ++c) {
    built.volume.setCluster(c, patternBytes(1024, seed * 64 + 40 + static_cast<unsigned>(c)));
  }
  const std::vector<int>& victim = chains[random() % chains.size()];
  const int at = victim[random() % victim.size()];
  switch (random() % 6) {
    case 0:
      built.volume.setLink(at, 400 + static_cast<std::uint16_t>(random() % 0xFE00));
      break;
    case 1:
      built.volume.setLink(at, static_cast<std::uint16_t>(victim.front()));
      break;
    case 2:
      built.volume.setLink(at, static_cast<std::uint16_t>(chains.front().back()));
      break;
    case 3:
      built.volume.setLink(at, static_cast<std::uint16_t>(random() % 9));
      break;
    default:
      break;
  }
  built.disk = built.volume.toDisk("RANDOM " + std::to_string(index));
  built.area = built.volume.dataArea();
  built.chains = chains;
  const int drops = static_cast<int>(random() % 4);
  for (int d = 0; d < drops; ++d) {
    const int track = 1 + static_cast<int>(random() % 8);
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
    imagebuilder::Track& sectors = built.disk.tracks[1 + static_cast<int>(random() % 8)];
    if (!sectors.empty())
      sectors[random() % 2 == 0 ? 0 : random() % sectors.size()].sectorCount = 0;
  }
  return built;
}

// Where the data of cluster `cluster`'s sector lies in the image, the disk
// starting at `start`; 0 when the disk lacks it.
std::size_t sectorDataAt(const Bytes& image, std::size_t start, const Disk& disk, int cluster) {
  const int track = cluster / 5;
  const auto found = disk.tracks.find(track);
  if (found == disk.tracks.end()) return 0;
  const std::size_t entry = start + 32 + 4 * static_cast<std::size_t>(track);
  std::size_t at = start + (image[entry] | image[entry + 1] << 8 | image[entry + 2] << 16);
  for (const imagebuilder::Sector& sector : found->second) {
    if (sector.r == cluster % 5 + 1) return at + 16;
    at += 16 + sector.data.size();
  }
  return 0;
}

std::string dirOf(const json& disk) {
  return disk["directory"].is_null() ? "" : disk["directory"].get<std::string>() + "/";
}

std::string hexToBytes(const std::string& hex) {
  std::string bytes;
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
    EXPECT_EQ(got.substr(static_cast<std::size_t>(at) * 1024, present),
              testsupport::asString(volume.cluster(cluster)).substr(0, present))
        << "the first " << present << " bytes of cluster " << cluster;
  }
}

// What the disk itself holds for directory entry `entry`: the name and the
// bytes its own directory and FAT give, cluster by cluster.
struct OwnFile {
  std::string name;
  std::string bytes;
};

OwnFile ownFile(const VolumeBuilder& volume, const Bytes& area, int entry) {
  const std::size_t at = 6 * 1024 + static_cast<std::size_t>(entry) * 16;
  OwnFile own;
  for (std::size_t i = 0; i < 8 && area[at + i] != ' '; ++i)
    own.name += static_cast<char>(area[at + i]);
  if (area[at + 8] != ' ') own.name += '.';
  for (std::size_t i = 8; i < 11 && area[at + i] != ' '; ++i)
    own.name += static_cast<char>(area[at + i]);
  own.name = own.name.substr(0, own.name.find('\0'));
  int cluster = area[at + 12] | area[at + 13] << 8;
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
      EXPECT_TRUE(tree.at(path) == own.bytes) << "an ok file holds the disk's own file";
    }
    files.erase(path);
  }
  EXPECT_TRUE(files.empty()) << "no file in the tree that no written entry accounts for";
}

TEST(CheckAgainstRun, RandomDamagedImages) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<BuiltDisk> disks;
    std::vector<Disk> layout;
    const int count = 1 + static_cast<int>(random() % 3);
    for (int d = 0; d < count; ++d) {
      disks.push_back(randomDisk(random, d, seed * 8 + static_cast<unsigned>(d)));
      layout.push_back(disks.back().disk);
    }
    Bytes bytes = imagebuilder::buildImage(layout);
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
    const std::vector<std::string> flat =
        seed % 4 == 0 ? std::vector<std::string>{"-d"} : std::vector<std::string>{};
    const testsupport::Outcome run = testsupport::extractImage(QUILLONFILE_EXE, bytes, flat);
    TempDir images, work;
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), flat.begin(), flat.end());
    args.push_back(testsupport::writeImage(images.path(), "in.d88", bytes));
    const RunResult checked = testsupport::runProgram(QUILLONFILE_CHECK_EXE, args, work.path());
    ASSERT_TRUE(checked.status == 0 || checked.status == 1)
        << "status " << checked.status << ": " << checked.err;
    const json report = json::parse(checked.out);
    EXPECT_EQ(report["ok"].get<bool>(), checked.status == 0);
    checkAgainstRun(report, disks, run.tree);
  }
}

}  // namespace
