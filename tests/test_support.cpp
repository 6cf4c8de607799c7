/*
 * Builds the surroundings a test runs in, reads what a run left on disk, and puts differences into
 * messages of bounded length. A directory becomes a Tree through readTree, and sameTree compares
 * two of them; on a mismatch treeDifference picks the first differing file and hands its contents
 * to bytesDifference, which sameBytes also uses directly. All of them compare first and build text
 * afterwards, so equal inputs cost no formatting. FailureBudgetPrinter sits between GoogleTest and
 * its real printer: its tallies are cleared when a test starts, spent as failures arrive and
 * reported when the test ends, so it relies on GoogleTest's order of events.
 */
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace fs = std::filesystem;

// Draws random names until one is new. The stored path is canonical, so it is absolute and still
// names the directory after the current directory changes.
TempDir::TempDir() {
  std::random_device random;
  for (;;) {
    fs::path candidate =
        fs::temp_directory_path() / ("quillonfile-test-" + std::to_string(random()));
    // create_directory returns false when a directory of that name already exists, and the loop
    // then draws another number. Other failures throw, so an unwritable temporary directory does
    // not loop forever.
    if (fs::create_directory(candidate)) {
      path_ = fs::canonical(candidate);
      return;
    }
  }
}

// The error_code overload keeps a file-system error from being thrown out of a destructor; what
// could not be removed stays on disk. Windows does not remove a process's current directory, so a
// ScopedChdir into this one has to end first, which declaring it after the TempDir ensures.
TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// The old directory is saved in the initializer list, before the body changes it. If the change
// throws, the destructor does not run and the current directory is as it was. The current
// directory belongs to the whole process, so relative paths in other threads move with it.
ScopedChdir::ScopedChdir(const fs::path& dir) : previous_(fs::current_path()) {
  fs::current_path(dir);
}

// Nested scopes undo their changes in reverse order, so each one returns to the directory that was
// current when it began.
ScopedChdir::~ScopedChdir() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

// Throws when the write fails, so a test stops here instead of running on against an image that is
// not there.
std::string writeImage(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  const fs::path path = dir / name;
  if (!imagebuilder::writeFile(path.string(), bytes))
    throw std::runtime_error("cannot write image");
  return path.string();
}

// Binary mode keeps CR LF pairs and 0x1A bytes as they are on Windows. A file that cannot be
// opened gives an empty string, just as an empty file does.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Built from the iterator range, so zero bytes are kept and do not end the string.
std::string asString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string textStream(const std::string& text) {
#ifdef _WIN32
  // "ab\n" becomes "ab\r\n". A \n that already follows a \r gets another one, as a Windows
  // text-mode stream would write it.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
#else
  return text;
#endif
}

namespace {

// The name as the disk holds it: on Windows the tool stores names decoded
// from Shift_JIS, whatever the process's code page, so they are encoded
// back with code page 932, not the ANSI code page or the UTF-8 that the
// library's narrow paths would give.
std::string narrowName(const fs::path& path) {
#ifdef _WIN32
  // The generic form puts '/' between parts, so the same Tree keys can be expected on Windows and
  // elsewhere.
  const std::wstring wide = path.generic_wstring();
  // With no output buffer the call returns the number of bytes needed. The input length is passed
  // explicitly, so no terminating NUL is counted and the string below has exactly the name's
  // length.
  const int size = WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                       0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
#else
  return path.generic_string();
#endif
}

}  // namespace

#ifdef _WIN32
// Looks the function up at run time, because kernel32 exports it under wine and not on Windows
// itself; a direct reference would not link. An empty result therefore also serves as the sign
// that this is not wine.
std::string unixPathOf(const fs::path& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  // Through void*, as GetProcAddress's result must be cast to the real type.
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (unixName == nullptr) return {};
  char* name = unixName(fs::absolute(path).wstring().c_str());
  if (name == nullptr) return {};
  std::string result = name;
  // The name was allocated on the process heap and is the caller's to free, so it is copied into
  // `result` first.
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

// True means that the shell was started, not that the command succeeded or has ended. The
// temporary directory is just a path at hand to ask unixPathOf whether this is wine.
bool startOnUnixSide(const std::string& command) {
  if (unixPathOf(fs::temp_directory_path()).empty()) return false;
  // wine splits the line as Windows does, by double quotes; the command
  // quotes with single ones.
  std::string line = "/bin/sh -c \"" + command + "\"";
  // Widens char by char without decoding, which keeps ASCII as it is, so commands and the paths in
  // them should be ASCII.
  std::wstring wide(line.begin(), line.end());
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write to its command line, so it gets the string's own mutable buffer and
  // not a constant one.
  if (!CreateProcessW(L"Z:\\bin\\sh", &wide[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  // Closing the handles does not end the process; it just gives up this side's hold on it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// True means that the command ended, whatever its exit status: the mark is joined with ';' and not
// '&&', so it is made after a failing command too. The process id in its name keeps test programs
// running at the same time from seeing each other's marks.
bool runOnUnixSide(const std::string& command) {
  // wine cannot wait for a Unix process: the command leaves a mark when
  // it has ended.
  const fs::path mark = fs::temp_directory_path() /
                        ("quillonfile-unix-" + std::to_string(GetCurrentProcessId()) + ".done");
  std::error_code ignored;
  // A mark left by an earlier process with the same id would look like this command's end, so it
  // has to go before the start.
  fs::remove(mark, ignored);
  if (!startOnUnixSide(command + "; touch '" + unixPathOf(mark) + "'")) return false;
  // 500 rounds of 10 ms give the command about 5 seconds. After that it is left running and the
  // caller gets false.
  for (int waited = 0; waited < 500; ++waited) {
    if (fs::exists(mark, ignored)) {
      fs::remove(mark, ignored);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}
#endif

// The map sorts by path, so the order in which the file system lists entries does not matter. The
// iterator does not descend into symbolic links, while is_directory follows them: a link to a
// directory is recorded as kDirMark without its contents.
Tree readTree(const fs::path& root) {
  Tree tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = narrowName(fs::relative(entry.path(), root));
    tree[relative] = entry.is_directory() ? kDirMark : readFile(entry.path());
  }
  return tree;
}

namespace {

// Bytes shown on each side of the first difference.
constexpr std::size_t kContextBefore = 16;
// Counts from the differing byte itself: a difference at offset 100 shows offsets 84 to 115, 32
// bytes in all.
constexpr std::size_t kContextAfter = 16;
// GoogleTest's line before each failure's message, but the file's name:
// ":LINE: Failure" and its line end.
constexpr std::size_t kFailureHeadingBytes = 20;
// Paths of each side listed, and the bytes of each path shown.
constexpr std::size_t kPathsListed = 8;
// Counts bytes of the source, not characters printed: an escaped byte takes four characters, so
// 120 bytes can print as 480.
constexpr std::size_t kPathBytesShown = 120;

std::string hexOffset(std::size_t offset) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%zx", offset);
  return text;
}

// A path or a label as a terminal can show it whatever its bytes: control
// and non-ASCII bytes as \xNN, cut after kPathBytesShown bytes.
std::string printable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < kPathBytesShown; ++i) {
    // Where char is signed, 0x83 would be negative and %02X would print it as FFFFFF83; the cast
    // keeps it at two digits.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The backslash is escaped as well, as \x5C, so an escape in the output cannot be mistaken for
    // the same characters in the name.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  if (text.size() > kPathBytesShown) out += "...";
  return out;
}

// Text has no NUL byte; the bytes of an image or a file on a disk mostly do.
bool isText(std::string_view bytes) {
  // An empty side counts as text too, so a text compared with nothing still shows its line.
  return bytes.find('\0') == std::string_view::npos;
}

// When one side is the beginning of the other, the result is the shorter one's size, an offset
// just past its end: 40 for sizes 40 and 41. For equal inputs it would be their common size, so
// callers rule that out first.
std::size_t firstDifference(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  return static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin()).first -
      a.begin());
}

// One side's bytes from `from` to `to` in hex, the byte at `at` in
// brackets, then as text ('.' for what is no printable ASCII).
std::string hexWindow(std::string_view bytes, std::size_t from, std::size_t at, std::size_t to) {
  std::string hex;
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    if (i >= bytes.size()) {
      // A side that ends exactly at the difference shows [end] in place of the missing byte. One
      // that ends later in the window just stops, since its end is not what differs.
      hex += i == at ? " [end]" : "";
      break;
    }
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    char pair[8];
    std::snprintf(pair, sizeof pair, i == at ? " [%02x]" : " %02x", c);
    hex += pair;
    text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
  }
  return hex + "  |" + text + "|";
}

std::string sizeOf(std::size_t size) {
  return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

// The paths of `tree` that `other` lacks, listed up to kPathsListed.
std::string pathsMissingFrom(const Tree& tree, const Tree& other) {
  // Map order makes the listing sorted and the same on every run. With 500 missing paths, 8 are
  // named and "and 492 more" follows; with none the result is empty, which treeDifference tests
  // for.
  std::vector<std::string> missing;
  for (const auto& [path, content] : tree) {
    if (other.count(path) == 0) missing.push_back(path);
  }
  std::string out;
  for (std::size_t i = 0; i < missing.size() && i < kPathsListed; ++i) {
    out += (i == 0 ? "" : ", ") + printable(missing[i]);
  }
  if (missing.size() > kPathsListed) {
    out += " and " + std::to_string(missing.size() - kPathsListed) + " more";
  }
  return out;
}

std::string entryKind(const std::string& content) {
  return content == kDirMark ? "a directory" : "a file of " + sizeOf(content.size());
}

}  // namespace

std::string bytesDifference(std::string_view actualLabel, std::string_view actual,
                            std::string_view expectedLabel, std::string_view expected) {
  if (actual == expected) return "";
  const std::size_t at = firstDifference(actual, expected);
  // Subtracting the smaller of the two keeps the unsigned offset from wrapping: a difference at 5
  // starts the window at 0, one at 100 starts it at 84.
  const std::size_t from = at - std::min(at, kContextBefore);
  // May lie past the end of both sides, as hexWindow stops at each side's size.
  const std::size_t to = at + kContextAfter;
  // The shorter label is padded to the longer one's width, so that the two sides' lines start in
  // step under each other.
  const std::size_t width = std::max(actualLabel.size(), expectedLabel.size());
  const auto padded = [&](std::string_view label) {
    return "  " + std::string(label) + std::string(width - label.size(), ' ');
  };
  const auto window = [&](std::string_view label, std::string_view bytes) {
    return padded(label) + " (" + sizeOf(bytes.size()) + ") at " + hexOffset(from) + ":" +
           hexWindow(bytes, from, at, to) + "\n";
  };
  std::string out = "first difference at offset " + std::to_string(at) + " (" + hexOffset(at) + ")";
  // The search for the line's start begins before `at`, so a differing newline belongs to the line
  // it ends. With no newline before it, npos + 1 wraps to 0, the start of the text.
  if (isText(actual) && isText(expected)) {
    // Output a person reads: the line it is in, as each side has it.
    const std::size_t start = at == 0 ? 0 : actual.rfind('\n', at - 1) + 1;
    // `start` is found in `actual` but holds for both sides, because they agree on everything
    // before the first difference. A last line without a newline is taken to the end of the text.
    const auto lineOf = [&](std::string_view label, std::string_view bytes) {
      const std::string_view rest = bytes.substr(std::min(start, bytes.size()));
      return padded(label) + " line: \"" + printable(rest.substr(0, rest.find('\n'))) + "\"\n";
    };
    out +=
        ", in line " +
        std::to_string(1 + std::count(actual.begin(),
                                      actual.begin() + static_cast<std::ptrdiff_t>(start), '\n')) +
        "\n" + window(actualLabel, actual) + window(expectedLabel, expected) +
        lineOf(actualLabel, actual) + lineOf(expectedLabel, expected);
    return out;
  }
  return out + "\n" + window(actualLabel, actual) + window(expectedLabel, expected);
}

std::string treeDifference(std::string_view actualLabel, const Tree& actual,
                           std::string_view expectedLabel, const Tree& expected) {
  if (actual == expected) return "";
  std::string out;
  const std::string onlyActual = pathsMissingFrom(actual, expected);
  const std::string onlyExpected = pathsMissingFrom(expected, actual);
  if (!onlyActual.empty()) out += "only in " + std::string(actualLabel) + ": " + onlyActual + "\n";
  if (!onlyExpected.empty()) {
    out += "only in " + std::string(expectedLabel) + ": " + onlyExpected + "\n";
  }
  std::vector<std::string> differing;
  // Paths found on one side are already reported above, so this looks just at those both trees
  // hold.
  for (const auto& [path, content] : actual) {
    const auto other = expected.find(path);
    if (other != expected.end() && other->second != content) differing.push_back(path);
  }
  if (differing.empty()) return out;
  // The first in map order, so the same fault names the same file on each run.
  const std::string& first = differing.front();
  const std::string& mine = actual.at(first);
  const std::string& theirs = expected.at(first);
  out += std::to_string(differing.size()) +
         (differing.size() == 1 ? " file differs" : " files differ") + "; the first, " +
         printable(first) + ": ";
  // A directory's entry is a mark and not contents, so the kinds are told apart in words instead
  // of comparing the mark's bytes with a file's.
  if (mine == kDirMark || theirs == kDirMark) {
    return out + entryKind(mine) + " in " + std::string(actualLabel) + ", " + entryKind(theirs) +
           " in " + std::string(expectedLabel) + "\n";
  }
  return out + bytesDifference(actualLabel, mine, expectedLabel, theirs);
}

::testing::AssertionResult sameBytes(const char* actualExpression, const char* expectedExpression,
                                     std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "Expected the same bytes in " << actualExpression << " and " << expectedExpression
         << "; " << bytesDifference(actualExpression, actual, expectedExpression, expected);
}

::testing::AssertionResult sameBytes(const char* actualExpression, const char* expectedExpression,
                                     const Bytes& actual, const Bytes& expected) {
  // The temporary strings live until the whole return expression is done, so the views into them
  // stay valid while the message is built.
  return sameBytes(actualExpression, expectedExpression, asString(actual), asString(expected));
}

::testing::AssertionResult sameTree(const char* actualExpression, const char* expectedExpression,
                                    const Tree& actual, const Tree& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "Expected the same tree in " << actualExpression << " (" << actual.size()
         << " entries) and " << expectedExpression << " (" << expected.size() << " entries)\n"
         << treeDifference(actualExpression, actual, expectedExpression, expected);
}

// Owns `printer` and deletes it; `notes` is borrowed, is not closed here and must stay open as
// long as tests are reported.
FailureBudgetPrinter::FailureBudgetPrinter(::testing::TestEventListener* printer,
                                           std::size_t budget, std::FILE* notes)
    : printer_(printer), budget_(budget), notes_(notes) {}

// Once the wrapper stands in the printer's place, GoogleTest calls the wrapper alone, so an event
// that is not passed on would be lost to the printer.
void FailureBudgetPrinter::OnTestProgramStart(const ::testing::UnitTest& unit) {
  printer_->OnTestProgramStart(unit);
}
void FailureBudgetPrinter::OnTestIterationStart(const ::testing::UnitTest& unit, int iteration) {
  printer_->OnTestIterationStart(unit, iteration);
}
void FailureBudgetPrinter::OnEnvironmentsSetUpStart(const ::testing::UnitTest& unit) {
  printer_->OnEnvironmentsSetUpStart(unit);
}
void FailureBudgetPrinter::OnEnvironmentsSetUpEnd(const ::testing::UnitTest& unit) {
  printer_->OnEnvironmentsSetUpEnd(unit);
}
void FailureBudgetPrinter::OnTestSuiteStart(const ::testing::TestSuite& suite) {
  printer_->OnTestSuiteStart(suite);
}
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
// Guarded by the same macro as its declaration; when it is defined, GoogleTest has no TestCase
// callbacks to override.
void FailureBudgetPrinter::OnTestCaseStart(const ::testing::TestCase& suite) {
  printer_->OnTestCaseStart(suite);
}
#endif
void FailureBudgetPrinter::OnTestStart(const ::testing::TestInfo& test) {
  // Both tallies belong to one test, so an earlier test that spent its budget takes nothing from
  // this one.
  shown_ = 0;
  notShown_ = 0;
  printer_->OnTestStart(test);
}
void FailureBudgetPrinter::OnTestDisabled(const ::testing::TestInfo& test) {
  printer_->OnTestDisabled(test);
}

void FailureBudgetPrinter::OnTestPartResult(const ::testing::TestPartResult& result) {
  const std::string_view message = result.message();
  // The line that names the file and the line of the failure goes with it.
  const std::size_t heading =
      (result.file_name() == nullptr ? 0 : std::string_view(result.file_name()).size()) +
      kFailureHeadingBytes;
  // Once one failure is not shown, no later one is, so that what is shown
  // is the test's first failures, in order.
  if (notShown_ == 0 && shown_ + heading + message.size() <= budget_) {
    shown_ += heading + message.size();
    printer_->OnTestPartResult(result);
    return;
  }
  // With something already shown, this failure is just counted. It is also counted when its
  // heading alone fills the budget, which keeps the unsigned subtraction below from wrapping.
  if (shown_ > 0 || heading >= budget_) {
    ++notShown_;
    return;
  }
  // The first message alone is over the budget: its start, which names
  // what failed.
  const std::size_t kept = budget_ - heading;
  // With a budget of 200, a heading of 30 and a message of 250 bytes, 170 are kept and the note
  // says 80 are not shown. The note itself comes on top of the budget.
  const std::string cut = std::string(message.substr(0, kept)) + "\n... (" +
                          sizeOf(message.size() - kept) + " of this message not shown)";
  // Marks the whole budget as spent. A heading takes at least kFailureHeadingBytes, so not even an
  // empty message fits after this.
  shown_ = budget_;
  // Type, file and line are carried over, so the cut failure is still headed like the original
  // one.
  printer_->OnTestPartResult(::testing::TestPartResult(result.type(), result.file_name(),
                                                       result.line_number(), cut.c_str()));
}

void FailureBudgetPrinter::OnTestEnd(const ::testing::TestInfo& test) {
  // Written before the end of the test is passed on, so the note stands with the test's failures
  // and not after its result line. The flush keeps that order when `notes` and the printer buffer
  // separately.
  if (notShown_ > 0) {
    std::fprintf(notes_, "%d more %s of this test not shown\n", notShown_,
                 notShown_ == 1 ? "failure" : "failures");
    std::fflush(notes_);
  }
  printer_->OnTestEnd(test);
}
void FailureBudgetPrinter::OnTestSuiteEnd(const ::testing::TestSuite& suite) {
  printer_->OnTestSuiteEnd(suite);
}
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
void FailureBudgetPrinter::OnTestCaseEnd(const ::testing::TestCase& suite) {
  printer_->OnTestCaseEnd(suite);
}
#endif
void FailureBudgetPrinter::OnEnvironmentsTearDownStart(const ::testing::UnitTest& unit) {
  printer_->OnEnvironmentsTearDownStart(unit);
}
void FailureBudgetPrinter::OnEnvironmentsTearDownEnd(const ::testing::UnitTest& unit) {
  printer_->OnEnvironmentsTearDownEnd(unit);
}
// Repeated runs need no reset here, as OnTestStart clears the tallies before each test.
void FailureBudgetPrinter::OnTestIterationEnd(const ::testing::UnitTest& unit, int iteration) {
  printer_->OnTestIterationEnd(unit, iteration);
}
void FailureBudgetPrinter::OnTestProgramEnd(const ::testing::UnitTest& unit) {
  printer_->OnTestProgramEnd(unit);
}

}  // namespace testsupport
