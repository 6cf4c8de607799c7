// The built quillonfile-mend: mended and merged images against what the
// built quillonfile extracts from the undamaged image, its report, and the
// safety of OUT.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#endif

#include "damaged_images.h"
#include "image_builder.h"
#include "process_runner.h"
#include "test_launcher.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using imagebuilder::Bytes;
using imagebuilder::Disk;
using imagebuilder::Sector;
using imagebuilder::Track;
using imagebuilder::VolumeBuilder;
using imagebuilder::withEveryCount;
using nlohmann::json;
using testsupport::RunResult;
using testsupport::sameBytes;
using testsupport::sameOutcome;
using testsupport::sameTree;
using testsupport::TempDir;

// The status byte given to sectors that are to count as read with errors. The reports below show
// it as 176 in JSON and as 0xB0 (data-crc) in text.
constexpr int kDataCrc = 0xB0;

// Runs the mender in a fresh directory that holds its inputs; OUT and the
// inputs are named relative to it.
class MendRun : public ::testing::Test {
 protected:
  // Hands back the bare name, not the path, because the mender runs inside this directory and
  // repeats names as given in its messages and report. A name that is already there is written
  // over, which lets a loop put in0.d88 again.
  std::string put(const std::string& name, const Bytes& bytes) {
    (void)testsupport::writeImage(work_.path(), name, bytes);
    return name;
  }
  RunResult mend(const std::vector<std::string>& args,
                 const testsupport::RunOptions& options = {}) {
    // The working directory is work_, so relative names in `args` meet the files put() wrote, and
    // a stray temporary file of the mender shows up in tree().
    return testsupport::runProgram(QUILLONFILE_MEND_EXE, args, work_.path(), options);
  }
  // Gives the file as Bytes, so that it compares directly with what buildImage returns.
  Bytes read(const std::string& name) const {
    const std::string text = testsupport::readFile(work_.path() / name);
    return Bytes(text.begin(), text.end());
  }
  testsupport::Tree tree() const { return testsupport::readTree(work_.path()); }
  const fs::path& work() const { return work_.path(); }

 private:
  // One directory for each test, not for each row or seed: a test that loops has to clear out what
  // would disturb its next round, above all OUT, which the mender refuses to replace without
  // --force.
  TempDir work_;
};

std::vector<std::string> mendArgs(const std::string& out, int inputs,
                                  std::vector<std::string> options = {}) {
  options.push_back("-o");
  options.push_back(out);
  for (int k = 0; k < inputs; ++k) options.push_back("in" + std::to_string(k) + ".d88");
  return options;
}

// ---- a random volume and random dumps of it ----

VolumeBuilder randomVolume(std::mt19937& random) {
  VolumeBuilder volume;
  // At most 6 files of 20000 bytes, which is 20 clusters of 1024 each, so 120 of the volume's 400
  // sectors: the files fit whatever is drawn.
  const int files = std::uniform_int_distribution<int>(1, 6)(random);
  for (int f = 0; f < files; ++f) {
    const auto size =
        static_cast<std::size_t>(std::uniform_int_distribution<int>(1, 20000)(random));
    volume.addFile("FILE" + std::to_string(f), "BIN", imagebuilder::patternBytes(size, random()));
  }
  return volume;
}

// The order counts: randomDumps casts 1 + random() % 3 to this type, so kNone must stay 0 and the
// three real damages must follow it as 1 to 3.
enum class Damage { kNone, kMissing, kGarbage, kShort };

struct SectorPlace {
  int track;
  int index;  // in the undamaged track
};

// Applies `damage` to sector `index` of `track` in `disk`, marking it for
// removal with an R of 0 that no volume sector has.
void damageSector(Disk& disk, int track, int index, Damage damage, unsigned seed) {
  // `index` is a place in the track, good only while the track still has all its sectors. That is
  // why a missing sector is marked here and taken out later by dropMarked.
  Sector& sector = disk.tracks[track][static_cast<std::size_t>(index)];
  switch (damage) {
    case Damage::kNone:
      break;
    case Damage::kMissing:
      sector.r = 0;
      break;
    case Damage::kGarbage:
      // The length stays and the status turns bad, so the error status is what tells this copy
      // from a clean one.
      sector.data = imagebuilder::patternBytes(sector.data.size(), seed);
      sector.status = kDataCrc;
      break;
    case Damage::kShort:
      // 1024 bytes become 512 while the status stays as it was: the copy can be known as bad by
      // its length alone.
      sector.data.resize(sector.data.size() / 2);
      break;
  }
}

// To be run once all damage to the disk is done, since it shifts the places damageSector counts
// by. The sectors that stay keep their order.
void dropMarked(Disk& disk) {
  for (auto& [t, track] : disk.tracks) {
    track.erase(
        std::remove_if(track.begin(), track.end(), [](const Sector& s) { return s.r == 0; }),
        track.end());
  }
}

// Where each sector's data ends in the built image of a single disk.
std::vector<std::vector<std::int64_t>> dataEnds(const Disk& disk) {
  // Indexed by track, then by place in the track as the disk is now, not by R. A dump must
  // therefore have its marked sectors dropped before it comes here.
  std::vector<std::vector<std::int64_t>> ends(imagebuilder::kVolumeTracks);
  std::int64_t at = imagebuilder::kHeaderSize;
  for (const auto& [t, track] : disk.tracks) {
    for (const Sector& s : track) {
      // Records follow each other without gaps after the header, in track order. With a 688-byte
      // header, 16-byte records and 1024 bytes of data, the first sector ends at 688 + 16 + 1024 =
      // 1728 and the second at 2768.
      at += imagebuilder::kRecordSize + static_cast<std::int64_t>(s.data.size());
      ends[static_cast<std::size_t>(t)].push_back(at);
    }
  }
  return ends;
}

// What one seed yields: the image to measure against, the dumps in the order they are given to the
// mender, and the sectors its report has to name.
struct Dumps {
  Bytes undamaged;
  std::vector<Bytes> dumps;
  std::set<std::pair<int, int>> lost;  // (track, R) clean in no dump
};

// Two to four dumps of a random volume, each sector clean in at least one
// of them, but for `lostSectors` sectors of tracks 1 to 79 clean in none.
Dumps randomDumps(unsigned seed, int lostSectors) {
  // The seed settles every draw below, so a failing seed can be run again by its number. The order
  // of the draws is part of that: one added or left out changes all dumps after it. The
  // distributions may draw differently in another standard library.
  std::mt19937 random(seed);
  const Disk disk = randomVolume(random).toDisk("DUMPED");
  Dumps out;
  out.undamaged = imagebuilder::buildImage({disk});
  // At least two, which the cut below relies on: it hands sectors over to a different dump.
  const int n = std::uniform_int_distribution<int>(2, 4)(random);
  constexpr int kTracks = imagebuilder::kVolumeTracks;
  constexpr int kSectors = imagebuilder::kSectorsPerTrack;
  // Which dump holds each sector clean.
  std::vector<std::vector<int>> good(kTracks, std::vector<int>(kSectors));
  // good[t][s] is the dump that is bound to keep sector s + 1 of track t clean. The others may
  // keep it as well, but nothing relies on that.
  for (auto& track : good) {
    for (int& g : track) g = std::uniform_int_distribution<int>(0, n - 1)(random);
  }
  // One dump may be cut short, after track `cutFrom`; its sectors there
  // are clean in another.
  const int cut = std::uniform_int_distribution<int>(-1, n - 1)(random);
  // A track from 60 to 79, drawn even when `cut` is -1 and no dump is shortened.
  const int cutFrom = std::uniform_int_distribution<int>(60, kTracks - 1)(random);
  if (cut >= 0) {
    for (int t = cutFrom; t < kTracks; ++t) {
      for (int& g : good[static_cast<std::size_t>(t)]) {
        // The next dump takes over, round the end: with 3 dumps and cut 2 it is dump 0. After this
        // the shortened dump owes no sector from track cutFrom on, so its end can go without
        // losing the last clean copy.
        if (g == cut) g = (cut + 1) % n;
      }
    }
  }
  std::set<std::pair<int, int>> lost;
  // The set swallows a pair drawn twice, so the loop runs until there are enough different ones.
  // It ends only while `lostSectors` is at most 79 * 5 = 395, the number of pairs there are.
  while (static_cast<int>(lost.size()) < lostSectors) {
    lost.insert({std::uniform_int_distribution<int>(1, kTracks - 1)(random),
                 std::uniform_int_distribution<int>(1, kSectors)(random)});
  }
  out.lost = lost;
  for (int k = 0; k < n; ++k) {
    // Each dump starts from the whole disk again, so damage in one does not carry over to the
    // next.
    Disk dump = disk;
    for (int t = 0; t < kTracks; ++t) {
      for (int s = 0; s < kSectors; ++s) {
        // `s` counts places from 0 and `lost` holds R, which starts at 1.
        const bool isLost = lost.count({t, s + 1}) != 0;
        Damage damage = Damage::kNone;
        // A lost sector is damaged in every dump. Another one is spared in the dump that owes it,
        // and is damaged in each of the rest with a chance of one in three.
        if (isLost || (good[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)] != k &&
                       random() % 3 == 0)) {
          // Draws 1, 2 or 3, that is kMissing, kGarbage or kShort, and so not kNone: a lost sector
          // cannot slip through clean.
          damage = static_cast<Damage>(1 + random() % 3);
        }
        damageSector(dump, t, s, damage, random());
      }
      // True counts are the mender's to find, in every dump.
      if (random() % 4 == 0) {
        for (Sector& s : dump.tracks[t]) s.sectorCount = 0;
      }
    }
    // Only now are all places in all tracks done with, and the image and the offsets below must
    // both come from the disk without its marked sectors.
    dropMarked(dump);
    Bytes bytes = imagebuilder::buildImage({dump});
    if (k == cut) {
      // Past the last sector this dump holds clean.
      std::int64_t lastGood = imagebuilder::kHeaderSize;
      // Taken from the same `dump` the image was built from, so that `i` below, the place among
      // the sectors still there, finds the end of the right one.
      const auto ends = dataEnds(dump);
      for (int t = 0; t < kTracks; ++t) {
        std::size_t i = 0;
        for (const Sector& s : dump.tracks[t]) {
          // Goes by R, not by place: once R 2 is dropped, R 3 stands at place 1 but is still
          // column 2 of `good`.
          const int g = good[static_cast<std::size_t>(t)][static_cast<std::size_t>(s.r - 1)];
          // Counts just the sectors this dump has to supply. Others that happen to be clean here
          // may fall to the cut, as the dump named in `good` holds them.
          if (g == k && s.status == 0 && s.data.size() == imagebuilder::kClusterSize &&
              lost.count({t, s.r}) == 0) {
            // The furthest end so far; cutting anywhere from there on leaves every sector this
            // dump owes whole.
            lastGood = std::max(lastGood, ends[static_cast<std::size_t>(t)][i]);
          }
          ++i;
        }
      }
      const auto size = static_cast<std::int64_t>(bytes.size());
      // The new length lies between lastGood and size - 1, so at least one byte goes and the cut
      // may fall inside a record or its data. When an owed sector ends the image there is nothing
      // to cut, and the range would be empty.
      if (lastGood < size) {
        bytes.resize(static_cast<std::size_t>(
            std::uniform_int_distribution<std::int64_t>(lastGood, size - 1)(random)));
      }
    }
    out.dumps.push_back(bytes);
  }
  return out;
}

std::set<std::pair<int, int>> namedSectors(const json& report) {
  std::set<std::pair<int, int>> named;
  for (const json& disk : report["disks"]) {
    for (const char* list : {"conflicts", "from_errors", "rebuilt", "short", "missing"}) {
      for (const json& item : disk[list]) {
        const bool fresh = named.insert({item["track"].get<int>(), item["r"].get<int>()}).second;
        EXPECT_TRUE(fresh) << list << " names a sector twice: " << item.dump();
      }
    }
  }
  return named;
}

TEST_F(MendRun, MergedDumpsExtractAsTheUndamagedImage) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Dumps dumps = randomDumps(seed, 0);
    const std::string out = "merged" + std::to_string(seed) + ".d88";
    for (std::size_t k = 0; k < dumps.dumps.size(); ++k) {
      put("in" + std::to_string(k) + ".d88", dumps.dumps[k]);
    }
    const RunResult result = mend(mendArgs(out, static_cast<int>(dumps.dumps.size()), {"--json"}));
    ASSERT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const json report = json::parse(result.out);
    EXPECT_EQ(report["status"], 0);
    EXPECT_TRUE(namedSectors(report).empty()) << result.out;
    const Bytes merged = read(out);
    EXPECT_PRED_FORMAT2(sameOutcome, testsupport::extractImage(QUILLONFILE_EXE, merged),
                        testsupport::extractImage(QUILLONFILE_EXE, dumps.undamaged));
    TempDir checkDir;
    const RunResult checked = testsupport::runProgram(
        QUILLONFILE_CHECK_EXE,
        {"--json", testsupport::writeImage(checkDir.path(), "m.d88", merged)}, checkDir.path());
    EXPECT_EQ(checked.status, 0) << checked.out;
    const json checkReport = json::parse(checked.out);
    for (const json& disk : checkReport["disks"]) {
      for (const json& file : disk["files"]) EXPECT_EQ(file["status"], "ok") << file.dump();
    }
    for (const auto& entry : fs::directory_iterator(work())) fs::remove(entry.path());
  }
}

TEST_F(MendRun, SectorsCleanInNoDumpAreNamedAndGiveStatus1) {
  for (unsigned seed = 101; seed <= 108; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // One to three lost sectors: seed 101 gives 1 + 101 % 3 = 3, seed 102 gives 1 and seed 103
    // gives 2.
    const Dumps dumps = randomDumps(seed, 1 + static_cast<int>(seed % 3));
    for (std::size_t k = 0; k < dumps.dumps.size(); ++k) {
      put("in" + std::to_string(k) + ".d88", dumps.dumps[k]);
    }
    const RunResult result =
        mend(mendArgs("merged.d88", static_cast<int>(dumps.dumps.size()), {"--json"}));
    ASSERT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
    const json report = json::parse(result.out);
    EXPECT_EQ(report["status"], 1);
    // Equal in both directions: a lost sector that goes unnamed fails, and so does one that is
    // named though some dump has it clean.
    EXPECT_EQ(namedSectors(report), dumps.lost) << result.out;
    // OUT has the same name for every seed here, and without --force the mender would refuse the
    // next one.
    for (const auto& entry : fs::directory_iterator(work())) fs::remove(entry.path());
  }
}

// ---- one input ----

TEST_F(MendRun, ACountZeroImageMendedAloneIsTheImageWithTrueCounts) {
  VolumeBuilder volume;
  volume.addFile("README", "TXT", imagebuilder::patternBytes(1500, 1));
  volume.addFile("DATA", "BIN", imagebuilder::patternBytes(9000, 2));
  const Disk disk = volume.toDisk("COUNTS");
  struct Row {
    const char* name;
    std::size_t disks;
  };
  // A disk is some 416 KB: five of them run OUT past the mender's 1 MiB
  // buffer, so that sector data goes to the file in several writes and
  // the headers of the disks that start in an earlier write are written
  // over in the file.
  const Row rows[] = {{"two disks", 2}, {"five disks, past one buffer", 5}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes trueCounts = imagebuilder::buildImage(std::vector<Disk>(row.disks, disk));
    put("in0.d88", imagebuilder::buildImage(std::vector<Disk>(row.disks, withEveryCount(disk, 0))));
    const RunResult result = mend(mendArgs("out.d88", 1, {"--json", "--force"}));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_PRED_FORMAT2(sameBytes, read("out.d88"), trueCounts);
    const json report = json::parse(result.out);
    ASSERT_EQ(report["disks"].size(), row.disks);
    for (const json& d : report["disks"]) {
      EXPECT_EQ(d["counts_rewritten"], 400);
      EXPECT_EQ(d["sectors"], 400);
    }
    EXPECT_EQ(report["files"]["ok"], 2 * row.disks);
    EXPECT_PRED_FORMAT2(sameOutcome, testsupport::extractImage(QUILLONFILE_EXE, read("out.d88")),
                        testsupport::extractImage(QUILLONFILE_EXE, trueCounts));
  }
}

TEST_F(MendRun, AnImageFromAPipeIsMendedAsFromAFile) {
  if (!testsupport::processOptionsSupported()) GTEST_SKIP() << "no pipes to the child here";
  VolumeBuilder volume;
  volume.addFile("PIPED", "TXT", imagebuilder::patternBytes(3000, 3));
  const Disk disk = volume.toDisk("PIPE");
  testsupport::RunOptions options;
  options.standardInput =
      testsupport::asString(imagebuilder::buildImage({withEveryCount(disk, 0)}));
  const RunResult result = mend({"-o", "out.d88", "/dev/stdin"}, options);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_PRED_FORMAT2(sameBytes, read("out.d88"), imagebuilder::buildImage({disk}));
}

// A sector a track holds twice: both copies stay, in the track's order,
// and only the first, which the run reads, is told as taken from errors
// or short; a clean later copy does not stand in for it.
TEST_F(MendRun, OneDumpKeepsASectorHeldTwiceAndTellsItsFirstCopy) {
  VolumeBuilder volume;
  volume.addFile("TWICE", "BIN", imagebuilder::patternBytes(3000, 4));
  Disk disk = volume.toDisk("TWICE");
  Sector crc = disk.tracks[3][0];
  crc.status = kDataCrc;
  disk.tracks[3].insert(disk.tracks[3].begin(), crc);
  Sector cut = disk.tracks[4][1];
  cut.data.resize(512);
  disk.tracks[4].insert(disk.tracks[4].begin() + 1, cut);
  Sector later = disk.tracks[5][2];
  later.status = kDataCrc;
  disk.tracks[5].push_back(later);
  const Bytes image = imagebuilder::buildImage({disk});
  put("in0.d88", image);
  const RunResult result = mend(mendArgs("out.d88", 1, {"--json"}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 1);
  EXPECT_PRED_FORMAT2(sameBytes, read("out.d88"), image) << "true counts already: OUT is the input";
  const json report = json::parse(result.out);
  const json& d = report["disks"][0];
  EXPECT_EQ(d["sectors"], 403);
  EXPECT_EQ(d["from"], json::parse("[403]"));
  EXPECT_EQ(d["from_errors"], json::parse(R"([{"track": 3, "c": 1, "h": 1, "r": 1, "n": 3,
      "status": 176, "meaning": "data-crc", "deleted": false, "taken": 0}])"));
  EXPECT_EQ(d["short"], json::parse(R"([{"track": 4, "c": 2, "h": 0, "r": 2, "n": 3, "bytes": 512,
      "taken": 0}])"));
  EXPECT_EQ(d["conflicts"], json::array());
  EXPECT_EQ(d["missing"], json::array());
}

// A copy of more than 128 << N data bytes read without error is full and
// clean: the run reads its first 1024 bytes, which decide whether copies
// agree, and OUT keeps all its bytes.
TEST_F(MendRun, ACleanCopyLongerThanItsSizeIsFull) {
  const Disk trueDisk = testsupport::longSectorTrueDisk();
  const Disk longDisk = testsupport::longSectorDisk();
  const Disk crcDisk = testsupport::longSectorCrcDisk();
  // Clean, 1,040 bytes, the first 1,024 of them wrong.
  Disk wrongDisk = longDisk;
  wrongDisk.tracks.at(2).at(2).data = crcDisk.tracks.at(2).at(2).data;
  wrongDisk.tracks.at(2).at(2).data.resize(1040);
  struct Row {
    const char* name;
    std::vector<Disk> dumps;
    Disk out;
    int status;
    const char* from;
    const char* conflicts;
  };
  const Row rows[] = {
      {"one dump", {longDisk}, longDisk, 0, "[400]", "[]"},
      {"merged after a copy with a data CRC error",
       {crcDisk, longDisk},
       longDisk,
       0,
       "[399, 1]",
       "[]"},
      {"merged before a 1,024-byte copy it agrees with",
       {longDisk, trueDisk},
       longDisk,
       0,
       "[400, 0]",
       "[]"},
      {"merged after a 1,024-byte copy it agrees with",
       {trueDisk, longDisk},
       trueDisk,
       0,
       "[400, 0]",
       "[]"},
      {"its first 1,024 bytes differ from two clean copies",
       {trueDisk, wrongDisk, trueDisk},
       trueDisk,
       1,
       "[400, 0, 0]",
       R"([{"track": 2, "c": 1, "h": 0, "r": 3, "n": 3, "groups": [[0, 2], [1]], "taken": 0}])"},
  };
  const testsupport::Outcome extracted =
      testsupport::extractImage(QUILLONFILE_EXE, imagebuilder::buildImage({trueDisk}));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& entry : fs::directory_iterator(work())) fs::remove(entry.path());
    for (std::size_t k = 0; k < row.dumps.size(); ++k) {
      put("in" + std::to_string(k) + ".d88", imagebuilder::buildImage({row.dumps[k]}));
    }
    const RunResult result =
        mend(mendArgs("out.d88", static_cast<int>(row.dumps.size()), {"--json"}));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, row.status);
    const Bytes out = read("out.d88");
    EXPECT_PRED_FORMAT2(sameBytes, out, imagebuilder::buildImage({row.out}));
    const json report = json::parse(result.out);
    const json& d = report["disks"][0];
    EXPECT_EQ(d["from"], json::parse(row.from));
    EXPECT_EQ(d["conflicts"], json::parse(row.conflicts));
    EXPECT_EQ(d["short"], json::array());
    EXPECT_EQ(d["from_errors"], json::array());
    EXPECT_EQ(report["files"]["ok"], 1);
    EXPECT_PRED_FORMAT2(sameOutcome, testsupport::extractImage(QUILLONFILE_EXE, out), extracted);
  }
}

// ---- bad inputs ----

Bytes trailing(Bytes image, std::size_t bytes) {
  const Bytes tail = imagebuilder::patternBytes(bytes, 77);
  image.insert(image.end(), tail.begin(), tail.end());
  return image;
}

Disk smallDisk() {
  // Three tracks of two 256-byte sectors, 688 + 6 * (16 + 256) = 2320 bytes as an image. Each
  // sector has its own pattern seed, from 1 to 22, so a sector put in the wrong place shows.
  Disk disk;
  disk.name = "SMALL";
  for (int t = 0; t < 3; ++t) {
    for (int r = 1; r <= 2; ++r) {
      Sector s;
      s.c = static_cast<std::uint8_t>(t / 2);
      s.h = static_cast<std::uint8_t>(t % 2);
      s.r = static_cast<std::uint8_t>(r);
      s.n = 1;
      s.data = imagebuilder::patternBytes(256, static_cast<unsigned>(t * 10 + r));
      disk.tracks[t].push_back(s);
    }
  }
  return disk;
}

// Takes a plain function pointer, so a lambda without captures can state a row's one change in
// place.
Disk smallDiskWith(void (*change)(Disk&)) {
  Disk disk = smallDisk();
  change(disk);
  return disk;
}

// One kind of bad input and what the mender makes of it. Status 2 means that no OUT is written,
// and then `findings` and `again` are not looked at.
struct BadInputRow {
  const char* name;
  Bytes image;
  int status;
  std::string err;       // exact; with OUT not written when the status is 2
  std::string findings;  // the report's "findings", as compact JSON
  // The findings of OUT mended again: none, but for tracks that share an
  // offset, which OUT's tracks do as well.
  std::string again = "[]";
};

std::vector<BadInputRow> badInputRows() {
  const std::string noDisk =
      "quillonfile-mend: 'in0.d88' holds no disk with any sector record: not a D88 image\n";
  // One disk more than the 64 the mender takes.
  std::vector<Disk> many(65, smallDisk());
  return {
      {"an empty file", {}, 2, noDisk, ""},
      {"fewer bytes than a disk header", imagebuilder::patternBytes(500, 1), 2, noDisk, ""},
      {"a disk header and no record", imagebuilder::buildImage({Disk{}}), 2, noDisk, ""},
      {"random bytes", imagebuilder::patternBytes(5000, 9), 2, noDisk, ""},
      {"more than 64 disks", imagebuilder::buildImage(many), 0, "",
       R"([{"input":0,"kind":"too-many-disks"}])"},
      {"a size field past the end",
       imagebuilder::buildImage({smallDiskWith([](Disk& d) { d.size = 100000; })}), 0, "",
       R"([{"disk":0,"input":0,"kind":"size-past-end"}])"},
      {"tracks that share an offset",
       imagebuilder::buildImage({smallDiskWith([](Disk& d) { d.trackOffsets[5] = 688; })}), 0, "",
       R"([{"disk":0,"input":0,"kind":"shared-offset","track":5,"tracks":1}])",
       R"([{"disk":0,"input":0,"kind":"shared-offset","track":5,"tracks":1}])"},
      {"a track offset past the disk",
       imagebuilder::buildImage({smallDiskWith([](Disk& d) { d.trackOffsets[7] = 900000; })}), 0,
       "", R"([{"disk":0,"input":0,"kind":"track-past-disk","track":7,"tracks":1}])"},
      {"data that runs past its track", imagebuilder::buildImage({smallDiskWith([](Disk& d) {
         // Changes the size the record states, not the data. The second sector's own 256 bytes,
         // then the 16-byte record and 256 bytes of data that open track 1, make 528, so the claim
         // runs to the end of the next track's first sector.
         d.tracks[0][1].dataSize = 256 + 16 + 256;
       })}),
       0, "", R"([{"disk":0,"input":0,"kind":"data-past-track","track":0,"tracks":1}])"},
      {"an image cut inside a sector",
       [] {
         Bytes image = imagebuilder::buildImage({smallDisk()});
         // Leaves 156 of the last sector's 256 bytes. The header still states the full size, so
         // the row expects two findings: the size past the end, and the cut on track 2.
         image.resize(image.size() - 100);
         return image;
       }(),
       0, "",
       R"([{"disk":0,"input":0,"kind":"size-past-end"},)"
       R"({"disk":0,"input":0,"kind":"cut-end","track":2,"tracks":1}])"},
      {"bytes after the last disk", trailing(imagebuilder::buildImage({smallDisk()}), 1000), 0, "",
       "[]"},
  };
}

TEST_F(MendRun, BadInputsGiveALineAndTheSoundResult) {
  for (const BadInputRow& row : badInputRows()) {
    SCOPED_TRACE(row.name);
    for (const auto& entry : fs::directory_iterator(work())) fs::remove(entry.path());
    put("in0.d88", row.image);
    const RunResult result = mend(mendArgs("out.d88", 1, {"--json"}));
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, testsupport::textStream(row.err));
    if (row.status == 2) {
      EXPECT_PRED_FORMAT2(sameTree, tree(),
                          (testsupport::Tree{{"in0.d88", testsupport::asString(row.image)}}));
      continue;
    }
    const json report = json::parse(result.out);
    EXPECT_EQ(report["findings"].dump(), row.findings);
    // What was kept is a clean image: mended again, it stays byte for byte
    // the same and has nothing new to say.
    fs::rename(work() / "out.d88", work() / "in0.d88");
    const Bytes first = read("in0.d88");
    const RunResult again = mend(mendArgs("out.d88", 1, {"--json"}));
    EXPECT_EQ(again.err, "");
    EXPECT_PRED_FORMAT2(sameBytes, read("out.d88"), first);
    EXPECT_EQ(json::parse(again.out)["findings"].dump(), row.again);
  }
}

TEST_F(MendRun, TrailingBytesAreLeftOutAndCounted) {
  const Bytes image = imagebuilder::buildImage({smallDisk()});
  for (std::size_t extra : {std::size_t{100}, std::size_t{688}, std::size_t{5000}}) {
    SCOPED_TRACE(extra);
    put("in0.d88", trailing(image, extra));
    fs::remove(work() / "out.d88");
    const RunResult result = mend(mendArgs("out.d88", 1, {"--json"}));
    EXPECT_EQ(result.err, "");
    EXPECT_PRED_FORMAT2(sameBytes, read("out.d88"), image);
    EXPECT_EQ(json::parse(result.out)["inputs"][0]["trailing_dropped"], extra);
  }
}

// A pipe past the 2^31 bytes the offsets address: its copy keeps those, and
// the report tells it of the input, in the text and in the JSON; 2^31
// bytes exactly are read whole, with nothing to tell. What the cut drops
// lies past every disk, so OUT and the status are those of the image
// alone. The runner makes the pipe's zeros as it feeds them.
TEST_F(MendRun, APipePastTheOffsetsLimitIsCutAndToldOfTheInput) {
  constexpr long long kCopyLimit = 1LL << 31;
  VolumeBuilder volume;
  volume.addFile("DATA", "BIN", imagebuilder::patternBytes(5000, 4));
  const Bytes image = imagebuilder::buildImage({volume.toDisk("PIPED")});
  put("in0.d88", image);
  const RunResult alone = mend(mendArgs("out.d88", 1));
  ASSERT_EQ(alone.status, 0);
  const std::string firstLine = testsupport::textStream("input 0: in0.d88: 1 disk\n");
  ASSERT_EQ(alone.out.substr(0, firstLine.size()), firstLine);
  const std::string dropped = std::to_string(kCopyLimit - static_cast<long long>(image.size()));
  const std::string pipedLine = testsupport::textStream("input 0: -: 1 disk, " + dropped +
                                                        " bytes after the last disk left out\n");
  const std::string cutLine = testsupport::textStream(
      "input 0: the standard input or pipe holds more than 2147483648 bytes (2 GiB): only the "
      "first 2147483648 are read\n");
  const std::string rest = alone.out.substr(firstLine.size());
  struct Row {
    const char* name;
    long long size;
    bool json;
    std::string out;  // the text; for the JSON, its "findings"
  };
  const Row rows[] = {
      {"exactly 2^31 bytes", kCopyLimit, false, pipedLine + rest},
      {"one byte more", kCopyLimit + 1, false, pipedLine + cutLine + rest},
      {"one byte more, JSON", kCopyLimit + 1, true, R"([{"input":0,"kind":"past-copy-limit"}])"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(work() / "out.d88");
    testsupport::RunOptions options;
    options.standardInput = testsupport::asString(image);
    options.standardInputZeros = row.size - static_cast<long long>(image.size());
    const RunResult result =
        mend(row.json ? std::vector<std::string>{"--json", "-o", "out.d88", "-"}
                      : std::vector<std::string>{"-o", "out.d88", "-"},
             options);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_PRED_FORMAT2(sameBytes, read("out.d88"), image);
    if (!row.json) {
      EXPECT_PRED_FORMAT2(sameBytes, result.out, row.out);
      continue;
    }
    const json report = json::parse(result.out);
    EXPECT_EQ(report["findings"].dump(), row.out);
    EXPECT_EQ(report["inputs"][0]["trailing_dropped"].dump(), dropped);
    EXPECT_EQ(report["status"], 0);
  }
}

// ---- OUT ----

struct RefusalRow {
  // One command line that must end with status 2, with exactly `err` on standard error, and with
  // the directory as `prepare` left it.
  const char* name;
  // Makes what is in OUT's place; false where this host cannot (links
  // under wine).
  bool (*prepare)(const fs::path& dir);
  std::vector<std::string> args;
  std::string err;
};

std::vector<RefusalRow> refusalRows() {
  // The usage lines that end each usage error (tests/command_line_test.cpp
  // has every error).
  const std::string usageLines =
      "Usage: quillonfile-mend [--json] [--force] [--no-rebuild] -o OUT IMAGE...\n"
      "       quillonfile-mend -h | --help | --version\n";
  const auto nothing = [](const fs::path&) { return true; };
  const auto existing = [](const fs::path& dir) {
    (void)testsupport::writeImage(dir, "out.d88", Bytes{'o', 'l', 'd'});
    return true;
  };
  const auto hardLink = [](const fs::path& dir) {
    std::error_code error;
    fs::create_hard_link(dir / "in0.d88", dir / "out.d88", error);
    return !error;
  };
  const auto symlink = [](const fs::path& dir) {
    std::error_code error;
    fs::create_symlink("in0.d88", dir / "out.d88", error);
    return !error;
  };
  const auto directory = [](const fs::path& dir) { return fs::create_directory(dir / "out.d88"); };
  return {
      {"no -o", nothing, {"in0.d88"}, "quillonfile-mend: no '-o OUT' given\n" + usageLines},
      {"-o without OUT",
       nothing,
       {"in0.d88", "-o"},
       "quillonfile-mend: option '-o' needs the image to write\n" + usageLines},
      {"-o -",
       nothing,
       {"-o", "-", "in0.d88"},
       "quillonfile-mend: OUT must be a file: the image is written beside it first\n" + usageLines},
      {"no input", nothing, {"-o", "out.d88"}, "quillonfile-mend: no image given\n" + usageLines},
      {"17 inputs", nothing, mendArgs("out.d88", 17),
       "quillonfile-mend: at most 16 images\n" + usageLines},
      {"an unknown option",
       nothing,
       {"--fast", "-o", "out.d88", "in0.d88"},
       "quillonfile-mend: unknown option '--fast'\n" + usageLines},
      {"an input that is not there",
       nothing,
       {"-o", "out.d88", "nope.d88"},
       "quillonfile-mend: cannot open 'nope.d88': No such file or directory\n"},
      {"OUT exists",
       existing,
       {"-o", "out.d88", "in0.d88"},
       "quillonfile-mend: refused: 'out.d88' exists (--force replaces it)\n"},
      {"OUT is the input",
       nothing,
       {"--force", "-o", "in0.d88", "in0.d88"},
       "quillonfile-mend: refused: 'in0.d88' is input 0 ('in0.d88'): an input is never "
       "written over\n"},
      {"OUT is a hard link of the input",
       hardLink,
       {"--force", "-o", "out.d88", "in0.d88"},
       "quillonfile-mend: refused: 'out.d88' is input 0 ('in0.d88'): an input is never "
       "written over\n"},
      {"OUT is a link to the input",
       symlink,
       {"--force", "-o", "out.d88", "in0.d88"},
       "quillonfile-mend: refused: 'out.d88' is input 0 ('in0.d88'): an input is never "
       "written over\n"},
      {"OUT is a directory",
       directory,
       {"--force", "-o", "out.d88", "in0.d88"},
       "quillonfile-mend: refused: 'out.d88' is a directory\n"},
      {"OUT in a directory that is not there",
       nothing,
       {"-o", "no/out.d88", "in0.d88"},
       "quillonfile-mend: cannot write 'no/out.d88': No such file or directory\n"},
  };
}

TEST_F(MendRun, RefusalsLeaveEveryFileAsItWas) {
  const Bytes image = imagebuilder::buildImage({smallDisk()});
  for (const RefusalRow& row : refusalRows()) {
    SCOPED_TRACE(row.name);
    for (const auto& entry : fs::directory_iterator(work())) fs::remove_all(entry.path());
    put("in0.d88", image);
    if (!row.prepare(work())) continue;
    const testsupport::Tree before = tree();
    const RunResult result = mend(row.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, testsupport::textStream(row.err));
    EXPECT_PRED_FORMAT2(sameTree, tree(), before);
  }
}

struct OutNameCase {
  const char* label;
  std::string out;
};

// The temporary file has a short name of its own in OUT's directory, so
// that it fits wherever OUT's name fits, up to the 255 bytes a name may
// have; nothing but OUT is left beside the input.
TEST_F(MendRun, AnOutNameOfAnyLengthTheHostTakesIsWritten) {
  const std::string longest = std::string(251, 'o') + ".d88";
  const std::vector<OutNameCase> cases = {
      {"a name of 255 bytes", longest},
      {"a name of 255 bytes in a directory", "sub/" + longest},
      {"a name of one byte", "o"},
  };
  const Bytes image = imagebuilder::buildImage({smallDisk()});
  for (const OutNameCase& row : cases) {
    SCOPED_TRACE(row.label);
    for (const auto& entry : fs::directory_iterator(work())) fs::remove_all(entry.path());
    put("in0.d88", imagebuilder::buildImage({withEveryCount(smallDisk(), 0)}));
    fs::create_directory(work() / "sub");
    const RunResult result = mend({"-o", row.out, "in0.d88"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_PRED_FORMAT2(sameBytes, read(row.out), image);
    EXPECT_EQ(tree().size(), 3u) << "OUT, the input and the directory, and nothing else";
  }
}

TEST_F(MendRun, ForceReplacesALinkItselfNeverItsTarget) {
  const Bytes image = imagebuilder::buildImage({withEveryCount(smallDisk(), 0)});
  put("in0.d88", image);
  put("other.bin", Bytes{'k', 'e', 'e', 'p'});
  std::error_code error;
  fs::create_symlink("other.bin", work() / "out.d88", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  const RunResult result = mend({"--force", "-o", "out.d88", "in0.d88"});
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(fs::is_symlink(work() / "out.d88"));
  EXPECT_PRED_FORMAT2(sameBytes, read("out.d88"), imagebuilder::buildImage({smallDisk()}));
  EXPECT_PRED_FORMAT2(sameBytes, read("other.bin"), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_PRED_FORMAT2(sameBytes, read("in0.d88"), image);
  EXPECT_EQ(tree().size(), 3u) << "no temporary file is left";
}

// ---- the report of a merge ----

// A one-file volume dumped three times: track 2 R1 clean in all three but
// different in dump 1; track 3 R1 recorded with a data CRC error in dumps
// 0 and 2, the same bytes in both, and with no data mark in dump 1, which
// makes the file suspect; track 4 R1 with a data CRC error in all three, a
// bit or two of it read wrong in each, never the same, so it is rebuilt;
// track 6 R1, past the file, in none, and R2 short in dump 0 and not in
// the others; track 8 R2 not in dump 0; dump 0 with track 7's counts 0,
// dump 1 with bytes after its disk, dump 2 with every count 0.
std::vector<Bytes> threeDumps() {
  VolumeBuilder volume;
  volume.addFile("HELLO", "TXT", imagebuilder::patternBytes(5 * 1024 * 4, 5));
  const Disk disk = volume.toDisk("THREE");
  std::vector<Disk> dumps(3, disk);
  dumps[1].tracks[2][0].data = imagebuilder::patternBytes(1024, 21);
  const std::vector<std::vector<std::size_t>> flips = {{5}, {6, 900}, {901}};
  for (std::size_t k = 0; k < 3; ++k) {
    Sector& crc = dumps[k].tracks[3][0];
    crc.status = k == 1 ? 0xF0 : kDataCrc;
    crc.data = imagebuilder::patternBytes(1024, k == 1 ? 31 : 30);
    Sector& weak = dumps[k].tracks[4][0];
    weak.status = kDataCrc;
    weak.data = imagebuilder::withBitsFlipped(weak.data, flips[k]);
  }
  for (Disk& dump : dumps) dump.tracks[6].erase(dump.tracks[6].begin());
  dumps[0].tracks[6][0].data.resize(512);
  dumps[1].tracks[6].erase(dumps[1].tracks[6].begin());
  dumps[2].tracks[6].erase(dumps[2].tracks[6].begin());
  dumps[0].tracks[8].erase(dumps[0].tracks[8].begin() + 1);
  for (Sector& s : dumps[0].tracks[7]) s.sectorCount = 0;
  dumps[2] = withEveryCount(dumps[2], 0);
  return {imagebuilder::buildImage({dumps[0]}), trailing(imagebuilder::buildImage({dumps[1]}), 100),
          imagebuilder::buildImage({dumps[2]})};
}

// `sources` of a disk every one of whose sectors came from input 0 but for
// `others`: (track, R) and what it says there instead.
json sourcesAllFrom0(const std::vector<std::pair<std::pair<int, int>, json>>& others) {
  json sources = json::array();
  for (int t = 0; t < imagebuilder::kVolumeTracks; ++t) sources.push_back({0, 0, 0, 0, 0});
  for (const auto& [sector, source] : others) sources[sector.first][sector.second - 1] = source;
  return sources;
}

TEST_F(MendRun, TheReportOfAThreeDumpMergeWithAConflict) {
  const std::vector<Bytes> dumps = threeDumps();
  for (std::size_t k = 0; k < dumps.size(); ++k) put("in" + std::to_string(k) + ".d88", dumps[k]);
  const RunResult text = mend(mendArgs("text.d88", 3));
  EXPECT_EQ(text.err, "");
  EXPECT_EQ(text.status, 1);
  EXPECT_PRED_FORMAT2(
      sameBytes, text.out,
      testsupport::textStream(
          "input 0: in0.d88: 1 disk\n"
          "input 1: in1.d88: 1 disk, 100 bytes after the last disk left out\n"
          "input 2: in2.d88: 1 disk\n"
          "wrote text.d88\n"
          "disk 0: 399 sectors (397 from input 0, 1 from input 1, 1 rebuilt), 9 sector counts "
          "rewritten, size 415136 (was 414096 414608 414608)\n"
          "  conflict: track 2 C1 H0 R1 N3: clean copies differ (inputs 0 2 | 1); taken from "
          "input 0\n"
          "  from errors: track 3 C1 H1 R1 N3: no clean copy; taken with status 0xB0 "
          "(data-crc) from input 0\n"
          "  rebuilt: track 4 C2 H0 R1 N3: no clean copy; each bit as most copies with a data "
          "CRC error hold (inputs 0 1 2, which differ in 2 bytes), no bit tied\n"
          "  short: track 6 C3 H0 R2 N3: no full copy; taken with 512 bytes from input 0\n"
          "  missing: 1 sector no input holds (track/R): 6/R1\n"
          "quillonfile will now extract 1 file: 0 ok, 1 suspect, 0 damaged\n"));
  const RunResult jsonRun = mend(mendArgs("json.d88", 3, {"--json"}));
  EXPECT_EQ(jsonRun.err, "");
  EXPECT_EQ(jsonRun.status, 1);
  EXPECT_PRED_FORMAT2(sameBytes, read("json.d88"), read("text.d88"));
  json expected = json::parse(R"({
    "inputs": [{"path": "in0.d88", "disks": 1, "trailing_dropped": 0},
               {"path": "in1.d88", "disks": 1, "trailing_dropped": 100},
               {"path": "in2.d88", "disks": 1, "trailing_dropped": 0}],
    "output": "json.d88",
    "status": 1,
    "findings": [],
    "disks": [{
      "index": 0, "sectors": 399, "from": [397, 1, 0], "counts_rewritten": 9,
      "size": {"old": [414096, 414608, 414608], "new": 415136},
      "conflicts": [{"track": 2, "c": 1, "h": 0, "r": 1, "n": 3, "groups": [[0, 2], [1]],
                     "taken": 0}],
      "from_errors": [{"track": 3, "c": 1, "h": 1, "r": 1, "n": 3, "status": 176,
                       "meaning": "data-crc", "deleted": false, "taken": 0}],
      "rebuilt": [{"track": 4, "c": 2, "h": 0, "r": 1, "n": 3, "copies": [0, 1, 2],
                   "differing": 2, "ties": 0}],
      "short": [{"track": 6, "c": 3, "h": 0, "r": 2, "n": 3, "bytes": 512, "taken": 0}],
      "missing": [{"track": 6, "r": 1}],
      "findings": []
    }],
    "files": {"files": 1, "ok": 0, "suspect": 1, "damaged": 0, "other": 0}
  })");
  expected["disks"][0]["sources"] =
      sourcesAllFrom0({{{4, 1}, "rebuilt"}, {{6, 1}, nullptr}, {{8, 2}, 1}});
  EXPECT_EQ(json::parse(jsonRun.out), expected);
}

}  // namespace

namespace {

TEST_F(MendRun, DumpsOfDifferentDisksAreNotMerged) {
  VolumeBuilder first;
  VolumeBuilder second;
  first.addFile("FIRST", "BIN", imagebuilder::patternBytes(350000, 1));
  second.addFile("SECOND", "BIN", imagebuilder::patternBytes(350000, 2));
  const Disk a = first.toDisk("A");
  // Three disks, so that the third is written again past what the output's
  // buffer holds: over bytes already in the file.
  const Bytes firstImage = imagebuilder::buildImage({a, a, a});
  put("in0.d88", firstImage);
  put("in1.d88", imagebuilder::buildImage({a, a, second.toDisk("B")}));
  const RunResult result = mend(mendArgs("out.d88", 2, {"--json"}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 1);
  EXPECT_PRED_FORMAT2(sameBytes, read("out.d88"), firstImage);
  const json disks = json::parse(result.out)["disks"];
  ASSERT_EQ(disks.size(), 3u);
  EXPECT_EQ(disks[0]["findings"], json::array());
  EXPECT_EQ(disks[2]["from"], json::parse("[400, 0]"));
  EXPECT_EQ(disks[2]["findings"], json::parse(R"([{"input": 1, "kind": "name-differs"},
                            {"input": 0, "kind": "different-disks"}])"));
  EXPECT_EQ(disks[2]["sources"], sourcesAllFrom0({}));
  // The text tells it under the disk's line, of the input OUT takes it from.
  const RunResult text = mend(mendArgs("text.d88", 2));
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.out.find(testsupport::textStream(
                "\n  input 0 alone: most sectors clean in two inputs differ, so the dumps look "
                "like different disks and are not merged\n")),
            std::string::npos)
      << text.out;
}

}  // namespace

namespace {

// A merged track past the 256 records a scan takes is cut back to them:
// the sectors left out are missing, and nothing else is said of them.
TEST_F(MendRun, SectorsAFullTrackLeavesOutAreMissingAndNothingElse) {
  VolumeBuilder volume;
  volume.addFile("FULL", "BIN", imagebuilder::patternBytes(1024, 61));
  const Disk disk = volume.toDisk("FULL");
  // Dump 0's track 5: 256 records of no volume sector.
  Disk crowded = disk;
  crowded.tracks[5].clear();
  for (int i = 0; i < 256; ++i) {
    Sector junk;
    junk.c = static_cast<std::uint8_t>(100 + i / 128);
    junk.r = static_cast<std::uint8_t>(10 + i % 128);
    junk.n = 0;
    junk.data = imagebuilder::patternBytes(128, static_cast<unsigned>(i));
    crowded.tracks[5].push_back(junk);
  }
  // The others hold its R2 with a data CRC error (rebuilt), R3 with one in
  // two of them and not in the third (from errors), R4 clean and otherwise
  // in dump 1 (a conflict), R5 short.
  std::vector<Disk> dumps(3, disk);
  for (std::size_t k = 0; k < dumps.size(); ++k) {
    Track& track = dumps[k].tracks[5];
    track[1].status = kDataCrc;
    track[1].data = imagebuilder::withBitsFlipped(track[1].data, {k});
    track[2].status = kDataCrc;
    if (k == 0) track[3].data = imagebuilder::patternBytes(1024, 62);
    track[4].data.resize(100);
  }
  imagebuilder::dropSector(dumps[2], 5, 3);
  put("in0.d88", imagebuilder::buildImage({crowded}));
  for (std::size_t k = 0; k < dumps.size(); ++k) {
    put("in" + std::to_string(k + 1) + ".d88", imagebuilder::buildImage({dumps[k]}));
  }
  const RunResult result = mend(mendArgs("out.d88", 4, {"--json"}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 1);
  const json disk0 = json::parse(result.out).at("disks").at(0);
  for (const char* list : {"conflicts", "from_errors", "rebuilt", "short"}) {
    EXPECT_EQ(disk0.at(list), json::array()) << list;
  }
  EXPECT_EQ(disk0.at("missing"), json::parse(R"([{"track": 5, "r": 1}, {"track": 5, "r": 2},
      {"track": 5, "r": 3}, {"track": 5, "r": 4}, {"track": 5, "r": 5}])"));
  EXPECT_EQ(disk0.at("findings"), json::parse(R"([{"input": 1, "kind": "track-full"}])"));
  EXPECT_EQ(disk0.at("from"), json::parse("[651, 0, 0, 0]"))
      << "the records left out are no input's";
  EXPECT_EQ(disk0.at("sources").at(5), json::parse("[null, null, null, null, null]"));
}

}  // namespace

namespace {

// ---- a sector rebuilt from bad reads ----

// A volume whose one file runs over track 3 R1, the sector each dump below
// reads its own way.
constexpr int kWeakTrack = 3;
constexpr int kWeakR = 1;

Disk weakVolume() {
  VolumeBuilder volume;
  volume.addFile("WEAK", "BIN", imagebuilder::patternBytes(12 * 1024, 41));
  return volume.toDisk("WEAK");
}

// One dump's copy of the weak sector: what the drive said, the bits it read
// wrong, and how many data bytes it holds (past 1,024: bytes of no sector).
struct WeakCopy {
  int status = kDataCrc;
  std::vector<std::size_t> flips;
  std::size_t size = imagebuilder::kClusterSize;
  int deletedMark = 0;
};

Disk withWeakCopy(Disk disk, const WeakCopy& copy) {
  Sector& sector = disk.tracks.at(kWeakTrack).at(kWeakR - 1);
  sector.data = imagebuilder::withBitsFlipped(sector.data, copy.flips);
  sector.data.resize(copy.size, 0xE5);
  sector.status = static_cast<std::uint8_t>(copy.status);
  sector.deletedMark = static_cast<std::uint8_t>(copy.deletedMark);
  return disk;
}

// Three sets of `each` bits of a 1,024-byte sector, no bit in two of them.
std::vector<std::vector<std::size_t>> disjointFlips(unsigned seed, std::size_t each) {
  std::vector<std::size_t> bits(imagebuilder::kClusterSize * 8);
  for (std::size_t b = 0; b < bits.size(); ++b) bits[b] = b;
  std::mt19937 random(seed);
  std::shuffle(bits.begin(), bits.end(), random);
  std::vector<std::vector<std::size_t>> sets;
  for (std::size_t k = 0; k < 3; ++k) {
    sets.emplace_back(bits.begin() + static_cast<std::ptrdiff_t>(k * each),
                      bits.begin() + static_cast<std::ptrdiff_t>((k + 1) * each));
  }
  return sets;
}

std::size_t bytesTouched(const std::vector<std::vector<std::size_t>>& sets) {
  std::set<std::size_t> bytes;
  for (const auto& set : sets) {
    for (const std::size_t bit : set) bytes.insert(bit / 8);
  }
  return bytes.size();
}

struct RebuildRow {
  std::string name;
  std::vector<WeakCopy> copies;  // one per dump
  std::vector<std::string> options;
  // OUT's weak sector: the record of dump `recordFrom`, and either the true
  // bytes with `rebuiltFlips` flipped (rebuilt) or that dump's copy whole.
  int recordFrom = 0;
  std::optional<std::vector<std::size_t>> rebuiltFlips;
  int status = 1;
  std::string rebuilt = "[]";     // the report's "rebuilt", as JSON
  std::string fromErrors = "[]";  // ... its "from_errors"
  std::string line = "";          // ... and the text's line of the sector
};

std::string weakEntry(const std::string& rest) {
  return R"([{"track": 3, "c": 1, "h": 1, "r": 1, "n": 3, )" + rest + "}]";
}

// A row whose sector is rebuilt: the true bytes with `flips` flipped, the
// record of dump `recordFrom`, the first voter.
RebuildRow rebuiltRow(std::string name, std::vector<WeakCopy> copies, int recordFrom,
                      std::vector<std::size_t> flips, const std::string& entry,
                      const std::string& line) {
  RebuildRow row;
  row.name = std::move(name);
  row.copies = std::move(copies);
  row.recordFrom = recordFrom;
  row.rebuiltFlips = std::move(flips);
  row.rebuilt = weakEntry(entry);
  row.line =
      "  rebuilt: track 3 C1 H1 R1 N3: no clean copy; each bit as most copies with a data "
      "CRC error hold " +
      line;
  return row;
}

// A row whose sector is taken whole from dump `taken`'s copy with an error.
RebuildRow takenRow(std::string name, std::vector<WeakCopy> copies,
                    std::vector<std::string> options, int taken) {
  RebuildRow row;
  row.name = std::move(name);
  row.copies = std::move(copies);
  row.options = std::move(options);
  row.recordFrom = taken;
  row.fromErrors =
      weakEntry(R"("status": 176, "meaning": "data-crc", "deleted": false, "taken": )" +
                std::to_string(taken));
  row.line =
      "  from errors: track 3 C1 H1 R1 N3: no clean copy; taken with status 0xB0 (data-crc) "
      "from input " +
      std::to_string(taken);
  return row;
}

std::vector<RebuildRow> rebuildRows() {
  std::vector<RebuildRow> rows;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    const auto sets = disjointFlips(seed, 40);
    std::vector<WeakCopy> copies;
    for (const auto& set : sets) copies.push_back({kDataCrc, set});
    const std::string differing = std::to_string(bytesTouched(sets));
    rows.push_back(rebuiltRow(
        "three reads whose flips never share a bit, seed " + std::to_string(seed), copies, 0, {},
        R"("copies": [0, 1, 2], "differing": )" + differing + R"(, "ties": 0)",
        "(inputs 0 1 2, which differ in " + differing + " bytes), no bit tied"));
  }
  // Bits 10, 11 and 6403 flipped in the first two of four reads, 5000 in
  // the last two: ties, which the first read decides. Bits 12 and 8000
  // flipped in one read only. Bytes 1, 625, 800 and 1000 differ.
  rows.push_back(rebuiltRow("four reads, each tie decided by the earliest",
                            {{kDataCrc, {10, 11, 6403}},
                             {kDataCrc, {10, 11, 6403}},
                             {kDataCrc, {5000}},
                             {kDataCrc, {5000, 12, 8000}}},
                            0, {10, 11, 6403},
                            R"("copies": [0, 1, 2, 3], "differing": 4, "ties": 4)",
                            "(inputs 0 1 2 3, which differ in 4 bytes), 4 bits tied, taken as "
                            "input 0 reads them"));
  // The ID CRC and no-data-mark copies, garbage both, would outvote the
  // others on every bit they share. The first voter's record is OUT's,
  // its deleted mark and status with it.
  rows.push_back(rebuiltRow("copies with other errors do not vote",
                            {{0xA0, {1, 2, 3, 4, 5, 6, 7, 700}},
                             {kDataCrc, {100}, imagebuilder::kClusterSize, 0x10},
                             {kDataCrc, {200}},
                             {0xF0, {1, 2, 3, 4, 5, 6, 7, 700}},
                             {kDataCrc, {300}}},
                            1, {}, R"("copies": [1, 2, 4], "differing": 3, "ties": 0)",
                            "(inputs 1 2 4, which differ in 3 bytes), no bit tied"));
  rows.push_back(rebuiltRow("a longer copy votes with its first 1,024 bytes",
                            {{kDataCrc, {100}, 1040}, {kDataCrc, {200}}, {kDataCrc, {300}}}, 0, {},
                            R"("copies": [0, 1, 2], "differing": 3, "ties": 0)",
                            "(inputs 0 1 2, which differ in 3 bytes), no bit tied"));
  rows.push_back(rebuiltRow("three reads alike are rebuilt as they read",
                            {{kDataCrc, {9, 99}}, {kDataCrc, {9, 99}}, {kDataCrc, {9, 99}}}, 0,
                            {9, 99}, R"("copies": [0, 1, 2], "differing": 0, "ties": 0)",
                            "(inputs 0 1 2, which agree), no bit tied"));
  rows.push_back(takenRow("two reads with a data CRC error and one with no data mark",
                          {{kDataCrc, {100}}, {0xF0, {}}, {kDataCrc, {200}}}, {}, 0));
  rows.push_back(takenRow("a short copy does not vote",
                          {{kDataCrc, {100}}, {kDataCrc, {200}, 512}, {kDataCrc, {300}}}, {}, 0));
  rows.push_back(takenRow("--no-rebuild: the earliest of copies that all differ",
                          {{kDataCrc, {100}}, {kDataCrc, {200}}, {kDataCrc, {300}}},
                          {"--no-rebuild"}, 0));
  rows.push_back(takenRow("--no-rebuild: the copy most copies agree with",
                          {{kDataCrc, {100}}, {kDataCrc, {200}}, {kDataCrc, {200}}},
                          {"--no-rebuild"}, 1));
  RebuildRow clean;
  clean.name = "a clean copy is taken, nothing rebuilt";
  clean.copies = {{kDataCrc, {100}}, {kDataCrc, {200}}, {0, {}}, {kDataCrc, {300}}};
  clean.recordFrom = 2;
  clean.status = 0;
  rows.push_back(clean);
  return rows;
}

// The lines under the disk's line in a text report.
std::vector<std::string> diskDetailLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("  ", 0) == 0) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// What OUT holds: the dumps' disk, its weak sector as the row says.
Bytes rebuildOut(const RebuildRow& row) {
  const WeakCopy& from = row.copies[static_cast<std::size_t>(row.recordFrom)];
  if (!row.rebuiltFlips) return imagebuilder::buildImage({withWeakCopy(weakVolume(), from)});
  WeakCopy rebuilt;
  rebuilt.status = from.status;
  rebuilt.deletedMark = from.deletedMark;
  rebuilt.flips = *row.rebuiltFlips;
  return imagebuilder::buildImage({withWeakCopy(weakVolume(), rebuilt)});
}

TEST_F(MendRun, ASectorNoDumpHoldsCleanIsRebuiltFromThreeReadsWithACrcError) {
  const Bytes undamaged = imagebuilder::buildImage({weakVolume()});
  const testsupport::Outcome extracted = testsupport::extractImage(QUILLONFILE_EXE, undamaged);
  for (const RebuildRow& row : rebuildRows()) {
    SCOPED_TRACE(row.name);
    for (const auto& entry : fs::directory_iterator(work())) fs::remove(entry.path());
    for (std::size_t k = 0; k < row.copies.size(); ++k) {
      put("in" + std::to_string(k) + ".d88",
          imagebuilder::buildImage({withWeakCopy(weakVolume(), row.copies[k])}));
    }
    std::vector<std::string> options = row.options;
    options.push_back("--json");
    const RunResult result =
        mend(mendArgs("out.d88", static_cast<int>(row.copies.size()), options));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, row.status);
    const Bytes out = read("out.d88");
    EXPECT_PRED_FORMAT2(sameBytes, out, rebuildOut(row));
    const json report = json::parse(result.out);
    EXPECT_EQ(report["status"], row.status);
    const json& disk = report["disks"][0];
    EXPECT_EQ(disk["rebuilt"], json::parse(row.rebuilt));
    EXPECT_EQ(disk["from_errors"], json::parse(row.fromErrors));
    EXPECT_EQ(disk["conflicts"], json::array());
    // The other 399 sectors are alike in every dump: the first one's. A
    // rebuilt sector is no dump's.
    const bool rebuilt = row.rebuiltFlips.has_value();
    std::vector<int> from(row.copies.size(), 0);
    from[0] = 399;
    if (!rebuilt) ++from[static_cast<std::size_t>(row.recordFrom)];
    EXPECT_EQ(disk["from"], json(from));
    // Never laundered: the file through it is suspect, however right.
    TempDir checkDir;
    const RunResult checked = testsupport::runProgram(
        QUILLONFILE_CHECK_EXE, {"--json", testsupport::writeImage(checkDir.path(), "m.d88", out)},
        checkDir.path());
    EXPECT_EQ(json::parse(checked.out)["disks"][0]["files"][0]["status"],
              row.status == 0 ? "ok" : "suspect");
    const RunResult text =
        mend(mendArgs("text.d88", static_cast<int>(row.copies.size()), row.options));
    EXPECT_EQ(text.status, row.status);
    EXPECT_EQ(diskDetailLines(text.out),
              row.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.line});
    EXPECT_PRED_FORMAT2(sameBytes, read("text.d88"), out);
    const bool trueBytes = rebuilt
                               ? row.rebuiltFlips->empty()
                               : row.copies[static_cast<std::size_t>(row.recordFrom)].flips.empty();
    if (trueBytes) {
      EXPECT_PRED_FORMAT2(sameOutcome, testsupport::extractImage(QUILLONFILE_EXE, out), extracted);
    }
  }
}

// Tracks that name one offset hold the same records: in every dump here,
// each track names track 1's, whose five sectors all carry a data CRC
// error and a bit read wrong. OUT's tracks name one rebuilt copy of them,
// not a copy each.
TEST_F(MendRun, TracksThatShareAnOffsetShareOneRebuiltCopy) {
  VolumeBuilder volume;
  volume.addFile("SHARED", "BIN", imagebuilder::patternBytes(3000, 71));
  const Track track1 = volume.toDisk("SHARED").tracks.at(1);
  Disk out;
  out.name = "SHARED";
  out.tracks[1] = track1;
  for (Sector& sector : out.tracks[1]) sector.status = kDataCrc;
  for (int t = 0; t < imagebuilder::kVolumeTracks; ++t)
    out.trackOffsets[t] = imagebuilder::kHeaderSize;
  for (std::size_t k = 0; k < 3; ++k) {
    Disk dump = out;
    for (Sector& sector : dump.tracks[1]) {
      sector.data = imagebuilder::withBitsFlipped(sector.data, {k * 9});
    }
    put("in" + std::to_string(k) + ".d88", imagebuilder::buildImage({dump}));
  }
  const RunResult result = mend(mendArgs("out.d88", 3, {"--json"}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 1);
  EXPECT_PRED_FORMAT2(sameBytes, read("out.d88"), imagebuilder::buildImage({out}));
  const json disk = json::parse(result.out).at("disks").at(0);
  const json& rebuilt = disk.at("rebuilt");
  ASSERT_EQ(rebuilt.size(), 80u * 5u) << "each track's five sectors, rebuilt";
  for (const json& sector : rebuilt) {
    EXPECT_EQ(sector.at("differing"), 3) << sector.dump();
    EXPECT_EQ(sector.at("ties"), 0) << sector.dump();
  }
}

}  // namespace

namespace {

// ---- where each sector came from ----

// testsupport::mapDumps, what `sources` must say of each of their sectors,
// and in which of the report's lists it is.
struct MapDumps {
  std::vector<Bytes> dumps;
  json sources;  // 80 arrays of 5
};

MapDumps mapDumps() {
  MapDumps out;
  out.dumps = testsupport::mapDumps();
  out.sources = sourcesAllFrom0({{{5, 2}, 1},
                                 {{6, 3}, 1},
                                 {{7, 1}, 1},
                                 {{9, 5}, "rebuilt"},
                                 {{10, 1}, nullptr},
                                 {{11, 2}, 2},
                                 {{12, 3}, 2},
                                 {{20, 4}, 1}});
  out.sources[0] = json::parse("[1, 1, 1, null, 2]");
  out.sources[30] = json::parse("[2, 2, 2, 2, 2]");
  return out;
}

std::vector<std::pair<int, int>> sectorsOf(const json& list) {
  std::vector<std::pair<int, int>> sectors;
  for (const json& item : list) sectors.emplace_back(item.at("track"), item.at("r"));
  return sectors;
}

TEST_F(MendRun, SourcesNameTheInputOfEachSectorOutHolds) {
  const MapDumps map = mapDumps();
  for (std::size_t k = 0; k < map.dumps.size(); ++k) {
    put("in" + std::to_string(k) + ".d88", map.dumps[k]);
  }
  const RunResult result = mend(mendArgs("out.d88", 3, {"--json"}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 1);
  const json report = json::parse(result.out);
  const json& disk = report.at("disks").at(0);
  using Sectors = std::vector<std::pair<int, int>>;
  EXPECT_EQ(sectorsOf(disk.at("conflicts")), (Sectors{{7, 1}}));
  EXPECT_EQ(sectorsOf(disk.at("from_errors")), (Sectors{{8, 4}}));
  EXPECT_EQ(sectorsOf(disk.at("rebuilt")), (Sectors{{9, 5}}));
  EXPECT_EQ(sectorsOf(disk.at("short")), (Sectors{{11, 2}}));
  EXPECT_EQ(sectorsOf(disk.at("missing")), (Sectors{{10, 1}}));
  const json& sources = disk.at("sources");
  ASSERT_EQ(sources.size(), map.sources.size());
  for (std::size_t t = 0; t < sources.size(); ++t) {
    EXPECT_EQ(sources[t], map.sources[t]) << "track " << t;
  }
}

}  // namespace

namespace {

// ---- the process's own streams and limits ----

// Whether the tool runs under an emulator, which a host shell or a plain
// exec cannot start it through.
bool emulated() {
  // The macro stands for launcher arguments, each with its comma, or for nothing. The closing
  // nullptr keeps the array from being empty, and it is the first element exactly when there is no
  // launcher.
  static const char* const kLauncher[] = {QUILLONFILE_LAUNCHER_ARGS nullptr};
  return kLauncher[0] != nullptr;
}

TEST_F(MendRun, ClosedStandardStreamsAreHeldSoNoFileTakesTheirPlace) {
  if (!testsupport::processOptionsSupported() || emulated()) {
    GTEST_SKIP() << "no POSIX shell that starts the tool here";
  }
  const Bytes image = imagebuilder::buildImage({smallDisk()});
  put("in0.d88", imagebuilder::buildImage({withEveryCount(smallDisk(), 0)}));
  const RunResult result = testsupport::runProgram(
      "/bin/sh", {"-c", "exec \"$0\" -o out.d88 in0.d88 <&- >&- 2>&-", QUILLONFILE_MEND_EXE},
      work());
  EXPECT_EQ(result.status, 0);
  EXPECT_PRED_FORMAT2(sameBytes, read("out.d88"), image);
  EXPECT_EQ(tree().size(), 2u);
}

struct LostReportCase {
  const char* label;
  testsupport::RunOptions::LostOutput output;
  const char* error;  // what the message names
};

// OUT is complete and in place before the report is written: a standard
// output that cannot take the report (a full device, or a pipe whose
// reader has gone, which would end the mender by SIGPIPE without a word)
// is told with status 2, and OUT stays.
TEST_F(MendRun, AReportStandardOutputCannotTakeIsToldAndOutStays) {
  if (!testsupport::processOptionsSupported()) GTEST_SKIP() << "no such standard output here";
  using Lost = testsupport::RunOptions::LostOutput;
  const std::vector<LostReportCase> cases = {
      {"to /dev/full", Lost::kFullDevice, "No space left on device"},
      {"to a pipe whose reader has gone", Lost::kReaderGoneSignalled, "Broken pipe"},
  };
  const Bytes image = imagebuilder::buildImage({smallDisk()});
  put("in0.d88", image);
  for (const LostReportCase& row : cases) {
    for (const bool asJson : {false, true}) {
      SCOPED_TRACE(std::string(row.label) + (asJson ? " --json" : ""));
      fs::remove(work() / "out.d88");
      testsupport::RunOptions options;
      options.lostOutput = row.output;
      const RunResult result =
          mend(asJson ? mendArgs("out.d88", 1, {"--json"}) : mendArgs("out.d88", 1), options);
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.err, std::string("quillonfile-mend: cannot write 'standard output': ") +
                                row.error + "\n");
      EXPECT_PRED_FORMAT2(sameBytes, read("out.d88"), image);
      EXPECT_EQ(tree().size(), 2u) << "no temporary file is left";
    }
  }
}

TEST_F(MendRun, AWriteThatFailsRemovesTheTemporaryFile) {
  if (!testsupport::fileSizeLimitSupported()) GTEST_SKIP() << "no file size limit here";
  const Bytes image = imagebuilder::buildImage({smallDisk(), smallDisk(), smallDisk()});
  put("in0.d88", image);
  testsupport::RunOptions options;
  options.fileSizeLimit = static_cast<long>(image.size() / 2);
  for (const std::string& out : {std::string("out.d88"), std::string(251, 'o') + ".d88"}) {
    SCOPED_TRACE(out.size());
    const RunResult result = mend({"-o", out, "in0.d88"}, options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "quillonfile-mend: cannot write '" + out + "': File too large\n");
    EXPECT_PRED_FORMAT2(sameTree, tree(),
                        (testsupport::Tree{{"in0.d88", testsupport::asString(image)}}));
  }
}

}  // namespace

#ifndef _WIN32
namespace {

// Whether `dir` holds a name that is none of `known`.
bool holdsOther(const fs::path& dir, const std::set<std::string>& known) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    // Finds the temporary file by what it is not, so the test need not know how it is named. OUT
    // is not in `known` either, so a finished OUT counts as well.
    if (known.count(entry.path().filename().string()) == 0) return true;
  }
  return false;
}

// Sixteen inputs of 16 full disks (100 MiB), long enough to mend that the mend can be
// caught at work; their names.
std::set<std::string> putBusyInputs(
    const std::function<void(const std::string&, const Bytes&)>& put) {
  VolumeBuilder volume;
  // 390 of the 400 clusters, so nearly every sector carries file data.
  volume.addFile("BIG", "BIN", imagebuilder::patternBytes(390 * 1024, 1));
  // 16 disks of 416688 bytes are about 6.7 MB for each input, and sixteen inputs are the most the
  // mender accepts.
  const Bytes image = imagebuilder::buildImage(std::vector<Disk>(16, volume.toDisk("BUSY")));
  std::set<std::string> inputs;
  for (int k = 0; k < 16; ++k) {
    const std::string name = "in" + std::to_string(k) + ".d88";
    put(name, image);
    inputs.insert(name);
  }
  return inputs;
}

// It lies in the directory that is searched for strangers, so it has to be among the known names
// wherever holdsOther is called.
const char kErrors[] = "mend.err";

// Starts the mender in `dir` on `inputs` and waits until its temporary
// file is there; false, with the child reaped into `status`, when it ended
// first.
bool startAndCatch(const fs::path& dir, const std::set<std::string>& inputs, pid_t& child,
                   int& status) {
  std::vector<std::string> args = {QUILLONFILE_MEND_EXE, "-o", "out.d88"};
  // A set gives its names in text order: in0, in1, in10 to in15, then in2 to in9. So in9.d88 is
  // the last input the mender gets, which the test of a changing input builds on.
  args.insert(args.end(), inputs.begin(), inputs.end());
  // The mender's messages, in a file of their own beside the inputs.
  const std::string errPath = (dir / kErrors).string();
  std::set<std::string> known = inputs;
  // The child creates this file before the mender starts; unknown, it would be taken for the
  // temporary file at once.
  known.insert(kErrors);
  child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // _exit, here and after execv, ends the forked copy of the test program without running its
    // exit handlers or writing its buffered output a second time.
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which must not change from here until execv.
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    (void)freopen("/dev/null", "w", stdout);
    (void)freopen(errPath.c_str(), "w", stderr);
    // Returns only when the program could not be started; the parent then sees exit status 127.
    execv(argv[0], argv.data());
    _exit(127);
  }
  for (int tries = 0; tries < 20000; ++tries) {
    // Asked before looking at the directory: an OUT left by a mender that has ended would
    // otherwise pass for work in progress. The child is reaped here, so the caller must not wait
    // for it again.
    if (waitpid(child, &status, WNOHANG) == child) return false;
    if (holdsOther(dir, known)) return true;
    usleep(100);
  }
  return false;
}

std::string errorsOf(const fs::path& dir) {
  return testsupport::readFile(dir / kErrors);
}

// The inputs and the mender's messages: every name but OUT's and its
// temporary file's.
std::set<std::string> withErrors(std::set<std::string> inputs) {
  inputs.insert(kErrors);
  return inputs;
}

TEST_F(MendRun, ASignalWhileOutIsWrittenRemovesTheTemporaryFile) {
  if (emulated()) GTEST_SKIP() << "the tool runs under an emulator here";
  const std::set<std::string> inputs =
      putBusyInputs([this](const std::string& name, const Bytes& bytes) { put(name, bytes); });
  // Counts the rounds in which the signal came in time. If none did, the test is skipped instead
  // of passing without having seen anything.
  int signalled = 0;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    pid_t child = -1;
    int status = 0;
    if (startAndCatch(work(), inputs, child, status)) {
      ASSERT_EQ(kill(child, signal), 0);
      // The child was caught alive and not yet reaped, so its end is collected here and `status`
      // tells how it ended.
      ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    // The mender may finish between being caught and being signalled. Its out.d88 is then removed,
    // because the next round runs without --force and would be refused.
    if (!WIFSIGNALED(status)) {
      // Done before the signal came: nothing to see this time.
      fs::remove(work() / "out.d88");
      continue;
    }
    ++signalled;
    // The mender has to die of the signal itself, not exit with a code of its own after cleaning
    // up, so that whoever started it can see why it ended.
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_FALSE(holdsOther(work(), withErrors(inputs))) << "a file is left beside the inputs";
  }
  if (signalled == 0) GTEST_SKIP() << "each mend was over before its signal came";
}

TEST_F(MendRun, AnInputThatChangesWhileItIsReadLeavesNothingWritten) {
  if (emulated()) GTEST_SKIP() << "the tool runs under an emulator here";
  const std::set<std::string> inputs =
      putBusyInputs([this](const std::string& name, const Bytes& bytes) { put(name, bytes); });
  pid_t child = -1;
  int status = 0;
  if (!startAndCatch(work(), inputs, child, status)) {
    GTEST_SKIP() << "the mend was over before the input could change";
  }
  // The last input grows by a byte while the mend reads the first ones.
  std::FILE* grown = std::fopen((work() / "in9.d88").c_str(), "ab");
  // The mend is under way and in9.d88 is the last input on its command line. One byte added at the
  // end leaves every disk in it as it was, so it is the change itself that must be noticed.
  ASSERT_NE(grown, nullptr);
  ASSERT_EQ(std::fputc(0, grown), 0);
  ASSERT_EQ(std::fclose(grown), 0);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(errorsOf(work()),
            "quillonfile-mend: 'in9.d88' changed while it was read: nothing written\n");
  // OUT is not among the known names, so this covers it as well as the temporary file.
  EXPECT_FALSE(holdsOther(work(), withErrors(inputs))) << "a file is left beside the inputs";
}

}  // namespace
#endif
