#ifndef QUILLONFILE_TESTS_TEST_SUPPORT_H
#define QUILLONFILE_TESTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "image_builder.h"

namespace testsupport {

using imagebuilder::Bytes;

// A fresh, empty directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Changes the current directory for the scope's lifetime.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::filesystem::path& dir);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::filesystem::path previous_;
};

// Writes `bytes` as `name` inside `dir` and returns the path.
std::string writeImage(const std::filesystem::path& dir, const std::string& name,
                       const Bytes& bytes);

std::string readFile(const std::filesystem::path& path);
std::string asString(const Bytes& bytes);

// What the tool's text streams show for `text`: each \n is a CR LF on
// Windows.
std::string textStream(const std::string& text);

// Every file and directory below `root`, by relative path with '/' between
// parts: a file maps to its bytes, a directory to "<dir>".
using Tree = std::map<std::string, std::string>;
Tree readTree(const std::filesystem::path& root);
constexpr const char* kDirMark = "<dir>";

// Predicate formatters for EXPECT_PRED_FORMAT2 and ASSERT_PRED_FORMAT2,
// `EXPECT_PRED_FORMAT2(testsupport::sameBytes, written, expected)`. A
// failure tells where the two sides part, not every byte of them: both
// sizes, the first differing offset and the bytes around it in hex; for
// trees, the paths found on one side only and the first file whose bytes
// differ. A fault that changes every file of a run still prints a few
// lines.
::testing::AssertionResult sameBytes(const char* actualExpression, const char* expectedExpression,
                                     std::string_view actual, std::string_view expected);
::testing::AssertionResult sameBytes(const char* actualExpression, const char* expectedExpression,
                                     const Bytes& actual, const Bytes& expected);
::testing::AssertionResult sameTree(const char* actualExpression, const char* expectedExpression,
                                    const Tree& actual, const Tree& expected);

// What differs between two byte strings, in the words of sameBytes, each
// side labelled: empty when they are the same.
std::string bytesDifference(std::string_view actualLabel, std::string_view actual,
                            std::string_view expectedLabel, std::string_view expected);
// What differs between two trees, in the words of sameTree.
std::string treeDifference(std::string_view actualLabel, const Tree& actual,
                           std::string_view expectedLabel, const Tree& expected);

// Wraps the result printer of GoogleTest so that each test shows at most
// `budget` bytes of failures (each message with the line that heads it): a message that does not
// fit in what is left is cut (the first one) or not shown (any later one), and the test's end says
// in `notes` how many were not shown. A table of cases that one fault breaks row after row then
// still prints one screen.
class FailureBudgetPrinter : public ::testing::TestEventListener {
 public:
  // Takes `printer` over.
  FailureBudgetPrinter(::testing::TestEventListener* printer, std::size_t budget,
                       std::FILE* notes = stdout);
  void OnTestProgramStart(const ::testing::UnitTest& unit) override;
  void OnTestIterationStart(const ::testing::UnitTest& unit, int iteration) override;
  void OnEnvironmentsSetUpStart(const ::testing::UnitTest& unit) override;
  void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& unit) override;
  void OnTestSuiteStart(const ::testing::TestSuite& suite) override;
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
  void OnTestCaseStart(const ::testing::TestCase& suite) override;
#endif
  void OnTestStart(const ::testing::TestInfo& test) override;
  void OnTestDisabled(const ::testing::TestInfo& test) override;
  void OnTestPartResult(const ::testing::TestPartResult& result) override;
  void OnTestEnd(const ::testing::TestInfo& test) override;
  void OnTestSuiteEnd(const ::testing::TestSuite& suite) override;
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
  void OnTestCaseEnd(const ::testing::TestCase& suite) override;
#endif
  void OnEnvironmentsTearDownStart(const ::testing::UnitTest& unit) override;
  void OnEnvironmentsTearDownEnd(const ::testing::UnitTest& unit) override;
  void OnTestIterationEnd(const ::testing::UnitTest& unit, int iteration) override;
  void OnTestProgramEnd(const ::testing::UnitTest& unit) override;

 private:
  std::unique_ptr<::testing::TestEventListener> printer_;
  std::size_t budget_;
  std::FILE* notes_;
  std::size_t shown_ = 0;
  int notShown_ = 0;
};

// The bytes of failures each test may print: with GoogleTest's own lines,
// a failing test prints under 3 KB.
constexpr std::size_t kFailureBudget = 2000;

#ifdef _WIN32
// Under wine, the Unix path of a Windows path; empty elsewhere.
std::string unixPathOf(const std::filesystem::path& path);
// Under wine, runs the shell command `command` (quoting with single quotes
// only) on the Unix side and waits
// until it has ended; false elsewhere, or when it did not end in time.
// wine's own CreateSymbolicLinkW reports success and makes nothing, so
// links (and FIFOs) are planted from there, as a user's tree holds them.
bool runOnUnixSide(const std::string& command);
// Starts `command` on the Unix side and returns at once (under wine).
bool startOnUnixSide(const std::string& command);
#endif

// The tool's fixed texts, byte for byte, as a user sees them.
inline const std::string kUsageText =
    "Usage: quillonfile image [-d]\n"
    "       -d : not make sub directory\n";
inline const std::string kOpenMessage =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1\n";
inline const std::string kReadErrorMessage =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9"
    "\x82\xF1\x2E\x20\n";
inline const std::string kWriteErrorMessage =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9"
    "\x82\xF1\x2E\x20\n";
inline const std::string kBrokenChainMessage =
    "\n\x83\x4E\x83\x89\x83\x58\x83\x5E\x82\xAA\x94\x6A\x91\xB9\x82\xB5\x82\xC4\x82\xA2\x82\xDC"
    "\x82\xB7\x2E\n";

}  // namespace testsupport

#endif
