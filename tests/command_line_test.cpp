// The command line of the built quillonfile-check and quillonfile-mend:
// every spelling of an option, options and operands in any order whatever
// the environment, `--`, `-` for the standard input, the exact words of a
// usage error, and what --help names.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "image_builder.h"
#include "process_runner.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using imagebuilder::Bytes;
using imagebuilder::Disk;
using imagebuilder::VolumeBuilder;
using testsupport::Outcome;
using testsupport::RunOptions;
using testsupport::sameBytes;
using testsupport::sameOutcome;
using testsupport::sameTree;
using testsupport::TempDir;

// Compared byte for byte in two places: after the message of each usage error, and at the head of
// the --help text, where a blank line follows it. A change to the checker's usage lines has to be
// made here as well. The line ends are plain LF; the tests pass the text through
// testsupport::textStream before they compare it with a program's output.
const std::string kCheckUsage =
    "Usage: quillonfile-check [--json [--hash ALG[,ALG...]]] [-d] [--windows] image\n"
    "       quillonfile-check --sums md5|sha1|sha256 [-d] [--windows] image\n"
    "       quillonfile-check -h | --help | --version\n";
const std::string kMendUsage =
    "Usage: quillonfile-mend [--json] [--force] [--no-rebuild] -o OUT IMAGE...\n"
    "       quillonfile-mend -h | --help | --version\n";

// pathOf, nameOf and usageOf each test for kCheck alone and take anything else for the mender, so
// a third program would need a case of its own in all three.
enum class Program { kCheck, kMend };

const char* pathOf(Program program) {
  return program == Program::kCheck ? QUILLONFILE_CHECK_EXE : QUILLONFILE_MEND_EXE;
}
// The name as the programs print it: in front of the colon of an error message, and in front of
// the version in the answer to --version.
const char* nameOf(Program program) {
  return program == Program::kCheck ? "quillonfile-check" : "quillonfile-mend";
}
// Hands out a reference to one of the constants above, which live as long as the test program, so
// callers may keep it.
const std::string& usageOf(Program program) {
  return program == Program::kCheck ? kCheckUsage : kMendUsage;
}

// Two disks, one with a file of the bytes a read as text would change or
// stop at: CR LF, and 0x1A, which ends a text read on Windows.
Disk textHostileDisk() {
  Bytes crlf;
  // 700 times three bytes make 2100, more than two clusters of 1024, so the file takes three of
  // them and the sector that secondDump leaves out holds only a part of it.
  for (int k = 0; k < 700; ++k) crlf.insert(crlf.end(), {'\r', '\n', 0x1A});
  VolumeBuilder volume;
  volume.addFile("CRLF", "TXT", crlf);
  volume.addFile("DATA", "BIN", imagebuilder::patternBytes(3000, 7));
  return volume.toDisk("ONE");
}

Bytes twoDiskImage() {
  VolumeBuilder second;
  second.addFile("README", "TXT", imagebuilder::patternBytes(10, 3));
  return imagebuilder::buildImage({textHostileDisk(), second.toDisk("TWO")});
}

// The same disks, dumped again without track 2's first sector (of CRLF.TXT).
Bytes secondDump() {
  // A disk of its own, made by a fresh call, so that taking a sector out here leaves the images of
  // twoDiskImage whole.
  Disk first = textHostileDisk();
  first.tracks[2].erase(first.tracks[2].begin());
  // The same name, size and pattern as the second disk of twoDiskImage: the two dumps are to
  // differ by the one sector erased above and by nothing else.
  VolumeBuilder second;
  second.addFile("README", "TXT", imagebuilder::patternBytes(10, 3));
  return imagebuilder::buildImage({first, second.toDisk("TWO")});
}

// `text` with every `from` made `to`.
std::string renamed(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the text just put in, since `to` may hold `from`. With "in.d88" made
  // "-in.d88", a match at 0 is replaced and the next search starts at 7; started at 0 again, it
  // would find the same name at 1 and never end. `from` must not be empty, for an empty string is
  // found at every position.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// With this variable set, GNU getopt stops taking options at the first operand. The rows that use
// it show that the programs take options after an image all the same.
RunOptions posixlyCorrect() {
  RunOptions options;
  options.environment = {"POSIXLY_CORRECT=1"};
  return options;
}

// The image goes in as bytes held in memory, with no file of its own; redirected, below, names a
// file to be opened as the standard input instead.
RunOptions piped(const Bytes& bytes) {
  RunOptions options;
  options.standardInput = testsupport::asString(bytes);
  return options;
}

// Only the path is kept, so the file must still be there when the program is started; the caller
// keeps its directory alive until then.
RunOptions redirected(const fs::path& file) {
  RunOptions options;
  options.standardInputFile = file;
  return options;
}

// Runs a program in a fresh directory that holds in.d88 and in0.d88 (the
// image) and in1.d88 (a second dump of it); images are named relative to
// it. The outcome holds the tree the run leaves there.
Outcome runIn(Program program, const std::vector<std::string>& args,
              const RunOptions& options = {}) {
  // A new directory for each call, so that no run meets the out.d88 of an earlier one. The tree is
  // read into the Outcome while the directory still exists, before `work` goes out of scope.
  TempDir work;
  (void)testsupport::writeImage(work.path(), "in.d88", twoDiskImage());
  (void)testsupport::writeImage(work.path(), "in0.d88", twoDiskImage());
  (void)testsupport::writeImage(work.path(), "in1.d88", secondDump());
  // The program runs inside the directory and is given bare names, so its reports say "in.d88" and
  // not a path that changes with each directory. Two runs could not be compared word for word
  // otherwise.
  const testsupport::RunResult result =
      testsupport::runProgram(pathOf(program), args, work.path(), options);
  // The tree holds the three input images as well as whatever the run wrote, so a comparison of
  // trees also notices an input that was changed, removed or renamed.
  return {result.status, result.out, result.err, testsupport::readTree(work.path())};
}

// ---- spellings and orders that mean the same ----

struct SameRunRow {
  // The label of the row, shown by SCOPED_TRACE when its comparison fails.
  const char* name;
  // The whole command line, not only what differs from the reference.
  std::vector<std::string> args;
  RunOptions options;
};

// Runs `reference` once with no special environment, then every row, and wants the same outcome of
// each. The ASSERTs leave this function only, not the test that calls it, so a caller should have
// nothing after it that relies on them.
void expectSameRuns(Program program, const std::vector<std::string>& reference,
                    const std::vector<SameRunRow>& rows) {
  const Outcome expected = runIn(program, reference);
  // The reference has to be a run that worked. If it ended in a usage error, rows that fail in the
  // same way would agree with it and prove nothing; an empty error stream and a report that is not
  // empty rule that out.
  ASSERT_EQ(expected.err, "");
  ASSERT_NE(expected.out, "");
  for (const SameRunRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_PRED_FORMAT2(sameOutcome, runIn(program, row.args, row.options), expected);
  }
}

// The reference sets all three options, so an option lost in any order shows as a different
// report. The last row gives -d and --json twice: a repeated flag counts as one, and is neither an
// error nor a switch back.
TEST(CommandLine, CheckerOptionsGoAnywhere) {
  expectSameRuns(
      Program::kCheck, {"--json", "-d", "--windows", "in.d88"},
      {
          {"options after the image", {"in.d88", "--json", "-d", "--windows"}, {}},
          {"options around the image", {"-d", "in.d88", "--windows", "--json"}, {}},
          {"options after the image, POSIXLY_CORRECT set",
           {"in.d88", "--json", "-d", "--windows"},
           posixlyCorrect()},
          {"options around the image, POSIXLY_CORRECT set",
           {"--windows", "in.d88", "-d", "--json"},
           posixlyCorrect()},
          {"-- before the image", {"--json", "-d", "--windows", "--", "in.d88"}, {}},
          {"-- before the image, POSIXLY_CORRECT set",
           {"-d", "--windows", "--json", "--", "in.d88"},
           posixlyCorrect()},
          {"options given twice", {"-d", "--json", "-d", "--windows", "in.d88", "--json"}, {}},
      });
}

// Where OUT is an argument of its own after the images, it must be taken as the value of the
// option and not as a third image. The outcome holds the tree, so out.d88 itself is compared as
// well as the report. In the last row in0.d88 stands before `--` and in1.d88 after it, and both
// must count as images, in that order.
TEST(CommandLine, MenderSpellingsOfOutWriteTheSame) {
  expectSameRuns(
      Program::kMend, {"--json", "--force", "-o", "out.d88", "in0.d88", "in1.d88"},
      {
          {"-oOUT", {"--json", "--force", "-oout.d88", "in0.d88", "in1.d88"}, {}},
          {"--output=OUT", {"--json", "--force", "--output=out.d88", "in0.d88", "in1.d88"}, {}},
          {"--output OUT", {"--json", "--force", "--output", "out.d88", "in0.d88", "in1.d88"}, {}},
          {"-o OUT after the images",
           {"in0.d88", "in1.d88", "-o", "out.d88", "--force", "--json"},
           {}},
          {"-oOUT between the images",
           {"in0.d88", "-oout.d88", "in1.d88", "--json", "--force"},
           {}},
          {"--output OUT after the images",
           {"in0.d88", "--json", "in1.d88", "--force", "--output", "out.d88"},
           {}},
          {"-o OUT after the images, POSIXLY_CORRECT set",
           {"in0.d88", "in1.d88", "--json", "-o", "out.d88", "--force"},
           posixlyCorrect()},
          {"--output=OUT between the images, POSIXLY_CORRECT set",
           {"--force", "in0.d88", "--output=out.d88", "in1.d88", "--json"},
           posixlyCorrect()},
          {"-- before the images",
           {"--json", "--force", "-o", "out.d88", "--", "in0.d88", "in1.d88"},
           {}},
          {"-- between the images, POSIXLY_CORRECT set",
           {"--json", "in0.d88", "--force", "--output", "out.d88", "--", "in1.d88"},
           posixlyCorrect()},
      });
}

// ---- `--` ----

TEST(CommandLine, AfterDoubleDashANameStartingWithDashIsAnImage) {
  // The two command lines of a row differ in the image's name and the `--`, so their reports may
  // differ in that name alone.
  struct Row {
    const char* name;
    Program program;
    std::vector<std::string> reference;  // on in.d88 / in0.d88
    std::vector<std::string> args;       // on the same bytes as -in.d88
    // The name in the reference's report that is to be replaced by "-in.d88" before the two
    // reports are compared.
    const char* given;
  };
  const std::vector<Row> rows = {
      {"checker", Program::kCheck, {"in.d88"}, {"--", "-in.d88"}, "in.d88"},
      {"checker, JSON",
       Program::kCheck,
       {"--json", "in.d88"},
       {"--json", "--", "-in.d88"},
       "in.d88"},
      {"mender",
       Program::kMend,
       {"-o", "out.d88", "in0.d88"},
       {"-o", "out.d88", "--", "-in.d88"},
       "in0.d88"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome expected = runIn(row.program, row.reference);
    // Not run through runIn, whose directory has no -in.d88. This directory holds other inputs
    // than the reference's, so the trees can't be compared whole; only the mended image is, below.
    TempDir work;
    (void)testsupport::writeImage(work.path(), "-in.d88", twoDiskImage());
    const testsupport::RunResult result =
        testsupport::runProgram(pathOf(row.program), row.args, work.path());
    EXPECT_EQ(result.status, expected.status);
    EXPECT_EQ(result.err, "");
    // For the mender's row, each "in0.d88" in the expected report becomes "-in.d88"; the rest must
    // agree byte for byte.
    EXPECT_PRED_FORMAT2(sameBytes, result.out, renamed(expected.out, row.given, "-in.d88"));
    if (row.program == Program::kMend) {
      // The name of the input must leave no trace in the image written: its bytes are those of the
      // reference, with nothing renamed.
      EXPECT_PRED_FORMAT2(sameBytes, testsupport::readFile(work.path() / "out.d88"),
                          expected.tree.at("out.d88"));
    }
  }
}

TEST(CommandLine, AfterDoubleDashAnOptionIsAName) {
  struct Row {
    const char* name;
    Program program;
    std::vector<std::string> args;
    // Only the start of the message. What follows the last colon is the reason the file can't be
    // opened, whose words this test leaves open.
    std::string err;
  };
  const std::vector<Row> rows = {
      {"checker", Program::kCheck, {"--", "-x"}, "quillonfile-check: cannot open '-x': "},
      {"checker, --json",
       Program::kCheck,
       {"--", "--json"},
       "quillonfile-check: cannot open '--json': "},
      {"mender",
       Program::kMend,
       {"-o", "out.d88", "--", "--force"},
       "quillonfile-mend: cannot open '--force': "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // No file of runIn's directory has such a name, so the attempt to open it is the proof that
    // the argument was read as a name and not as an option.
    const Outcome outcome = runIn(row.program, row.args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    // substr cuts at the end of a shorter text without throwing, so a message that is too short
    // fails the comparison like any other.
    EXPECT_EQ(outcome.err.substr(0, row.err.size()), row.err);
    EXPECT_EQ(outcome.tree.count("out.d88"), 0u);
  }
}

// "-o" followed by "-out.d88" could be misread as an option with a missing value, or the second
// argument as -o with the value "ut.d88". The test therefore looks for a file named exactly
// "-out.d88", with the bytes the plain name gets.
TEST(CommandLine, TheValueOfOutMayStartWithDash) {
  const Outcome expected = runIn(Program::kMend, {"-o", "out.d88", "in0.d88"});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-o", "-out.d88", "in0.d88"},
        std::vector<std::string>{"--output", "-out.d88", "in0.d88"}}) {
    SCOPED_TRACE(args[0]);
    const Outcome outcome = runIn(Program::kMend, args);
    EXPECT_EQ(outcome.status, expected.status);
    EXPECT_EQ(outcome.err, "");
    EXPECT_PRED_FORMAT2(sameBytes, outcome.out, renamed(expected.out, "out.d88", "-out.d88"));
    // An ASSERT, because at() on the next line throws when the file is missing.
    ASSERT_EQ(outcome.tree.count("-out.d88"), 1u);
    EXPECT_PRED_FORMAT2(sameBytes, outcome.tree.at("-out.d88"), expected.tree.at("out.d88"));
  }
}

// ---- `-`: the standard input ----

TEST(CommandLine, DashReadsTheStandardInput) {
  // Lives to the end of the test: the redirected rows hold only the path of the file in it, and
  // open it when they run.
  TempDir images;
  const fs::path image = testsupport::writeImage(images.path(), "image.d88", twoDiskImage());
  struct Row {
    const char* name;
    Program program;
    std::vector<std::string> reference;
    std::vector<std::string> args;
    RunOptions options;
    const char* given;  // the name that `-` stands for in the reference
  };
  // Each row puts `-` where the reference names a file of the same bytes. In the rows of two dumps
  // it also keeps that file's place, first or second, since the order of the images is part of
  // what the mender is given. The names in0.d88 and in1.d88 differ, so renaming the one to "-"
  // leaves the other alone.
  const std::vector<Row> rows = {
      {"checker, piped", Program::kCheck, {"in.d88"}, {"-"}, piped(twoDiskImage()), "in.d88"},
      {"checker, JSON, piped",
       Program::kCheck,
       {"in.d88", "--json"},
       {"-", "--json"},
       piped(twoDiskImage()),
       "in.d88"},
      {"checker, -d, from a file",
       Program::kCheck,
       {"-d", "in.d88"},
       {"-d", "-"},
       redirected(image),
       "in.d88"},
      {"checker, after --",
       Program::kCheck,
       {"in.d88"},
       {"--", "-"},
       piped(twoDiskImage()),
       "in.d88"},
      {"mender, piped",
       Program::kMend,
       {"-o", "out.d88", "in0.d88"},
       {"-o", "out.d88", "-"},
       piped(twoDiskImage()),
       "in0.d88"},
      {"mender, JSON, from a file",
       Program::kMend,
       {"--json", "-o", "out.d88", "in0.d88"},
       {"--json", "-o", "out.d88", "-"},
       redirected(image),
       "in0.d88"},
      {"mender, the second of two dumps, piped",
       Program::kMend,
       {"-o", "out.d88", "in0.d88", "in1.d88"},
       {"-o", "out.d88", "in0.d88", "-"},
       piped(secondDump()),
       "in1.d88"},
      {"mender, the first of two dumps, piped",
       Program::kMend,
       {"-o", "out.d88", "in1.d88", "in0.d88"},
       {"-", "-o", "out.d88", "in0.d88"},
       piped(secondDump()),
       "in1.d88"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome expected = runIn(row.program, row.reference);
    ASSERT_EQ(expected.err, "");
    // runIn writes the three named images here too, although the piped bytes come from elsewhere;
    // that keeps the two trees comparable.
    const Outcome outcome = runIn(row.program, row.args, row.options);
    EXPECT_EQ(outcome.status, expected.status);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, renamed(expected.out, row.given, "-"));
    // For the mender the tree includes out.d88, so the image made from the standard input must
    // equal the one made from the file.
    EXPECT_PRED_FORMAT2(sameTree, outcome.tree, expected.tree);
  }
}

// ---- usage errors ----

struct UsageErrorRow {
  const char* name;
  Program program;
  std::vector<std::string> args;
  // The message alone, without the program's name and colon in front and without the line end; the
  // test adds both, and the usage lines after them.
  std::string what;
};

// The abbreviations are here because getopt_long by itself accepts any unambiguous start of a long
// option, so "--js" would pass for --json; these programs must refuse them. In "-dx" the message
// names '-x' alone, since -d is known. A bad hash is told as '--hash md5,sha512' even where it was
// given as "--hash=md5,sha512".
std::vector<UsageErrorRow> usageErrorRows() {
  const Program check = Program::kCheck;
  const Program mend = Program::kMend;
  return {
      {"checker: no image", check, {}, "no image given"},
      {"checker: no image, only options", check, {"--json", "-d"}, "no image given"},
      {"checker: an unknown short option", check, {"-x", "in.d88"}, "unknown option '-x'"},
      {"checker: an unknown short option after a known one",
       check,
       {"-dx", "in.d88"},
       "unknown option '-x'"},
      {"checker: an unknown long option", check, {"in.d88", "--x"}, "unknown option '--x'"},
      {"checker: an abbreviation of --json", check, {"--js", "in.d88"}, "unknown option '--js'"},
      {"checker: an abbreviation of --windows",
       check,
       {"in.d88", "--win"},
       "unknown option '--win'"},
      {"checker: an abbreviation of --help", check, {"--he"}, "unknown option '--he'"},
      {"checker: an abbreviation of --version", check, {"--vers"}, "unknown option '--vers'"},
      {"checker: --json longer", check, {"--jsonx", "in.d88"}, "unknown option '--jsonx'"},
      {"checker: a value for --json",
       check,
       {"--json=yes", "in.d88"},
       "option '--json' takes no value"},
      {"checker: two images",
       check,
       {"in.d88", "b.d88"},
       "one image at a time: 'b.d88' is one too many"},
      {"checker: - twice",
       check,
       {"-", "-"},
       "'-' given twice: the standard input can be read once"},
      {"checker: an unknown option beside --help",
       check,
       {"--help", "--x"},
       "unknown option '--x'"},
      {"checker: --hash without --json",
       check,
       {"--hash", "md5", "in.d88"},
       "'--hash' adds to the JSON: it needs '--json' (a list for sha256sum -c is '--sums')"},
      {"checker: --hash without its value",
       check,
       {"--json", "in.d88", "--hash"},
       "option '--hash' needs the hashes to add: crc32, md5, sha1, sha256 or all"},
      {"checker: an unknown hash",
       check,
       {"--json", "--hash=md5,sha512", "in.d88"},
       "unknown hash 'sha512' in '--hash md5,sha512': crc32, md5, sha1, sha256 or all"},
      {"checker: a hash's name in capitals",
       check,
       {"--json", "--hash", "SHA256", "in.d88"},
       "unknown hash 'SHA256' in '--hash SHA256': crc32, md5, sha1, sha256 or all"},
      {"checker: a hash's name left out",
       check,
       {"--json", "--hash", "md5,", "in.d88"},
       "a hash's name left out in '--hash md5,': crc32, md5, sha1, sha256 or all"},
      {"checker: an abbreviation of --hash",
       check,
       {"--json", "--has", "md5", "in.d88"},
       "unknown option '--has'"},
      {"checker: --sums with --json",
       check,
       {"--sums", "sha256", "--json", "in.d88"},
       "'--sums' lists sums instead of any report: neither '--json' nor '--hash' goes with it"},
      {"checker: --sums with --hash and --json",
       check,
       {"--json", "--hash", "md5", "--sums=md5", "in.d88"},
       "'--sums' lists sums instead of any report: neither '--json' nor '--hash' goes with it"},
      {"checker: --sums of CRC-32, which no program checks",
       check,
       {"--sums", "crc32", "in.d88"},
       "unknown hash 'crc32' for '--sums': md5, sha1 or sha256"},
      {"checker: --sums of all",
       check,
       {"--sums", "all", "in.d88"},
       "unknown hash 'all' for '--sums': md5, sha1 or sha256"},
      {"checker: --sums twice",
       check,
       {"--sums", "md5", "in.d88", "--sums", "md5"},
       "one '--sums' at a time"},
      {"checker: --sums without its value",
       check,
       {"in.d88", "--sums"},
       "option '--sums' needs the hash to list: md5, sha1 or sha256"},
      {"mender: no -o", mend, {"in0.d88"}, "no '-o OUT' given"},
      {"mender: -o without OUT", mend, {"in0.d88", "-o"}, "option '-o' needs the image to write"},
      {"mender: --output without OUT",
       mend,
       {"in0.d88", "--output"},
       "option '--output' needs the image to write"},
      {"mender: -o twice", mend, {"-o", "a.d88", "in0.d88", "-o", "b.d88"}, "one '-o' at a time"},
      {"mender: -o, then --output",
       mend,
       {"-oa.d88", "--output=b.d88", "in0.d88"},
       "one '-o' at a time"},
      {"mender: -o -",
       mend,
       {"-o", "-", "in0.d88"},
       "OUT must be a file: the image is written beside it first"},
      {"mender: -o-",
       mend,
       {"-o-", "in0.d88"},
       "OUT must be a file: the image is written beside it first"},
      {"mender: --output=-",
       mend,
       {"--output=-", "in0.d88"},
       "OUT must be a file: the image is written beside it first"},
      {"mender: --output=",
       mend,
       {"--output=", "in0.d88"},
       "OUT must be a file: the image is written beside it first"},
      {"mender: -o ''",
       mend,
       {"-o", "", "in0.d88"},
       "OUT must be a file: the image is written beside it first"},
      {"mender: an abbreviation of --output",
       mend,
       {"--out=x.d88", "in0.d88"},
       "unknown option '--out=x.d88'"},
      {"mender: an abbreviation of --output, its value apart",
       mend,
       {"in0.d88", "--outp", "x.d88"},
       "unknown option '--outp'"},
      {"mender: an abbreviation of --force",
       mend,
       {"--forc", "-o", "x.d88", "in0.d88"},
       "unknown option '--forc'"},
      {"mender: an abbreviation of --json",
       mend,
       {"-o", "x.d88", "--j", "in0.d88"},
       "unknown option '--j'"},
      {"mender: an abbreviation of --no-rebuild",
       mend,
       {"--no-re", "-o", "x.d88", "in0.d88"},
       "unknown option '--no-re'"},
      {"mender: a value for --no-rebuild",
       mend,
       {"-o", "x.d88", "--no-rebuild=1", "in0.d88"},
       "option '--no-rebuild' takes no value"},
      {"mender: a value for --force",
       mend,
       {"--force=yes", "-o", "x.d88", "in0.d88"},
       "option '--force' takes no value"},
      {"mender: an unknown option",
       mend,
       {"--fast", "-o", "out.d88", "in0.d88"},
       "unknown option '--fast'"},
      {"mender: no image", mend, {"-o", "out.d88"}, "no image given"},
      {"mender: - twice",
       mend,
       {"-o", "out.d88", "-", "in0.d88", "-"},
       "'-' given twice: the standard input can be read once"},
      {"mender: - twice, once after --",
       mend,
       {"-o", "out.d88", "-", "--", "-"},
       "'-' given twice: the standard input can be read once"},
  };
}

TEST(CommandLine, AUsageErrorTellsWhatThenTheUsageLines) {
  // What the directory holds before any run.
  const testsupport::Tree inputs = runIn(Program::kCheck, {"--version"}).tree;
  for (const UsageErrorRow& row : usageErrorRows()) {
    SCOPED_TRACE(row.name);
    // Many rows have an option after an image, such as "in0.d88 -o". A parser that stops at the
    // first operand when the variable is set would complain of something else there, so each row
    // must give the same words both ways.
    for (const bool posix : {false, true}) {
      SCOPED_TRACE(posix ? "POSIXLY_CORRECT set" : "POSIXLY_CORRECT unset");
      const Outcome outcome = runIn(row.program, row.args, posix ? posixlyCorrect() : RunOptions{});
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.out, "");
      // The whole error stream is compared. For the first mender row it is "quillonfile-mend: no
      // '-o OUT' given", a line end, then the mender's usage lines.
      EXPECT_EQ(outcome.err, testsupport::textStream(std::string(nameOf(row.program)) + ": " +
                                                     row.what + "\n" + usageOf(row.program)));
      // The tree must equal that of a --version run, which shows the directory as runIn fills it.
      // Some mender rows name a valid OUT before the mistake, and even then no file may be left.
      EXPECT_PRED_FORMAT2(sameTree, outcome.tree, inputs) << "a usage error writes nothing";
    }
  }
}

// ---- --help and --version ----

// Whether `text` holds `name` as a word of its own: not inside a longer
// option, such as -d inside --d or -- inside --json.
bool namesWord(const std::string& text, const std::string& name) {
  // The characters that make a neighbour part of the same word. With '=' among them, --output is
  // not found inside "--output=OUT", while the brackets of "[-d]" do not count and leave -d a
  // word. The cast is needed because isalnum is undefined for a negative char.
  const auto joins = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '=';
  };
  // The first place found may lie inside a longer word, so the search goes on one character
  // further. "-h" is found at 1 in "--help", where '-' and 'e' on either side reject it, and a
  // later "-h" standing alone is still reached.
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || !joins(text[at - 1])) && (end == text.size() || !joins(text[end]))) {
      return true;
    }
  }
  return false;
}

// The help's text from "Exit status:" on, its lines joined by spaces.
std::string exitStatusText(const std::string& help) {
  const std::size_t at = help.find("Exit status:");
  // Without the heading the result is empty, and every search the caller makes in it fails, so a
  // missing section can't go unnoticed.
  if (at == std::string::npos) return "";
  return std::regex_replace(help.substr(at), std::regex("\\s+"), " ");
}

TEST(CommandLine, HelpNamesEveryOptionAndExitStatus) {
  struct Row {
    Program program;
    std::vector<std::string> names;
  };
  const std::vector<Row> rows = {
      {Program::kCheck,
       {"--json", "--hash", "crc32", "md5", "sha1", "sha256", "all", "--sums", "sha256sum -c", "-d",
        "--windows", "-h", "--help", "--version", "--", "-"}},
      {Program::kMend,
       {"-o OUT", "-oOUT", "--output=OUT", "--output OUT", "--force", "--json", "--no-rebuild",
        "-h", "--help", "--version", "--", "-", "IMAGE"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(nameOf(row.program));
    const Outcome help = runIn(row.program, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // The usage lines end in a line end of their own; the one added here makes the blank line that
    // must follow them.
    EXPECT_EQ(help.out.substr(0, testsupport::textStream(usageOf(row.program) + "\n").size()),
              testsupport::textStream(usageOf(row.program) + "\n"))
        << "the help starts with the usage lines a usage error shows";
    // With every run of white space made one space, a name of two words such as "--output OUT" is
    // found even where the help breaks the line between them or aligns it in columns.
    const std::string text = std::regex_replace(help.out, std::regex("\\s+"), " ");
    for (const std::string& name : row.names) {
      EXPECT_TRUE(namesWord(text, name)) << name;
    }
    EXPECT_NE(text.find("standard input"), std::string::npos);
    const std::string statuses = exitStatusText(help.out);
    // The leading space makes each status a number of its own and not the last digit of a longer
    // one. Status 2 is looked for without "when", so its wording may differ from the other two.
    for (const char* status : {" 0 when ", " 1 when ", " 2 "}) {
      EXPECT_NE(statuses.find(status), std::string::npos) << status;
    }
    EXPECT_NE(statuses.find("usage error"), std::string::npos);
    // Help wins over whatever else is given, right or wrong, but for an
    // option it does not know.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, std::vector<std::string>{"in.d88", "-h", "in1.d88"},
          std::vector<std::string>{"--version", "--help", "-", "-"},
          std::vector<std::string>{"--json", "-", "--help"}}) {
      SCOPED_TRACE(args[0]);
      // Several of these would be usage errors without the help option, such as `-` given twice,
      // two images for the checker, or no -o for the mender. The whole outcome must still be that
      // of --help alone, even with --version given first. The exception, an unknown option, has
      // its own row in usageErrorRows.
      EXPECT_PRED_FORMAT2(sameOutcome, runIn(row.program, args), help);
    }
  }
}

// Like help, --version is answered before the operands are judged: `-` given twice, or a mender's
// command line with no -o, still gives the version and status 0.
TEST(CommandLine, VersionNamesTheProgramAndItsVersion) {
  for (const Program program : {Program::kCheck, Program::kMend}) {
    SCOPED_TRACE(nameOf(program));
    const std::string expected =
        testsupport::textStream(std::string(nameOf(program)) + " " + QUILLONFILE_VERSION + "\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"in.d88", "--version"},
          std::vector<std::string>{"--version", "-", "-"}}) {
      const Outcome outcome = runIn(program, args);
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(outcome.out, expected);
      EXPECT_EQ(outcome.err, "");
    }
  }
}

}  // namespace
