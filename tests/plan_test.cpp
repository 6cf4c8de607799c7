// What a run does with each directory entry, decided from the loaded volume
// alone: names, their problems here and under Windows rules, chains, the
// action and whether the run gets there.

#include "volume/plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "image_builder.h"

namespace {

using imagebuilder::Bytes;
using imagebuilder::VolumeBuilder;

// The volume a load of the built disk holds.
std::unique_ptr<Volume> loaded(const VolumeBuilder& builder) {
  // The volume is heap-allocated and filled field by field, so planDisk sees just what the builder
  // holds and no disk image is parsed on the way.
  auto volume = std::make_unique<Volume>();
  const Bytes area = builder.dataArea();
  std::copy(area.begin(), area.end(), volume->dataArea);
  // The directory is held twice: as part of the data area and as a copy of its own, taken from
  // where the directory clusters begin. Both must come from the same bytes, or names and clusters
  // would disagree.
  std::copy_n(area.begin() + vol::kFirstDirectoryCluster * vol::kClusterSize, vol::kDirectoryBytes,
              volume->directory);
  // Links are read back through the builder, so a setLink made after addFile is what the volume
  // gets.
  for (int k = 0; k < vol::kFatEntries; ++k) volume->fat[k] = builder.link(k);
  return volume;
}

// What one directory entry must come to. The chain lists the clusters found before any break, so a
// broken chain can still have clusters to write.
struct Expected {
  std::string name;
  NameProblem problem;
  NameProblem windowsProblem;
  EntryAction action;
  // Independent of the action: an entry behind the end of the run keeps the action it would have
  // had, with this false.
  bool reached;
  std::vector<int> chain;
  bool broken;
};

struct PlanCase {
  const char* label;
  // A plain function pointer, so the lambdas in the table can capture nothing.
  void (*build)(VolumeBuilder&);
  PathRules rules;
  std::vector<Expected> entries;
  bool endsRun;
};

constexpr NameProblem kNone = NameProblem::kNone;
constexpr EntryAction kWrite = EntryAction::kWrite;
constexpr EntryAction kPassOver = EntryAction::kPassOver;
constexpr EntryAction kWriteThenEnd = EntryAction::kWriteThenEnd;

// Files are laid from cluster 9 on, one cluster each unless said.
const std::vector<PlanCase> kCases = {
    {"plain files, one of two clusters",
     [](VolumeBuilder& v) {
       v.addFile("ONE", "TXT", Bytes(10, 1));
       // A cluster holds 1024 bytes, so 1025 bytes spill one byte into a second cluster and the
       // chain is 10, 11.
       v.addFile("TWO", "", Bytes(1025, 2));
     },
     PathRules::kPosix,
     {{"ONE.TXT", kNone, kNone, kWrite, true, {9}, false},
      {"TWO", kNone, kNone, kWrite, true, {10, 11}, false}},
     false},
    {"no entry: the first byte of entry 0 is 0",
     [](VolumeBuilder&) {},
     PathRules::kPosix,
     {},
     false},
    {"the entries after a first byte of 0 are not planned",
     [](VolumeBuilder& v) {
       v.addFile("A", "", Bytes(10, 1));
       // Entry 1 starts with 0 and closes the directory, so the count stays at 1 although LATER
       // stands behind it.
       v.setEntry(1, Bytes(16, 0));
       v.addFile("LATER", "", Bytes(10, 2));
     },
     PathRules::kPosix,
     {{"A", kNone, kNone, kWrite, true, {9}, false}},
     false},
    {"a first byte of 0xE5 is an ordinary name byte",
     [](VolumeBuilder& v) { v.addFile("\xE5OLD", "", Bytes(10, 1)); },
     PathRules::kPosix,
     {{"\xE5OLD", kNone, kNone, kWrite, true, {9}, false}},
     false},
    {"names no host can take are passed over, and the run goes on",
     [](VolumeBuilder& v) {
       // The chain is followed even for a name that is passed over, which is why these entries
       // still expect clusters 9, 10 and 11.
       v.addFile("", "", Bytes(10, 1));
       v.addFile("..", "", Bytes(10, 2));
       v.addFile("A/B", "", Bytes(10, 3));
       v.addFile("OK", "", Bytes(10, 4));
     },
     PathRules::kPosix,
     {{"", NameProblem::kEmpty, NameProblem::kEmpty, kPassOver, true, {9}, false},
      {"..", NameProblem::kDot, NameProblem::kDot, kPassOver, true, {10}, false},
      {"A/B", NameProblem::kSlash, NameProblem::kSlash, kPassOver, true, {11}, false},
      {"OK", kNone, kNone, kWrite, true, {12}, false}},
     false},
    {"names only Windows refuses: written here, flagged",
     [](VolumeBuilder& v) {
       // The action follows the problem under the rules in force. The Windows problem is reported
       // beside it and does not stop the write.
       v.addFile("CON", "", Bytes(10, 1));
       v.addFile("A:B", "", Bytes(10, 2));
       v.addFile("A\\B", "", Bytes(10, 3));
     },
     PathRules::kPosix,
     {{"CON", kNone, NameProblem::kDevice, kWrite, true, {9}, false},
      {"A:B", kNone, NameProblem::kColon, kWrite, true, {10}, false},
      {"A\\B", kNone, NameProblem::kBackslash, kWrite, true, {11}, false}},
     false},
    {"the same names under Windows rules are passed over",
     [](VolumeBuilder& v) {
       // With Windows rules in force both problem fields agree, and the same names now lead to
       // kPassOver.
       v.addFile("CON", "", Bytes(10, 1));
       v.addFile("A:B", "", Bytes(10, 2));
     },
     PathRules::kWindows,
     {{"CON", NameProblem::kDevice, NameProblem::kDevice, kPassOver, true, {9}, false},
      {"A:B", NameProblem::kColon, NameProblem::kColon, kPassOver, true, {10}, false}},
     false},
    {"a link to 400 ends the run after the clusters before it",
     [](VolumeBuilder& v) {
       v.addFile("BEFORE", "", Bytes(10, 1));
       v.addFile("BROKEN", "", Bytes(2048, 2));
       // BROKEN fills clusters 10 and 11, and 11 now points to 400 instead of ending the chain.
       // Both clusters are still planned for writing, then the run ends, so AFTER is planned but
       // not reached.
       v.setLink(11, 400);
       v.addFile("AFTER", "", Bytes(10, 3));
     },
     PathRules::kPosix,
     {{"BEFORE", kNone, kNone, kWrite, true, {9}, false},
      {"BROKEN", kNone, kNone, kWriteThenEnd, true, {10, 11}, true},
      {"AFTER", kNone, kNone, kWrite, false, {12}, false}},
     true},
    {"a first cluster of 0xFFFF writes nothing and ends the run",
     [](VolumeBuilder& v) {
       // As a link 0xFFFF ends a chain normally, but as a first cluster it leaves no cluster at
       // all and counts as broken. The entry takes no data cluster, so AFTER gets 9.
       v.addEntry("NOWHERE", "", 0xFFFF);
       v.addFile("AFTER", "", Bytes(10, 3));
     },
     PathRules::kPosix,
     {{"NOWHERE", kNone, kNone, kWriteThenEnd, true, {}, true},
      {"AFTER", kNone, kNone, kWrite, false, {9}, false}},
     true},
    {"a chain that comes back to itself ends the run once",
     [](VolumeBuilder& v) {
       v.addFile("LOOP", "", Bytes(3072, 1));
       // The walk goes 9, 10, 11 and stops on meeting 10 again, so no cluster is listed twice.
       // AGAIN enters the same loop at 10 and is broken too, but LOOP has already ended the run.
       v.setLink(11, 10);
       v.addEntry("AGAIN", "", 10);
     },
     PathRules::kPosix,
     {{"LOOP", kNone, kNone, kWriteThenEnd, true, {9, 10, 11}, true},
      {"AGAIN", kNone, kNone, kWriteThenEnd, false, {10, 11}, true}},
     true},
    {"a broken chain under a name passed over ends nothing",
     [](VolumeBuilder& v) {
       // The chain is broken at its first cluster, yet nothing would be written under this name,
       // so the run goes on to AFTER.
       v.addEntry("A/B", "", 400);
       v.addFile("AFTER", "", Bytes(10, 3));
     },
     PathRules::kPosix,
     {{"A/B", NameProblem::kSlash, NameProblem::kSlash, kPassOver, true, {}, true},
      {"AFTER", kNone, kNone, kWrite, true, {9}, false}},
     false},
    {"links to track 0 and the system clusters are followed",
     [](VolumeBuilder& v) {
       v.addEntry("LOW", "", 0);
       // Cluster 0 is an ordinary link target here, not an end mark: the walk goes 0, 5 and ends
       // well at 0xFFFF.
       v.setLink(0, 5);
       v.setLink(5, 0xFFFF);
     },
     PathRules::kPosix,
     {{"LOW", kNone, kNone, kWrite, true, {0, 5}, false}},
     false},
};

void expectPlan(const DiskPlan& plan, const std::vector<Expected>& entries) {
  // A wrong count leaves this function at once, before the loop could index past the end of the
  // expected entries.
  ASSERT_EQ(plan.count, static_cast<int>(entries.size()));
  for (int i = 0; i < plan.count; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const EntryPlan& got = plan.entries[i];
    const Expected& want = entries[static_cast<std::size_t>(i)];
    EXPECT_EQ(got.entry.index, i);
    EXPECT_EQ(std::string(got.name.data()), want.name);
    EXPECT_EQ(got.problem, want.problem);
    EXPECT_EQ(got.windowsProblem, want.windowsProblem);
    EXPECT_EQ(got.action, want.action);
    EXPECT_EQ(got.reached, want.reached);
    EXPECT_EQ(std::vector<int>(got.chain.clusters, got.chain.clusters + got.chain.length),
              want.chain);
    EXPECT_EQ(got.chain.broken, want.broken);
  }
}

TEST(PlanDisk, DecidesWhatTheRunDoesWithEachEntry) {
  // One plan serves all rows, so anything planDisk failed to reset from the row before would show
  // up as a mismatch.
  static DiskPlan plan;
  for (const PlanCase& row : kCases) {
    SCOPED_TRACE(row.label);
    VolumeBuilder builder;
    row.build(builder);
    const auto volume = loaded(builder);
    planDisk(*volume, row.rules, true, plan);
    EXPECT_TRUE(plan.reached);
    EXPECT_EQ(plan.endsRun, row.endsRun);
    expectPlan(plan, row.entries);
  }
}

TEST(PlanDisk, NothingOfADiskAfterTheRunEndedIsReached) {
  VolumeBuilder builder;
  builder.addFile("ONE", "", Bytes(10, 1));
  builder.addFile("A/B", "", Bytes(10, 2));
  builder.addEntry("BROKEN", "", 400);
  const auto volume = loaded(builder);
  static DiskPlan plan;
  // The false says that the run ended on an earlier disk. Names, chains and actions must still be
  // worked out in full.
  planDisk(*volume, PathRules::kPosix, false, plan);
  EXPECT_FALSE(plan.reached);
  // BROKEN has kWriteThenEnd, but an entry that is not reached cannot end the run.
  EXPECT_FALSE(plan.endsRun) << "the run ended before this disk";
  expectPlan(plan,
             {{"ONE", kNone, kNone, kWrite, false, {9}, false},
              {"A/B", NameProblem::kSlash, NameProblem::kSlash, kPassOver, false, {10}, false},
              {"BROKEN", kNone, kNone, kWriteThenEnd, false, {}, true}});
}

TEST(PlanDisk, EveryEntryOfAFullDirectoryIsPlanned) {
  VolumeBuilder builder;
  for (int i = 0; i < vol::kDirEntryCount; ++i) builder.addEntry("F" + std::to_string(i), "", 9);
  const auto volume = loaded(builder);
  static DiskPlan plan;
  planDisk(*volume, PathRules::kPosix, true, plan);
  // The count is asserted first because the next lines index the last entry. The name F191 also
  // pins the directory at 192 entries.
  ASSERT_EQ(plan.count, vol::kDirEntryCount);
  EXPECT_STREQ(plan.entries[vol::kDirEntryCount - 1].name.data(), "F191");
  EXPECT_EQ(plan.entries[vol::kDirEntryCount - 1].entry.firstCluster, 9);
}

TEST(DirEntry, ReadsTheFirstClusterLittleEndianAndNothingElse) {
  VolumeBuilder builder;
  Bytes raw(16, ' ');
  raw[0] = 'X';
  raw[11] = 0xAA;  // never read
  // Low byte first: 0x34 + 0x12 * 256 = 0x1234. The other filler bytes differ from these, so
  // reading a neighbour would show.
  raw[12] = 0x34;
  raw[13] = 0x12;
  raw[14] = 0xBB;  // never read
  raw[15] = 0xCC;
  builder.setEntry(3, raw);
  const auto volume = loaded(builder);
  const DirEntry entry = readDirEntry(*volume, 3);
  EXPECT_EQ(entry.index, 3);
  // The entry points into the volume's directory at 3 * 16 = 48 and holds no copy, so it must not
  // be used after the volume is gone.
  EXPECT_EQ(entry.bytes, volume->directory + 48);
  EXPECT_EQ(entry.firstCluster, 0x1234);
  EXPECT_FALSE(entry.endsDirectory());
  EXPECT_TRUE(readDirEntry(*volume, 4).endsDirectory());
  // Both bytes set must read as 65535, not as -1.
  raw[12] = 0xFF;
  raw[13] = 0xFF;
  builder.setEntry(191, raw);
  // The temporary volume lives to the end of this statement, long enough to read the number out of
  // the entry.
  EXPECT_EQ(readDirEntry(*loaded(builder), 191).firstCluster, 0xFFFF);
}

}  // namespace
