// The built quillonfile-check: its command line, and its reports against
// what the built quillonfile really writes for the same images.

#include <gtest/gtest.h>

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
      {"--help", {"--help"}, 0, "Usage: quillonfile-check [--json] [-d] image\n", ""},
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
  return built;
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
    const bool same =
        got.compare(i * 1024, 1024, testsupport::asString(volume.cluster(clusters[i]))) == 0;
    if (status == "ok") {
      EXPECT_TRUE(same) << "cluster " << clusters[i] << " of an ok file";
    } else if (named.count(clusters[i]) == 0) {
      EXPECT_TRUE(same) << "cluster " << clusters[i] << " differs but no finding names it";
    }
  }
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
    EXPECT_NE((*writer.first)["status"], "replaced");
    expectFileAsReported(*writer.first, disks[static_cast<std::size_t>(writer.second)].volume,
                         tree.at(path));
    files.erase(path);
  }
  EXPECT_TRUE(files.empty()) << "no file in the tree that no written entry accounts for";
}

TEST(CheckAgainstRun, RandomDamagedImages) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<BuiltDisk> disks;
    std::vector<Disk> layout;
    const int count = 1 + static_cast<int>(random() % 3);
    for (int d = 0; d < count; ++d) {
      disks.push_back(randomDisk(random, d, seed * 8 + static_cast<unsigned>(d)));
      layout.push_back(disks.back().disk);
    }
    const Bytes bytes = imagebuilder::buildImage(layout);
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
