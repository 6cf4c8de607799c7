// One disk in every container, through every program: quillonfile prints
// and writes the same for it, the checker reports it alike, and the mender
// turns each into the same D88. Random IMD and raw images against their
// mended D88. And an independent reader of IMD, libdsk's dsktrans, against
// ours.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "common/hashes.h"
#include "container_images.h"
#include "image_builder.h"
#include "process_runner.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using imagebuilder::Bytes;
using imagebuilder::Disk;
using imagebuilder::ImdImage;
using imagebuilder::ImdSector;
using imagebuilder::ImdTrack;
using imagebuilder::VolumeBuilder;
using nlohmann::json;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::Tree;

class Containers : public ::testing::Test {
 protected:
  std::string put(const std::string& name, const Bytes& bytes) {
    return testsupport::writeImage(work_.path(), name, bytes);
  }
  // quillonfile on `path` in a fresh directory: its result and the tree.
  std::pair<RunResult, Tree> extract(const std::string& path) {
    const fs::path dir = work_.path() / ("run" + std::to_string(runs_++));
    fs::create_directory(dir);
    RunResult result = testsupport::runProgram(QUILLONFILE_EXE, {path}, dir);
    return {result, testsupport::readTree(dir)};
  }
  json check(const std::string& path) { return json::parse(checked({"--json", path})); }
  // The checker's output with `args`, which must be a report's.
  std::string checked(const std::vector<std::string>& args) {
    const RunResult result = testsupport::runProgram(QUILLONFILE_CHECK_EXE, args, work_.path());
    EXPECT_TRUE(result.status == 0 || result.status == 1) << result.err;
    return result.out;
  }
  // The mended D88 of `inputs`, or empty when the mend failed.
  Bytes mend(const std::vector<std::string>& inputs) {
    const std::string out = (work_.path() / ("mended" + std::to_string(runs_++) + ".d88")).string();
    std::vector<std::string> args = {"-o", out};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const RunResult result = testsupport::runProgram(QUILLONFILE_MEND_EXE, args, work_.path());
    EXPECT_TRUE(result.status == 0 || result.status == 1) << result.err;
    const std::string bytes = testsupport::readFile(out);
    return Bytes(bytes.begin(), bytes.end());
  }
  const fs::path& work() const { return work_.path(); }

 private:
  TempDir work_;
  int runs_ = 0;
};

// What the checker tells of each disk's files, without what names the
// container: the image, its size, each disk's offset and size.
json reportOfDisks(json report) {
  for (const char* key : {"image", "container", "image_size"}) report.erase(key);
  for (json& disk : report["disks"]) {
    disk.erase("offset");
    disk.erase("size");
  }
  return report;
}

// Each file's status, disk by disk.
json statuses(const json& report) {
  json all = json::array();
  for (const json& disk : report["disks"]) {
    json files = json::array();
    for (const json& file : disk["files"]) files.push_back({file["name"], file["status"]});
    all.push_back(files);
  }
  return all;
}

VolumeBuilder randomVolume(std::mt19937& random) {
  VolumeBuilder volume;
  const int files = std::uniform_int_distribution<int>(1, 8)(random);
  for (int f = 0; f < files; ++f) {
    const auto size =
        static_cast<std::size_t>(std::uniform_int_distribution<int>(1, 30000)(random));
    // Some files of one repeated byte, which IMD compresses.
    Bytes content = random() % 3 == 0 ? Bytes(size, static_cast<unsigned char>(random()))
                                      : imagebuilder::patternBytes(size, random());
    volume.addFile("F" + std::to_string(f), "DAT", content);
  }
  return volume;
}

TEST_F(Containers, OneDiskInEveryContainerReadsAlike) {
  std::mt19937 random(7);
  const Disk disk = randomVolume(random).toDisk("ONE DISK");
  Disk unnamed = disk;
  unnamed.name = "";
  const std::string d88 = put("disk.d88", imagebuilder::buildImage({disk}));
  const std::string unnamedD88 = put("unnamed.d88", imagebuilder::buildImage({unnamed}));
  const std::string imd = put("disk.imd", imagebuilder::buildImd(imagebuilder::imdOf(disk, false)));
  const std::string packed =
      put("packed.imd", imagebuilder::buildImd(imagebuilder::imdOf(disk, true)));
  const std::string raw = put("disk.img", imagebuilder::buildRaw(disk));
  const struct Row {
    const char* name;
    std::string path;
    std::string same;  // the D88 it reads as
    const char* container;
  } rows[] = {
      {"IMD", imd, d88, "imd"},
      {"IMD with compressed sectors", packed, d88, "imd"},
      {"raw", raw, unnamedD88, "raw"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto [ran, tree] = extract(row.path);
    const auto [ranD88, treeD88] = extract(row.same);
    EXPECT_EQ(ran.status, ranD88.status);
    EXPECT_EQ(ran.out, ranD88.out);
    EXPECT_EQ(ran.err, ranD88.err);
    EXPECT_EQ(tree, treeD88);
    const json report = check(row.path);
    EXPECT_EQ(report["container"], row.container);
    EXPECT_EQ(reportOfDisks(report), reportOfDisks(check(row.same)));
    const Bytes mended = mend({row.path});
    EXPECT_FALSE(mended.empty());
    EXPECT_EQ(mended, mend({row.same})) << "its mend is the D88's, byte for byte";
  }
}

// A random IMD of a random volume: sectors the dump could not read, that
// it read with a deleted mark or a data error, twice, out of order, with
// another ID; tracks missing, recorded in FM, or given twice.
ImdImage randomImd(std::mt19937& random) {
  const Disk disk = randomVolume(random).toDisk("RANDOM " + std::to_string(random() % 100));
  ImdImage image = imagebuilder::imdOf(disk, random() % 2 == 0);
  const auto chance = [&random](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };
  std::vector<ImdTrack> tracks;
  for (ImdTrack& track : image.tracks) {
    if (chance(5)) continue;
    if (chance(10)) track.mode = imagebuilder::imdformat::Mode::kFm250;
    std::vector<ImdSector> sectors;
    for (ImdSector& sector : track.sectors) {
      if (chance(4)) {
        sector.unavailable = true;
        sector.data.clear();
      }
      sector.deleted = chance(4);
      sector.error = chance(4);
      if (chance(3)) sector.r = static_cast<std::uint8_t>(random() % 8);
      if (chance(2)) sector.h ^= 1;
      sectors.push_back(sector);
      if (chance(4)) {
        ImdSector again = sector;
        again.unavailable = false;
        again.compressed = false;
        again.data = imagebuilder::patternBytes(1024, random());
        sectors.push_back(again);
      }
    }
    if (chance(10)) std::shuffle(sectors.begin(), sectors.end(), random);
    track.sectors = sectors;
    tracks.push_back(track);
    if (chance(3)) {
      ImdTrack again = track;
      for (ImdSector& sector : again.sectors) {
        if (!sector.unavailable) sector.data = Bytes(1024, 0xE5);
      }
      tracks.push_back(again);
    }
  }
  image.tracks = tracks;
  return image;
}

TEST_F(Containers, AnImageAndItsMendReadAlike) {
  std::mt19937 random(2024);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool isRaw = round % 4 == 3;
    Bytes bytes;
    if (isRaw) {
      bytes = imagebuilder::buildRaw(randomVolume(random).toDisk(""));
      for (int k = 0; k < 5; ++k)
        bytes[random() % bytes.size()] = static_cast<unsigned char>(random());
    } else {
      bytes = imagebuilder::buildImd(randomImd(random));
    }
    const std::string path = put("image" + std::to_string(round), bytes);
    const Bytes mended = mend({path});
    ASSERT_FALSE(mended.empty());
    const std::string mendedPath = put("mended" + std::to_string(round) + ".d88", mended);
    const auto [ran, tree] = extract(path);
    const auto [ranMended, treeMended] = extract(mendedPath);
    EXPECT_EQ(ran.status, ranMended.status);
    EXPECT_EQ(ran.out, ranMended.out);
    EXPECT_EQ(ran.err, ranMended.err);
    EXPECT_EQ(tree, treeMended);
    EXPECT_EQ(statuses(check(path)), statuses(check(mendedPath)));
  }
}

// The hashes of each disk and of each file, disk by disk, from a report
// with --hash all: all that the container has no part in.
json diskAndFileHashes(const json& report) {
  json all = json::array();
  for (const json& disk : report["disks"]) {
    json files = json::array();
    for (const json& file : disk["files"]) files.push_back(file.value("hashes", json()));
    all.push_back({disk["hashes"], files});
  }
  return all;
}

// One disk hashes alike in every container: its own hashes (of its tracks
// 1 to 79, a track's last sector that the dump lacks as zeros, which a raw
// image holds as such), each file's and so the sums; the image's are of
// each file's own bytes. And so do random IMD and raw images and the D88s
// they mend to.
TEST_F(Containers, OneDiskHashesAlikeInEveryContainer) {
  std::mt19937 random(11);
  const VolumeBuilder volume = randomVolume(random);
  Disk holed = volume.toDisk("HOLED");
  imagebuilder::dropSector(holed, 2, 5);
  for (const Disk& disk : {volume.toDisk("WHOLE"), holed}) {
    SCOPED_TRACE(disk.name);
    const std::string d88 = put("disk.d88", imagebuilder::buildImage({disk}));
    const json expected = json::parse(checked({"--json", "--hash", "all", d88}));
    const std::string sums = checked({"--sums", "sha256", d88});
    ASSERT_NE(sums, "");
    const struct Row {
      const char* name;
      Bytes bytes;
    } rows[] = {
        {"D88", imagebuilder::buildImage({disk})},
        {"IMD", imagebuilder::buildImd(imagebuilder::imdOf(disk, false))},
        {"IMD with compressed sectors", imagebuilder::buildImd(imagebuilder::imdOf(disk, true))},
        {"raw", imagebuilder::buildRaw(disk)},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      const std::string path = put("image", row.bytes);
      const json report = json::parse(checked({"--json", "--hash", "all", path}));
      EXPECT_EQ(diskAndFileHashes(report), diskAndFileHashes(expected));
      EXPECT_EQ(checked({"--sums", "sha256", path}), sums);
      for (const hashes::Digest& digest :
           hashes::digestsOf(hashes::AlgorithmSet::all(), row.bytes.data(), row.bytes.size())) {
        EXPECT_EQ(report["hashes"][hashes::algorithmName(digest.algorithm)], digest.hex);
      }
    }
  }
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Bytes bytes = round % 3 == 2 ? imagebuilder::buildRaw(randomVolume(random).toDisk(""))
                                       : imagebuilder::buildImd(randomImd(random));
    const std::string path = put("random" + std::to_string(round), bytes);
    const Bytes mended = mend({path});
    ASSERT_FALSE(mended.empty());
    const std::string mendedPath = put("random" + std::to_string(round) + ".d88", mended);
    EXPECT_EQ(diskAndFileHashes(json::parse(checked({"--json", "--hash", "all", path}))),
              diskAndFileHashes(json::parse(checked({"--json", "--hash", "all", mendedPath}))));
  }
}

// The kinds of the findings at `key` of a JSON report.
std::vector<std::string> kindsAt(const json& findings) {
  std::vector<std::string> kinds;
  for (const json& finding : findings) kinds.push_back(finding["kind"]);
  return kinds;
}

TEST_F(Containers, AnImdsOwnFindingsReachBothReports) {
  std::mt19937 random(5);
  const ImdImage plain = imagebuilder::imdOf(randomVolume(random).toDisk("FOUND"), false);
  const struct Row {
    const char* name;
    std::function<Bytes()> image;
    std::string kind;
  } rows[] = {
      {"a track given twice",
       [&] {
         ImdImage image = plain;
         image.tracks.push_back(image.tracks[3]);
         return imagebuilder::buildImd(image);
       },
       "track-twice"},
      {"a track out of range",
       [&] {
         ImdImage image = plain;
         image.tracks.push_back(image.tracks[3]);
         image.tracks.back().head = 2;
         return imagebuilder::buildImd(image);
       },
       "track-out-of-range"},
      {"an unknown record type",
       [&] {
         ImdImage image = plain;
         image.tracks[70].sectors[2].type = 9;
         return imagebuilder::buildImd(image);
       },
       "unknown-value"},
      {"a cut file",
       [&] {
         const Bytes whole = imagebuilder::buildImd(plain);
         return Bytes(whole.begin(), whole.end() - 700);
       },
       "cut-file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = put("found.imd", row.image());
    const json checked = check(path);
    EXPECT_EQ(kindsAt(checked["findings"]), std::vector<std::string>{row.kind});
    EXPECT_FALSE(checked["ok"]);
    const RunResult mended = testsupport::runProgram(
        QUILLONFILE_MEND_EXE, {"--json", "--force", "-o", "found.d88", path}, work());
    EXPECT_EQ(kindsAt(json::parse(mended.out)["findings"]), std::vector<std::string>{row.kind});
  }
}

TEST_F(Containers, AnImdCutInItsCommentIsNothingToRead) {
  ImdImage image;
  image.comment = "NEVER ENDS";
  image.commentEnd = false;
  const std::string path = put("cut.imd", imagebuilder::buildImd(image));
  const auto [ran, tree] = extract(path);
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, testsupport::textStream(testsupport::kOpenMessage));
  EXPECT_TRUE(tree.empty());
  const json checked = check(path);
  EXPECT_EQ(kindsAt(checked["findings"]), std::vector<std::string>{"cut-comment"});
  EXPECT_EQ(checked["disk_count"], 0);
  const RunResult mended =
      testsupport::runProgram(QUILLONFILE_MEND_EXE, {"-o", "cut.d88", path}, work());
  EXPECT_EQ(mended.status, 2);
  EXPECT_NE(mended.err.find("comment never ends"), std::string::npos) << mended.err;
  EXPECT_FALSE(fs::exists(work() / "cut.d88"));
}

TEST_F(Containers, ASectorTheDumpCouldNotReadIsToldSo) {
  std::mt19937 random(11);
  const Disk disk = randomVolume(random).toDisk("GONE");
  ImdImage image = imagebuilder::imdOf(disk, false);
  // Track 1's R5 holds cluster 9, the first file's first cluster.
  ImdSector& gone = image.tracks[1].sectors[4];
  ASSERT_EQ(gone.r, 5);
  gone.unavailable = true;
  gone.data.clear();
  const json report = check(put("gone.imd", imagebuilder::buildImd(image)));
  const json& file = report["disks"][0]["files"][0];
  EXPECT_EQ(file["status"], "damaged");
  ASSERT_FALSE(file["findings"].empty());
  EXPECT_EQ(file["findings"][0]["kind"], "missing");
  EXPECT_EQ(file["findings"][0]["why"], "unavailable");
}

// An IMD lists the tracks it holds: one it leaves out has no offset that
// could be 0, and is told as a track the image does not hold.
TEST_F(Containers, ATrackAnImdLeavesOutIsOneTheImageDoesNotHold) {
  std::mt19937 random(12);
  const Disk disk = randomVolume(random).toDisk("NO TRACK");
  ImdImage image = imagebuilder::imdOf(disk, false);
  const auto track2 = std::find_if(image.tracks.begin(), image.tracks.end(), [](const ImdTrack& t) {
    return t.cylinder == 1 && t.head == 0;
  });
  ASSERT_NE(track2, image.tracks.end());
  image.tracks.erase(track2);
  const std::string path = put("no-track.imd", imagebuilder::buildImd(image));
  const json report = check(path);
  const json& missing = report["disks"][0]["missing_sectors"];
  ASSERT_EQ(missing.size(), 5u);
  for (const json& sector : missing) {
    EXPECT_EQ(sector["track"], 2);
    EXPECT_EQ(sector["why"], "no-track");
  }
  const std::string table = checked({path});
  EXPECT_NE(table.find("the image holds no such track"), std::string::npos) << table;
  EXPECT_EQ(table.find("offset"), std::string::npos) << "an IMD has no track offsets";
}

TEST_F(Containers, AMergeCountsAnImdCopyWithADataErrorAsOneWithAnError) {
  std::mt19937 random(13);
  const Disk disk = randomVolume(random).toDisk("MERGED");
  // The IMD's copy of cluster 9 (track 1 R5) was read with a data error,
  // as garbage; the D88 dump holds it clean.
  ImdImage damaged = imagebuilder::imdOf(disk, false);
  ImdSector& bad = damaged.tracks[1].sectors[4];
  ASSERT_EQ(bad.r, 5);
  bad.error = true;
  bad.data = imagebuilder::patternBytes(1024, 99);
  const std::string imd = put("damaged.imd", imagebuilder::buildImd(damaged));
  const std::string d88 = put("clean.d88", imagebuilder::buildImage({disk}));
  for (const std::vector<std::string>& order :
       {std::vector<std::string>{imd, d88}, std::vector<std::string>{d88, imd}}) {
    SCOPED_TRACE(order.front());
    const std::string mended = put("merged.d88", mend(order));
    const auto [ran, tree] = extract(mended);
    const auto [ranClean, treeClean] = extract(d88);
    EXPECT_EQ(tree, treeClean) << "the clean copy is taken over the one with an error";
    EXPECT_EQ(statuses(check(mended)), statuses(check(d88)));
  }
  // Alone, the copy with an error is taken, and recorded as one.
  const Bytes alone = mend({imd});
  const std::string path = put("alone.d88", alone);
  const json report = check(path);
  EXPECT_EQ(report["disks"][0]["files"][0]["status"], "suspect");
  EXPECT_EQ(report["disks"][0]["recorded"][0]["status"], 0xB0);
}

// IMD's data records of types 5 to 8 hold a copy read with a data error,
// as D88's status 0xB0 does, whatever else they record: four reads of a
// sector, two of them compressed to its one byte, one with a deleted mark
// and two with a bit read wrong, rebuild it, the first read's record kept.
TEST_F(Containers, ImdCopiesWithADataErrorRebuildASector) {
  VolumeBuilder volume;
  volume.addFile("FILL", "BIN", Bytes(3 * 1024, 0x41));
  const Disk disk = volume.toDisk("FILL");
  struct Read {
    bool compressed;
    bool deleted;
    std::vector<std::size_t> flips;
  };
  const Read reads[] = {
      {true, false, {}}, {false, false, {3}}, {false, true, {5}}, {true, true, {}}};
  std::vector<std::string> inputs;
  for (const Read& read : reads) {
    ImdImage imd = imagebuilder::imdOf(disk, false);
    ImdSector& weak = imd.tracks[1].sectors[4];  // cluster 9, the file's first
    ASSERT_EQ(weak.r, 5);
    weak.error = true;
    weak.compressed = read.compressed;
    weak.deleted = read.deleted;
    weak.data = imagebuilder::withBitsFlipped(weak.data, read.flips);
    inputs.push_back(
        put("read" + std::to_string(inputs.size()) + ".imd", imagebuilder::buildImd(imd)));
  }
  std::vector<std::string> args = {"--json", "-o", "out.d88"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const RunResult result = testsupport::runProgram(QUILLONFILE_MEND_EXE, args, work());
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(json::parse(result.out)["disks"][0]["rebuilt"], json::parse(R"([{"track": 1, "c": 0,
      "h": 1, "r": 5, "n": 3, "copies": [0, 1, 2, 3], "differing": 1, "ties": 0}])"));
  const std::string out = (work() / "out.d88").string();
  const json report = check(out);
  EXPECT_EQ(report["disks"][0]["files"][0]["status"], "suspect");
  EXPECT_EQ(report["disks"][0]["recorded"][0]["status"], 0xB0);
  EXPECT_PRED_FORMAT2(testsupport::sameTree, extract(out).second,
                      extract(put("true.d88", imagebuilder::buildImage({disk}))).second);
}

// ---- an independent reader ----

// libdsk's dsktrans, given the volume's geometry (without it, it guesses
// it wrongly), turns an IMD into the 409,600 bytes of a raw image.
constexpr char kLibdskGeometry[] =
    "[qvol]\n"
    "description = 80 tracks of five 1024-byte sectors\n"
    "sides = alt\n"
    "cylinders = 40\n"
    "heads = 2\n"
    "secsize = 1024\n"
    "sectors = 5\n"
    "secbase = 1\n";

bool haveDsktrans() {
#ifdef _WIN32
  return false;
#else
  return std::system("command -v dsktrans >/dev/null 2>&1") == 0;
#endif
}

TEST_F(Containers, LibdskReadsEveryImdTheBuilderWritesAsOurReaderDoes) {
  if (!haveDsktrans()) GTEST_SKIP() << "dsktrans (Debian's libdsk-utils) is not installed";
  const fs::path home = work() / "home";
  fs::create_directory(home);
  (void)testsupport::writeImage(
      home, ".libdskrc", Bytes(kLibdskGeometry, kLibdskGeometry + sizeof kLibdskGeometry - 1));
  std::mt19937 random(99);
  std::vector<std::pair<std::string, ImdImage>> images;
  for (int k = 0; k < 4; ++k) {
    const Disk disk = randomVolume(random).toDisk("LIBDSK");
    ImdImage image = imagebuilder::imdOf(disk, k % 2 == 1);
    if (k == 2) {
      // Deleted marks: the bytes are the dump's all the same. (dsktrans
      // stops at a sector recorded with a data error.)
      for (ImdTrack& track : image.tracks) track.sectors[1].deleted = true;
    }
    images.emplace_back("image" + std::to_string(k), image);
  }
  for (const auto& [name, image] : images) {
    SCOPED_TRACE(name);
    const std::string in = put(name + ".imd", imagebuilder::buildImd(image));
    const std::string out = (work() / (name + ".raw")).string();
    const std::string command = "HOME='" + home.string() + "' dsktrans -itype imd -otype raw " +
                                "-format qvol '" + in + "' '" + out + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string theirs = testsupport::readFile(out);
    ASSERT_EQ(theirs.size(), 409600u);
    for (const ImdTrack& track : image.tracks) {
      const int t = track.cylinder * 2 + track.head;
      for (const ImdSector& sector : track.sectors) {
        const std::size_t at = (static_cast<std::size_t>(t) * 5 + sector.r - 1) * 1024;
        const Bytes expected = sector.compressed ? Bytes(1024, sector.data[0]) : sector.data;
        EXPECT_EQ(Bytes(theirs.begin() + static_cast<long>(at),
                        theirs.begin() + static_cast<long>(at) + 1024),
                  expected)
            << "track " << t << " R" << int(sector.r);
      }
    }
    // Our reader's bytes, as quillonfile extracts them, are libdsk's.
    const auto [fromRaw, rawTree] = extract(out);
    const auto [fromImd, imdTree] = extract(in);
    EXPECT_EQ(rawTree, imdTree);
    EXPECT_EQ(fromRaw.status, fromImd.status);
  }
}

}  // namespace
