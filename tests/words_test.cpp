// The tables of the reports' words: one row for each value, in order, so
// that a value never reads another's word; every JSON word of a kind its
// own; a sentence for every value a person is told of.

#include "report/words.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "common/word_table.h"
#include "d88/sector_status.h"
#include "report/mend_words.h"
#include "test_support.h"
#include "volume/run_messages.h"
#include "web/cluster_states.h"
#include "web/disk_notes.h"
#include "web/mend_states.h"

namespace {

// Checks a table: row i holds value i; every word but that of a "none"
// value is given and unique within the kind; where `sentences` is true,
// so is every sentence (beside "none").
template <typename Row, std::size_t N>
void expectWholeTable(const std::array<Row, N>& table, bool hasNone, bool sentences) {
  std::set<std::string> words;
  std::set<std::string> told;
  for (std::size_t i = 0; i < N; ++i) {
    SCOPED_TRACE("row " + std::to_string(i) + " \"" + table[i].json + "\"");
    EXPECT_EQ(static_cast<std::size_t>(table[i].value), i);
    EXPECT_EQ(&wordOf(table, table[i].value), &table[i]);
    if (hasNone && i == 0) {
      EXPECT_STREQ(table[i].json, "");
      continue;
    }
    EXPECT_STRNE(table[i].json, "");
    EXPECT_TRUE(words.insert(table[i].json).second) << "word used twice";
    if (sentences) {
      EXPECT_STRNE(table[i].sentence, "");
      EXPECT_TRUE(told.insert(table[i].sentence).second) << "sentence used twice";
    }
  }
}

TEST(Words, EveryTableHasOneRowForEachValueAndNoWordTwice) {
  struct Row {
    const char* label;
    void (*check)();
  };
  const Row rows[] = {
      {"status", [] { expectWholeTable(report::kStatusWords, false, true); }},
      {"finding", [] { expectWholeTable(report::kFindingWords, false, false); }},
      {"broken chain", [] { expectWholeTable(report::kBrokenWords, false, false); }},
      {"why", [] { expectWholeTable(report::kWhyWords, true, true); }},
      {"name reason", [] { expectWholeTable(report::kReasonWords, true, true); }},
      {"disk format", [] { expectWholeTable(report::kFormatWords, false, true); }},
      {"map state", [] { expectWholeTable(web::kClusterStateWords, false, true); }},
      {"disk note", [] { expectWholeTable(web::kDiskNoteWords, false, true); }},
      {"sector status", [] { expectWholeTable(d88::kSectorStatusWords, false, true); }},
      {"mend's input finding", [] { expectWholeTable(report::kInputFindingWords, false, true); }},
      {"mend's disk finding", [] { expectWholeTable(report::kDiskFindingWords, false, true); }},
      {"mend map state", [] { expectWholeTable(web::kMendStateWords, false, true); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    row.check();
  }
}

// Each kind's lookup reads its own table's JSON word: the last value of
// each kind, whose word no other kind of the same table shares.
TEST(Words, EachLookupReadsItsKindsOwnWord) {
  EXPECT_STREQ(report::statusWord(check::FileStatus::kNotReached), "not-reached");
  EXPECT_STREQ(report::findingWord(check::FindingKind::kNoDisk), "no-disk");
  EXPECT_STREQ(report::brokenWord(check::BrokenWay::kLoop), "loop");
  EXPECT_STREQ(report::whyWord(SectorFault::kScanLimit), "scan-limit");
  EXPECT_STREQ(report::roleWord(check::SystemRole::kFat), "fat");
  EXPECT_STREQ(report::reasonWord(NameProblem::kTrailingDotOrSpace), "trailing-dot-or-space");
  EXPECT_STREQ(report::formatWord(check::DiskFormat::kEmpty), "empty");
  EXPECT_STREQ(web::clusterStateWord(web::ClusterState::kFree), "free");
  EXPECT_STREQ(report::sectorStatusWord(0x01), "other");
  EXPECT_STREQ(report::inputFindingWord(mend::InputFindingKind::kRecordLimit), "record-limit");
  EXPECT_STREQ(report::diskFindingWord(mend::DiskFindingKind::kTrackFull), "track-full");
}

// A table that leaves a value out, or holds its rows out of order, is
// refused where it is made (each table of the tree is checked so by a
// static_assert beside it): rowsInOrder is what those checks rest on.
enum class Sample { kA, kB, kC, kCount };
constexpr WordTable<Sample> kWhole = {{
    {Sample::kA, "a", "A"},
    {Sample::kB, "b", "B"},
    {Sample::kC, "c", "C"},
}};
// One row short: the last row is left empty, its value kA's.
constexpr WordTable<Sample> kShort = {{
    {Sample::kA, "a", "A"},
    {Sample::kB, "b", "B"},
}};
constexpr WordTable<Sample> kSwapped = {{
    {Sample::kA, "a", "A"},
    {Sample::kC, "c", "C"},
    {Sample::kB, "b", "B"},
}};
static_assert(rowsInOrder(kWhole));
static_assert(!rowsInOrder(kShort));
static_assert(!rowsInOrder(kSwapped));

TEST(Words, ATableOneRowShortOrOutOfOrderIsRefused) {
  EXPECT_TRUE(rowsInOrder(kWhole));
  EXPECT_FALSE(rowsInOrder(kShort));
  EXPECT_FALSE(rowsInOrder(kSwapped));
  EXPECT_STREQ(wordOf(kWhole, Sample::kC).json, "c");
}

// The run's messages: each printed as the tool's fixed Shift_JIS text,
// byte for byte, with a word and a meaning of its own.
TEST(Words, EachRunMessageIsTheToolsOwnTextWithItsMeaning) {
  const std::string texts[] = {testsupport::kOpenMessage, testsupport::kReadErrorMessage,
                               testsupport::kWriteErrorMessage, testsupport::kBrokenChainMessage};
  ASSERT_EQ(std::size(texts), kRunMessages.size());
  std::set<std::string> words;
  std::set<std::string> meanings;
  for (std::size_t i = 0; i < kRunMessages.size(); ++i) {
    const RunMessageText& row = kRunMessages[i];
    SCOPED_TRACE(row.word);
    EXPECT_EQ(static_cast<std::size_t>(row.value), i);
    EXPECT_EQ(runMessageBytes(row.value), texts[i]);
    EXPECT_TRUE(words.insert(row.word).second);
    EXPECT_TRUE(meanings.insert(row.sentence).second);
    EXPECT_STRNE(row.sentence, "");
  }
}

// The run's exit statuses: row i holds value i, the status the run ends
// with, each told with a meaning of its own.
TEST(Words, EachRunStatusHasItsMeaning) {
  struct Row {
    const char* label;
    RunStatus value;
    int status;
  };
  const Row rows[] = {
      {"every file it could make written", RunStatus::kOk, 0},
      {"stopped at a message", RunStatus::kStopped, 1},
  };
  ASSERT_EQ(std::size(rows), kRunStatuses.size());
  std::set<std::string> meanings;
  for (std::size_t i = 0; i < kRunStatuses.size(); ++i) {
    const RunStatusText& told = kRunStatuses[i];
    SCOPED_TRACE(rows[i].label);
    EXPECT_EQ(told.value, rows[i].value);
    EXPECT_EQ(static_cast<std::size_t>(told.value), i);
    EXPECT_EQ(told.status, rows[i].status);
    EXPECT_STRNE(told.sentence, "");
    EXPECT_TRUE(meanings.insert(told.sentence).second) << "meaning used twice";
  }
}

TEST(Words, ASectorCutOffAfterSomeOfItsBytesIsToldApart) {
  struct Row {
    const char* label;
    SectorFault why;
    int present;
    const char* sentence;
  };
  const Row rows[] = {
      {"cut off before the sector", SectorFault::kCutOff, 0, "the image ends before the sector"},
      {"cut off inside the sector, 84 bytes read", SectorFault::kCutOff, 84,
       "the image ends inside the sector"},
      {"cut off inside the sector, 1 byte read", SectorFault::kCutOff, 1,
       "the image ends inside the sector"},
      {"short data read in part", SectorFault::kShortData, 84,
       "the sector holds fewer than 1024 bytes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_STREQ(report::whySentence(row.why, row.present), row.sentence);
  }
}

}  // namespace
