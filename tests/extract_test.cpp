/*
 * Builds small volumes in memory, extracts them into a temporary directory, and checks the files
 * written, the text on both streams and the result. A test shapes `builder` and calls extract(),
 * which copies the built clusters into a Volume, fills its directory and FAT from them, and leaves
 * the captured text in `out` and `err`. The tree of files is then compared with bytes taken from
 * the builder. Builder and directory both outlast a call, so a test that loops over rows has to
 * renew the one and empty the other.
 */
#include "volume/extract.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image_builder.h"
#include "test_support.h"

namespace {

using imagebuilder::Bytes;
using testsupport::asString;
using testsupport::sameBytes;
using testsupport::sameTree;
using testsupport::Tree;

// Extraction of one built volume in a fresh directory, with both streams.
class ExtractFiles : public ::testing::Test {
 protected:
  bool extract(const ExtractOptions& options = {}) {
    const Bytes area = builder.dataArea();
    std::copy(area.begin(), area.end(), volume_->dataArea);
    // The directory is clusters 6 to 8, 3,072 bytes.
    std::copy_n(area.begin() + 6 * 1024, 3072, volume_->directory);
    // The FAT is cluster 5, read as 512 links with the low byte first: 0x90, 0x01 gives 0x90 |
    // 0x100, which is 400.
    for (int k = 0; k < 512; ++k)
      volume_->fat[k] = area[5 * 1024 + 2 * k] | area[5 * 1024 + 2 * k + 1] << 8;
    // The files are expected in the temporary directory, so the run has to take place inside it.
    // The scope ends with this function, which lets tests remove the directory afterwards.
    testsupport::ScopedChdir inside(dir_.path());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const bool result = extractFiles(*volume_, options);
    std::fflush(stdout);
    out = ::testing::internal::GetCapturedStdout();
    err = ::testing::internal::GetCapturedStderr();
    return result;
  }
  Tree tree() const { return testsupport::readTree(dir_.path()); }
  const std::filesystem::path& dirPath() const { return dir_.path(); }
  // The built image's clusters joined in the order of `chain`. They are read from the builder at
  // the time of the call, so ask after the last change to it.
  std::string clusters(std::initializer_list<int> chain) const {
    std::string bytes;
    for (int c : chain)
      bytes += asString(builder.dataArea()).substr(static_cast<std::size_t>(c) * 1024, 1024);
    return bytes;
  }

  imagebuilder::VolumeBuilder builder;
  std::string out;
  std::string err;

 private:
  testsupport::TempDir dir_;
  std::unique_ptr<Volume> volume_ = std::make_unique<Volume>();
};

// Files come out in whole clusters, so 100 bytes become 1,024 and 3,000 become 3,072. The listing
// pads each name to 12 columns and leaves out the dot when there is no extension.
TEST_F(ExtractFiles, WritesWholeClustersAlongEachChain) {
  const Bytes text(100, 'a');
  Bytes big(3000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i);
  builder.addFile("ONE", "TXT", text);
  builder.addFile("THREE", "", big);
  ASSERT_TRUE(extract());
  EXPECT_EQ(out, "ONE.TXT     \nTHREE       \n");
  EXPECT_EQ(err, "");
  EXPECT_PRED_FORMAT2(sameTree, tree(),
                      (Tree{{"ONE.TXT", asString(imagebuilder::padToClusters(text))},
                            {"THREE", asString(imagebuilder::padToClusters(big))}}));
}

TEST_F(ExtractFiles, FollowsLinksAnywhereBelow400) {
  builder.setCluster(50, Bytes(1024, 'x'));
  builder.addEntry("ZERO", "", 50);
  builder.setLink(50, 0);  // on to cluster 0, which holds zero bytes
  builder.setLink(0, 6);   // then the first directory sector
  builder.setLink(6, 0xFFFF);
  builder.addEntry("FAT", "", 5);  // the FAT sector, written as its bytes
  builder.setLink(5, 0xFFFF);
  ASSERT_TRUE(extract());
  const Tree files = tree();
  EXPECT_PRED_FORMAT2(sameBytes, files.at("ZERO"),
                      std::string(1024, 'x') + std::string(1024, '\0') + clusters({6}));
  // clusters() reads the FAT sector after all the links are set, so the expected bytes include the
  // links made by this test.
  EXPECT_PRED_FORMAT2(sameBytes, files.at("FAT"), clusters({5}));
}

TEST_F(ExtractFiles, StopsAtTheFirstEntryStartingWithZero) {
  builder.addFile("A", "", {});
  builder.addFile("B", "", {});
  builder.addFile("C", "", {});
  builder.setEntry(3, Bytes(16, 0));
  builder.addEntry("LATER", "", 20);
  ASSERT_TRUE(extract());
  EXPECT_EQ(out, "A           \nB           \nC           \n");
  EXPECT_EQ(tree().size(), 3u);
}

// A refused name is still listed, and the run still succeeds; only its file is missing. Each file
// has a digit of its own, so data written under the wrong name would show.
TEST_F(ExtractFiles, PassesOverNamesThatCannotBeFiles) {
  builder.addFile("        ", "   ", Bytes(10, '1'));
  builder.addFile(".       ", "   ", Bytes(10, '2'));
  builder.addFile("..      ", "   ", Bytes(10, '3'));
  builder.addFile("A/B     ", "   ", Bytes(10, '4'));
  builder.addFile("OK      ", "   ", Bytes(10, '5'));
  ASSERT_TRUE(extract());
  EXPECT_EQ(out, "            \n.           \n..          \nA/B         \nOK          \n");
  EXPECT_PRED_FORMAT2(sameTree, tree(),
                      (Tree{{"OK", asString(imagebuilder::padToClusters(Bytes(10, '5')))}}));
}

// The later file is the shorter one, 1 cluster against 3, so the old contents have to be dropped
// and not just overwritten at the front.
TEST_F(ExtractFiles, LaterEntryOfTheSameNameReplacesTheEarlier) {
  builder.addFile("SAME", "", Bytes(3000, 'a'));
  builder.addFile("SAME", "", Bytes(10, 'b'));
  ASSERT_TRUE(extract());
  EXPECT_PRED_FORMAT2(sameTree, tree(),
                      (Tree{{"SAME", asString(imagebuilder::padToClusters(Bytes(10, 'b')))}}));
}

struct BrokenChainCase {
  const char* label;
  int firstCluster;
  std::vector<std::pair<int, std::uint16_t>> links;
  std::vector<int> written;  // the clusters the file ends up with
};

// Each cluster is written once: a loop ends the walk when it returns to a cluster already taken,
// and the clusters before the break stay in the file. A bad first cluster leaves an empty file.
TEST_F(ExtractFiles, BrokenChainsEndTheWalk) {
  const std::vector<BrokenChainCase> cases = {
      {"link 400", 20, {{20, 21}, {21, 400}}, {20, 21}},
      {"link 0xFFFE", 20, {{20, 0xFFFE}}, {20}},
      {"loop back to the start", 20, {{20, 21}, {21, 22}, {22, 20}}, {20, 21, 22}},
      {"loop on itself", 20, {{20, 20}}, {20}},
      {"loop into the middle", 20, {{20, 21}, {21, 22}, {22, 21}}, {20, 21, 22}},
      {"first cluster 400", 400, {}, {}},
      {"first cluster 0xFFFF", 0xFFFF, {}, {}},
  };
  for (const BrokenChainCase& row : cases) {
    SCOPED_TRACE(row.label);
    builder = imagebuilder::VolumeBuilder();
    // The fill has to come before addFile, which puts BEFORE's data in cluster 9. The bytes of
    // clusters 20 to 22 differ, so the file shows which were written.
    for (int c = 0; c < 400; ++c) builder.setCluster(c, Bytes(1024, static_cast<unsigned char>(c)));
    builder.addFile("BEFORE", "", Bytes(5, 'b'));
    builder.addEntry("BROKEN", "", row.firstCluster);
    builder.addFile("AFTER", "", Bytes(5, 'a'));
    for (const auto& [cluster, link] : row.links) builder.setLink(cluster, link);
    EXPECT_FALSE(extract());
    // The broken file's name is listed before its chain is walked, and the run ends there, so
    // AFTER is neither listed nor written.
    EXPECT_EQ(out, "BEFORE      \nBROKEN      \n");
    EXPECT_EQ(err, testsupport::kBrokenChainMessage);
    std::string brokenBytes;
    for (int c : row.written) brokenBytes += clusters({c});
    EXPECT_PRED_FORMAT2(sameTree, tree(),
                        (Tree{{"BEFORE", clusters({9})}, {"BROKEN", brokenBytes}}));
    // Files left by this row would otherwise turn up in the next row's tree.
    std::filesystem::remove_all(dirPath());
    std::filesystem::create_directory(dirPath());
  }
}

// The chain breaks only where the run writes the file: a name the rules
// refuse, or one the host refuses because a directory is in its place, is
// passed over, and the run goes on past its broken chain.
TEST_F(ExtractFiles, ABrokenChainUnderANamePassedOverEndsNothing) {
  struct Row {
    const char* label;
    const char* name;
    bool directoryInTheWay;
    PathRules rules;
  };
  const Row rows[] = {
      {"a name no file can have", "A/B", false, kHostPathRules},
      {"a directory in the name's place", "BROKEN", true, kHostPathRules},
      {"a name Windows refuses, by Windows rules on any host", "A?B", false, PathRules::kWindows},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    builder = imagebuilder::VolumeBuilder();
    // 400 is past the last cluster, so the chain breaks as soon as anything follows it.
    builder.addEntry(row.name, "", 400);
    builder.addFile("AFTER", "", Bytes(5, 'a'));
    if (row.directoryInTheWay) std::filesystem::create_directory(dirPath() / row.name);
    ExtractOptions options;
    options.rules = row.rules;
    EXPECT_TRUE(extract(options));
    // Pads the name to the listing's 12 columns; a name longer than that would make the unsigned
    // count wrap.
    EXPECT_EQ(out, std::string(row.name) + std::string(12 - std::strlen(row.name), ' ') +
                       "\nAFTER       \n");
    EXPECT_EQ(err, "");
    Tree expected{{"AFTER", asString(imagebuilder::padToClusters(Bytes(5, 'a')))}};
    if (row.directoryInTheWay) expected[row.name] = testsupport::kDirMark;
    EXPECT_PRED_FORMAT2(sameTree, tree(), expected);
    std::filesystem::remove_all(dirPath());
    std::filesystem::create_directory(dirPath());
  }
}

}  // namespace
