// The tests' own comparisons: what a failing one says, and that it says
// little enough to read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using testsupport::Bytes;
using testsupport::kDirMark;
using testsupport::sameBytes;
using testsupport::sameTree;
using testsupport::Tree;

// The check is non-fatal, so when a comparison wrongly passes, the caller still goes on to check
// the message it gets back.
std::string failureOf(const ::testing::AssertionResult& result) {
  EXPECT_FALSE(result) << "the comparison passed";
  return result.message();
}

// 0x00, 0x01, ... 0xFF, 0x00, ...: every offset's byte tells the offset.
std::string counting(std::size_t size) {
  std::string bytes;
  // The first byte is NUL, so bytesDifference takes any non-empty result for binary and leaves out
  // the line a text would show.
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(i & 0xFF);
  return bytes;
}

// Changes its own copy, so the caller's string can serve as the other side. `at` must be inside
// the string, and `value` must differ from the byte there or the two sides stay equal.
std::string withByte(std::string bytes, std::size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

TEST(SameBytes, EqualBytesPass) {
  EXPECT_TRUE(sameBytes("a", "b", std::string(), std::string()));
  EXPECT_TRUE(sameBytes("a", "b", counting(5000), counting(5000)));
  EXPECT_TRUE(sameBytes("a", "b", Bytes{1, 2, 3}, Bytes{1, 2, 3}));
  // Goes through the macro as the tests do, which shows that the overloaded name works as a
  // predicate formatter.
  EXPECT_PRED_FORMAT2(sameBytes, counting(70), counting(70));
}

TEST(SameBytes, NamesTheFirstDifferenceWithTheBytesAroundIt) {
  struct Row {
    const char* name;
    std::string actual;
    std::string expected;
    // Pieces that must each occur somewhere in the message; their order is not checked.
    std::vector<std::string> said;
  };
  // The windows follow from 16 bytes before the difference: offset 100 starts at 84 (0x54), offset
  // 40 at 24 (0x18), and offsets under 16 at 0. "written" is one character shorter than
  // "expected", hence its extra space.
  const std::vector<Row> rows = {
      {"in the middle",
       withByte(counting(300), 100, 'X'),
       counting(300),
       {"first difference at offset 100 (0x64)\n",
        "  written  (300 bytes) at 0x54: 54 55 56 57 58 59 5a 5b 5c 5d 5e 5f 60 61 62 63 [58] 65 66"
        " 67 68 69 6a 6b 6c 6d 6e 6f 70 71 72 73  |TUVWXYZ[\\]^_`abcXefghijklmnopqrs|"
        "\n",
        "  expected (300 bytes) at 0x54: 54 55 56 57 58 59 5a 5b 5c 5d 5e 5f 60 61 62 63 [64] 65"}},
      {"at the first byte",
       withByte(counting(8), 0, 'X'),
       counting(8),
       {"offset 0 (0x0)\n", "  written  (8 bytes) at 0x0: [58] 01 02 03 04 05 06 07  |X.......|",
        "  expected (8 bytes) at 0x0: [00] 01"}},
      {"the written bytes end early",
       counting(40),
       counting(41),
       {"offset 40 (0x28)\n", "  written  (40 bytes) at 0x18: 18 19", " 26 27 [end]  |",
        "  expected (41 bytes) at 0x18: 18", " 26 27 [28]  |"}},
      {"the written bytes go on",
       counting(3) + "X",
       counting(3),
       {"offset 3 (0x3)\n", "  written  (4 bytes) at 0x0: 00 01 02 [58]  |...X|",
        "  expected (3 bytes) at 0x0: 00 01 02 [end]  |...|"}},
      {"in a text, which also shows its line",
       "one\ntwo\nthree 3\nfour\n",
       "one\ntwo\nthree 4\nfour\n",
       {"offset 14 (0xe), in line 3\n",
        "  written  (21 bytes) at 0x0: 6f 6e 65 0a 74 77 6f 0a 74 68 72 65 65 20 [33] 0a 66 6f 75 "
        "72"
        " 0a  |one.two.three 3.four.|\n",
        "  written  line: \"three 3\"\n  expected line: \"three 4\"\n"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string message =
        failureOf(sameBytes("written", "expected", row.actual, row.expected));
    // Position 0 means the message has to begin with this sentence, not just contain it.
    EXPECT_EQ(message.find("Expected the same bytes in written and expected; "), 0u) << message;
    for (const std::string& part : row.said) {
      EXPECT_NE(message.find(part), std::string::npos) << "no \"" << part << "\" in:\n" << message;
    }
  }
}

// The inputs are 4 MiB each, yet the message holds two windows of at most 32 bytes, so its length
// does not grow with them.
TEST(SameBytes, AFailureOfLargeInputsStaysShort) {
  const std::string big = counting(4 << 20);
  const std::string message =
      failureOf(sameBytes("written", "expected", withByte(big, 3000000, 'X'), big));
  EXPECT_NE(message.find("offset 3000000 (0x2dc6c0)"), std::string::npos) << message;
  EXPECT_LT(message.size(), 600u) << message;
}

TEST(SameBytes, TakesTheImageBuildersBytes) {
  // These bytes hold no zero, so the message takes the form for texts; the checks look just at the
  // offset and the hex, which both forms have.
  const std::string message = failureOf(sameBytes("a", "b", Bytes{1, 2, 3}, Bytes{1, 2, 4}));
  EXPECT_NE(message.find("offset 2 (0x2)"), std::string::npos) << message;
  EXPECT_NE(message.find("01 02 [03]"), std::string::npos) << message;
  EXPECT_NE(message.find("01 02 [04]"), std::string::npos) << message;
}

TEST(SameTree, EqualTreesPass) {
  const Tree tree = {{"000", kDirMark}, {"000/A.TXT", counting(2048)}};
  EXPECT_TRUE(sameTree("a", "b", tree, tree));
  EXPECT_TRUE(sameTree("a", "b", Tree{}, Tree{}));
}

TEST(SameTree, NamesWhatDiffers) {
  const Tree expected = {{"000", kDirMark},
                         {"000/A.TXT", counting(2048)},
                         {"000/B.TXT", counting(1024)},
                         {"000/C.TXT", counting(1024)},
                         {"001", kDirMark}};
  struct Row {
    const char* name;
    Tree actual;
    std::vector<std::string> said;
  };
  Tree changed = expected;
  // Offset 700 holds 0xbc (700 - 2 * 256 = 188), which becomes 0x58. C.TXT differs by its length
  // alone, and B.TXT is named first because it sorts first.
  changed["000/B.TXT"] = withByte(counting(1024), 700, 'X');
  changed["000/C.TXT"] = counting(10);
  Tree extra = expected;
  // The name holds the bytes 0x83 and 0x5C, and the second is a backslash: both have to come out
  // as escapes. With "001" removed as well, each side has a path the other lacks, and no shared
  // path differs.
  extra["000/D\x83\x5C.TXT"] = "";
  extra.erase("001");
  Tree fileForDirectory = expected;
  // A one-byte file where the other tree has a directory, so the message must name the kinds and
  // not show a hex window.
  fileForDirectory["001"] = "x";
  const std::vector<Row> rows = {
      {"the bytes of two files",
       changed,
       {"(5 entries) and expected (5 entries)\n",
        "2 files differ; the first, 000/B.TXT: first difference at offset 700 (0x2bc)\n",
        "  written  (1024 bytes) at 0x2ac:", "[58]", "  expected (1024 bytes) at 0x2ac:", "[bc]"}},
      {"paths on one side only",
       extra,
       {"only in written: 000/D\\x83\\x5C.TXT\n", "only in expected: 001\n"}},
      {"a file for a directory",
       fileForDirectory,
       {"1 file differs; the first, 001: a file of 1 byte in written, a directory in expected\n"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string message = failureOf(sameTree("written", "expected", row.actual, expected));
    EXPECT_EQ(message.find("Expected the same tree in written"), 0u) << message;
    for (const std::string& part : row.said) {
      EXPECT_NE(message.find(part), std::string::npos) << "no \"" << part << "\" in:\n" << message;
    }
  }
}

TEST(SameTree, AFailureOfLargeTreesStaysShort) {
  Tree expected;
  Tree actual;
  // The shared files agree for the shorter one's whole length, so they part at 63 * 1024 = 64512.
  for (int i = 0; i < 500; ++i) {
    expected["000/FILE" + std::to_string(i)] = counting(64 << 10);
    actual["000/FILE" + std::to_string(i)] = counting(63 << 10);
    actual["001/OTHER" + std::to_string(i)] = "";
  }
  const std::string message = failureOf(sameTree("written", "expected", actual, expected));
  // Names sort as text, so OTHER10 follows OTHER1; the check stops before it.
  EXPECT_NE(message.find("only in written: 001/OTHER0, 001/OTHER1, "), std::string::npos)
      << message;
  // Of the 500 paths found on one side, 8 are listed and 492 are counted.
  EXPECT_NE(message.find(" and 492 more\n"), std::string::npos) << message;
  EXPECT_NE(message.find("500 files differ; the first, 000/FILE0: first difference at offset "
                         "64512 (0xfc00)\n"),
            std::string::npos)
      << message;
  EXPECT_LT(message.size(), 800u) << message;
}

// Takes what the budget lets through.
class RecordingPrinter : public ::testing::EmptyTestEventListener {
 public:
  // The wrapper owns and deletes this printer, so the messages go into a vector of the test's own,
  // which must outlive it.
  explicit RecordingPrinter(std::vector<std::string>* messages) : messages_(messages) {}
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    // Stores a copy of the text, since a cut message arrives in a temporary result.
    messages_->push_back(result.message());
  }

 private:
  std::vector<std::string>* messages_;
};

::testing::TestPartResult failure(const std::string& message) {
  // Builds a result without reporting it to GoogleTest, so the running test does not fail by it.
  // The file name's 10 characters and the 20 of kFailureHeadingBytes make the heading of 30.
  return ::testing::TestPartResult(::testing::TestPartResult::kNonFatalFailure, "a_test.cpp", 7,
                                   message.c_str());
}

std::string contentsOf(std::FILE* file) {
  // Starts from the beginning on each call, so the text holds all notes so far. Reading up to the
  // end of the file is also what lets the printer write to it again without seeking.
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  return text;
}

TEST(FailureBudget, ShowsFailuresUntilTheBudgetIsSpentThenCountsThem) {
  std::vector<std::string> shown;
  std::FILE* notes = std::tmpfile();
  // Fatal, because the printer and contentsOf would otherwise work on a null stream.
  ASSERT_NE(notes, nullptr);
  testsupport::FailureBudgetPrinter printer(new RecordingPrinter(&shown), 200, notes);
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();

  // Each failure takes its message and 30 bytes for the line that names
  // a_test.cpp and the line.
  printer.OnTestStart(test);
  // The first two take 90 and 70 bytes and bring the total to 160; the third needs 60 and would
  // pass 200.
  printer.OnTestPartResult(failure(std::string(60, 'a')));
  printer.OnTestPartResult(failure(std::string(40, 'b')));
  printer.OnTestPartResult(failure(std::string(30, 'c')));
  // These would fit in the 40 bytes left, needing 31 and 39, but a failure before them was held
  // back, so they are counted too.
  printer.OnTestPartResult(failure("d"));
  printer.OnTestPartResult(failure(std::string(9, 'e')));
  printer.OnTestEnd(test);
  EXPECT_EQ(shown, (std::vector<std::string>{std::string(60, 'a'), std::string(40, 'b')}));
  EXPECT_EQ(contentsOf(notes), "3 more failures of this test not shown\n");

  // The next test has a budget of its own; a first message over it shows
  // its start.
  shown.clear();
  printer.OnTestStart(test);
  // The heading leaves 170 of the 200 bytes for the message. The cut spends the whole budget, so
  // "g" is counted and not shown.
  printer.OnTestPartResult(failure(std::string(250, 'f')));
  printer.OnTestPartResult(failure("g"));
  printer.OnTestEnd(test);
  EXPECT_EQ(shown, (std::vector<std::string>{std::string(170, 'f') +
                                             "\n... (80 bytes of this message not shown)"}));
  // The file still holds the first test's note, and the second one checks the singular form.
  EXPECT_EQ(contentsOf(notes),
            "3 more failures of this test not shown\n1 more failure of this test not shown\n");
  // The printer still holds this pointer, but it is not called again and its destruction does not
  // touch the stream.
  std::fclose(notes);
}

}  // namespace
