// Runs the built quillonfile in a fresh directory and compares both streams,
// the exit status and the tree of files written, byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "image_builder.h"
#include "process_runner.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using imagebuilder::Bytes;
using imagebuilder::VolumeBuilder;
using testsupport::asString;
using testsupport::kDirMark;
using testsupport::RunResult;
using testsupport::sameBytes;
using testsupport::sameOutcome;
using testsupport::sameTree;
using testsupport::TempDir;
using testsupport::Tree;

const std::string kSjisName = "\x83\x51\x81\x5B\x83\x80";  // a Shift_JIS name

std::string cluster(const Bytes& data) {
  return asString(imagebuilder::padToClusters(data));
}

// Three disks; disk 1 holds a file of the same name as one of disk 0.
struct ThreeDisks {
  Bytes a0 = imagebuilder::patternBytes(100, 1), b0 = imagebuilder::patternBytes(2500, 2),
        a1 = imagebuilder::patternBytes(700, 3), s1 = imagebuilder::patternBytes(1500, 4),
        c2 = imagebuilder::patternBytes(1024, 5);
  // With `brokenThird`, the third disk's chain breaks after its cluster.
  Bytes image(bool brokenThird = false) const {
    VolumeBuilder zero, one, two;
    zero.addFile("A", "TXT", a0);
    zero.addFile("B", "BIN", b0);
    one.addFile("A", "TXT", a1);
    one.addFile(kSjisName, "DAT", s1);
    const std::vector<int> chain = two.addFile("C", "", c2);
    if (brokenThird) two.setLink(chain.back(), 400);
    return imagebuilder::buildImage(
        {zero.toDisk("DISK ONE"), one.toDisk("DISK TWO"), two.toDisk("THIRD")});
  }
  static std::string subdirOutput() {
    return "\n[DISK ONE] -> 000\nA.TXT       \nB.BIN       \n"
           "\n[DISK TWO] -> 001\nA.TXT       \n" +
           kSjisName +
           ".DAT  \n"
           "\n[THIRD] -> 002\nC           \n";
  }
  static std::string flatOutput() {
    return "A.TXT       \nB.BIN       \nA.TXT       \n" + kSjisName + ".DAT  \nC           \n";
  }
  Tree subdirTree() const {
    return {{"000", kDirMark},          {"000/A.TXT", cluster(a0)},
            {"000/B.BIN", cluster(b0)}, {"001", kDirMark},
            {"001/A.TXT", cluster(a1)}, {"001/" + kSjisName + ".DAT", cluster(s1)},
            {"002", kDirMark},          {"002/C", cluster(c2)}};
  }
  Tree flatTree() const {
    return {{"A.TXT", cluster(a1)},
            {"B.BIN", cluster(b0)},
            {kSjisName + ".DAT", cluster(s1)},
            {"C", cluster(c2)}};
  }
};

class QuillonfileRun : public ::testing::Test {
 protected:
  std::string image(const Bytes& bytes) {
    return testsupport::writeImage(images_.path(), "in.d88", bytes);
  }
  RunResult run(const std::vector<std::string>& args, const testsupport::RunOptions& options = {}) {
    return testsupport::runProgram(QUILLONFILE_EXE, args, work_.path(), options);
  }
  Tree tree() const { return testsupport::readTree(work_.path()); }
  const fs::path& work() const { return work_.path(); }
  const fs::path& images() const { return images_.path(); }

 private:
  TempDir images_;
  TempDir work_;
};

void expectRun(const RunResult& result, int status, const std::string& out,
               const std::string& err) {
  EXPECT_EQ(result.status, status);
  EXPECT_EQ(result.out, testsupport::textStream(out));
  EXPECT_EQ(result.err, testsupport::textStream(err));
}

TEST_F(QuillonfileRun, WrongArgumentCountsPrintUsage) {
  const std::vector<std::vector<std::string>> cases = {{}, {"a.d88", "-d", "x", "y"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size());
    expectRun(run(args), 1, "", testsupport::kUsageText);
    EXPECT_TRUE(tree().empty());
  }
}

TEST_F(QuillonfileRun, ImageThatCannotBeOpened) {
  fs::create_directory(work() / "adir");
  for (const std::string& path : {(work() / "missing.d88").string(), (work() / "adir").string()}) {
    SCOPED_TRACE(path);
    expectRun(run({path}), 1, "", testsupport::kOpenMessage);
    EXPECT_PRED_FORMAT2(sameTree, tree(), (Tree{{"adir", kDirMark}}));
  }
}

TEST_F(QuillonfileRun, ImageWithoutDisksDoesNothing) {
  expectRun(run({image(Bytes(100, 0xFF))}), 0, "", "");
  EXPECT_TRUE(tree().empty());
}

TEST_F(QuillonfileRun, ThreeDisksIntoNumberedDirectories) {
  const ThreeDisks disks;
  const std::string path = image(disks.image());
  // "-d" counts only as the one argument after the image.
  const std::vector<std::vector<std::string>> cases = {
      {path}, {path, "-D"}, {path, "-d", "x"}, {path, "x"}, {path, "x", "-d"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size() > 1 ? args[1] + " " + std::to_string(args.size()) : "no option");
    fs::remove_all(work());
    fs::create_directory(work());
    expectRun(run(args), 0, ThreeDisks::subdirOutput(), "");
    EXPECT_PRED_FORMAT2(sameTree, tree(), disks.subdirTree());
  }
}

TEST_F(QuillonfileRun, ThreeDisksIntoTheCurrentDirectoryWithD) {
  const ThreeDisks disks;
  expectRun(run({image(disks.image()), "-d"}), 0, ThreeDisks::flatOutput(), "");
  EXPECT_PRED_FORMAT2(sameTree, tree(), disks.flatTree())
      << "a later disk's A.TXT replaces the earlier one";
}

TEST_F(QuillonfileRun, ExistingDiskDirectoryIsReused) {
  const ThreeDisks disks;
  fs::create_directory(work() / "000");
  std::ofstream(work() / "000" / "A.TXT") << "an older, longer file that gets replaced entirely";
  std::ofstream(work() / "000" / "KEEP") << "kept";
  expectRun(run({image(disks.image())}), 0, ThreeDisks::subdirOutput(), "");
  Tree expected = disks.subdirTree();
  expected["000/KEEP"] = "kept";
  EXPECT_PRED_FORMAT2(sameTree, tree(), expected);
}

TEST_F(QuillonfileRun, PlainFileInTheWayOfADiskDirectory) {
  const ThreeDisks disks;
  std::ofstream(work() / "000") << "plain";
  expectRun(run({image(disks.image())}), 0, ThreeDisks::subdirOutput(), "");
  Tree expected = disks.subdirTree();
  expected.erase("000/A.TXT");
  expected.erase("000/B.BIN");
  expected["000"] = "plain";
  expected["A.TXT"] = cluster(disks.a0);  // disk 0 goes where the run stands
  expected["B.BIN"] = cluster(disks.b0);
  EXPECT_PRED_FORMAT2(sameTree, tree(), expected);
}

TEST_F(QuillonfileRun, WriteErrorEndsTheRun) {
  if (!testsupport::fileSizeLimitSupported()) GTEST_SKIP() << "no file-size limit on this host";
  VolumeBuilder volume;
  const Bytes first = imagebuilder::patternBytes(1024, 1),
              big = imagebuilder::patternBytes(4096, 2);
  volume.addFile("FIRST", "BIN", first);
  volume.addFile("BIG", "BIN", big);
  volume.addFile("LATER", "BIN", imagebuilder::patternBytes(10, 3));
  VolumeBuilder next;
  next.addFile("NEXT", "", imagebuilder::patternBytes(10, 4));
  const Bytes bytes = imagebuilder::buildImage({volume.toDisk("FULL"), next.toDisk("NEXT")});
  testsupport::RunOptions limited;
  limited.fileSizeLimit = 3000;
  expectRun(run({image(bytes)}, limited), 1, "\n[FULL] -> 000\nFIRST.BIN   \nBIG.BIN     \n",
            testsupport::kWriteErrorMessage);
  EXPECT_PRED_FORMAT2(sameTree, tree(),
                      (Tree{{"000", kDirMark},
                            {"000/FIRST.BIN", asString(first)},
                            {"000/BIG.BIN", asString(big).substr(0, 3000)}}));
}

TEST_F(QuillonfileRun, BrokenChainOnTheSecondDiskKeepsTheFirstDisksFiles) {
  const ThreeDisks disks;
  VolumeBuilder broken;
  const Bytes ok = imagebuilder::patternBytes(10, 7), chain = imagebuilder::patternBytes(2048, 8);
  broken.addFile("OK", "", ok);
  const std::vector<int> clusters = broken.addFile("BROKEN", "", chain);
  broken.setLink(clusters.back(), 400);
  broken.addFile("LATER", "", imagebuilder::patternBytes(10, 9));
  VolumeBuilder zero;
  zero.addFile("A", "TXT", disks.a0);
  VolumeBuilder two;
  two.addFile("C", "", disks.c2);
  const Bytes bytes =
      imagebuilder::buildImage({zero.toDisk("DISK ONE"), broken.toDisk("BAD"), two.toDisk("C")});
  expectRun(run({image(bytes)}), 1,
            "\n[DISK ONE] -> 000\nA.TXT       \n\n[BAD] -> 001\nOK          \nBROKEN      \n",
            testsupport::kBrokenChainMessage);
  EXPECT_PRED_FORMAT2(sameTree, tree(),
                      (Tree{{"000", kDirMark},
                            {"000/A.TXT", cluster(disks.a0)},
                            {"001", kDirMark},
                            {"001/OK", cluster(ok)},
                            {"001/BROKEN", asString(chain)}}));
}

#ifndef _WIN32
// An image that cannot be read at positions of the tool's own (a pipe, a
// FIFO) is read from a copy: the run is the same as for the file.
TEST_F(QuillonfileRun, ImagesFromPipesAndFifosReadAsFromFiles) {
  if (!fs::exists("/dev/stdin")) GTEST_SKIP() << "no /dev/stdin here (no /proc)";
  const ThreeDisks disks;
  const Bytes whole = disks.image();
  const Bytes short687(whole.begin(), whole.begin() + 687);  // one byte short of a header
  for (const Bytes* bytes : {&whole, &short687}) {
    SCOPED_TRACE(bytes->size());
    const std::string content = asString(*bytes);
    const auto outcome = [&](const RunResult& result) {
      return testsupport::Outcome{result.status, result.out, result.err, tree()};
    };
    const auto fresh = [&] {
      fs::remove_all(work());
      fs::create_directory(work());
    };
    fresh();
    const testsupport::Outcome fromFile = outcome(run({image(*bytes)}));
    EXPECT_EQ(fromFile.status, 0);
    EXPECT_EQ(fromFile.out, bytes == &whole ? ThreeDisks::subdirOutput() : "");

    fresh();
    testsupport::RunOptions piped;
    piped.standardInput = content;
    EXPECT_PRED_FORMAT2(sameOutcome, outcome(run({"/dev/stdin"}, piped)), fromFile);

    fresh();
    TempDir fifoDir;
    testsupport::RunOptions fifo;
    fifo.fifo = fifoDir.path() / "image.fifo";
    fifo.fifoBytes = content;
    ASSERT_EQ(::mkfifo(fifo.fifo->c_str(), 0600), 0);
    EXPECT_PRED_FORMAT2(sameOutcome, outcome(run({fifo.fifo->string()}, fifo)), fromFile);
  }
}

struct ReadErrorCase {
  const char* label;
  bool piped;  // the image comes through standard input
  // Where the read fails: a byte of the image, and which of the reads that
  // reach it.
  long long offset;
  int occurrence;
  std::string out;
  Tree tree;
};

long long fieldAt(const Bytes& image, long long offset) {
  const auto at = static_cast<std::size_t>(offset);
  return image[at] | image[at + 1] << 8 | image[at + 2] << 16 |
         static_cast<long long>(image[at + 3]) << 24;
}

// Where the disk that starts at `disk` ends, and where its track starts.
long long diskEnd(const Bytes& image, long long disk) {
  return disk + fieldAt(image, disk + imagebuilder::kHeaderDiskSizeOffset);
}
long long trackStart(const Bytes& image, long long disk, int track) {
  return disk + fieldAt(image, disk + imagebuilder::kHeaderTrackTableOffset + 4 * track);
}

// A read of the image that fails, not at its end, ends the run at once with
// the read message, wherever it happens: nothing is made of bytes that are
// not the image's, and what was written before stays.
TEST_F(QuillonfileRun, AReadErrorEndsTheRun) {
  if (const std::string why = testsupport::hostFaultsUnavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const ThreeDisks disks;
  const Bytes bytes = disks.image();
  const long long second = diskEnd(bytes, 0);
  const std::string firstDisk = "\n[DISK ONE] -> 000\nA.TXT       \nB.BIN       \n";
  const Tree firstTree = {
      {"000", kDirMark}, {"000/A.TXT", cluster(disks.a0)}, {"000/B.BIN", cluster(disks.b0)}};
  Tree throughSecond = firstTree;
  throughSecond["001"] = kDirMark;
  const std::vector<ReadErrorCase> cases = {
      {"while indexing, at the second disk's header", false, second, 1, "", {}},
      {"in the first disk's header, read again to make it current", false, 10, 2, "", {}},
      {"in a sector run of the first disk",
       false,
       trackStart(bytes, 0, 40) + 100,
       1,
       "\n[DISK ONE] -> 000\n",
       {{"000", kDirMark}}},
      {"in a sector run of the second disk", false, trackStart(bytes, second, 40) + 50, 1,
       firstDisk + "\n[DISK TWO] -> 001\n", throughSecond},
      {"in a pipe's copy", true, second + 1000, 1, "", {}},
  };
  const std::string path = image(bytes);
  for (const ReadErrorCase& row : cases) {
    SCOPED_TRACE(row.label);
    fs::remove_all(work());
    fs::create_directory(work());
    testsupport::RunOptions options;
    testsupport::HostFaults faults;
    faults.readOffset = row.offset;
    faults.readOccurrence = row.occurrence;
    options.faults = faults;
    if (row.piped) options.standardInput = asString(bytes);
    const RunResult result = run({row.piped ? "/dev/stdin" : path}, options);
    if (!result.faultsReached) GTEST_SKIP() << "preloading does not reach the tool's reads here";
    expectRun(result, 1, row.out, testsupport::kReadErrorMessage);
    EXPECT_PRED_FORMAT2(sameTree, tree(), row.tree);
  }
}

struct LostListingCase {
  const char* label;
  testsupport::RunOptions::LostOutput output;
  bool broken;  // the third disk's chain breaks
};

// A listing that cannot be written is the write error once every file is
// written; a failure that stopped the run already keeps its message alone.
// A standard output closed at the start stays closed: the image, opened
// next, does not take its place.
TEST_F(QuillonfileRun, ALostListingIsAWriteError) {
  if (!testsupport::processOptionsSupported()) GTEST_SKIP() << "no such standard output here";
  using Lost = testsupport::RunOptions::LostOutput;
  const std::vector<LostListingCase> cases = {
      {"to /dev/full", Lost::kFullDevice, false},
      {"closed", Lost::kClosed, false},
      {"to a pipe whose reader is gone, SIGPIPE ignored", Lost::kReaderGone, false},
      {"to /dev/full, a broken chain first", Lost::kFullDevice, true},
      {"closed, a broken chain first", Lost::kClosed, true},
  };
  const ThreeDisks disks;
  for (const LostListingCase& row : cases) {
    SCOPED_TRACE(row.label);
    fs::remove_all(work());
    fs::create_directory(work());
    const Bytes bytes = disks.image(row.broken);
    const std::string path = image(bytes);
    testsupport::RunOptions options;
    options.lostOutput = row.output;
    expectRun(run({path}, options), 1, "",
              row.broken ? testsupport::kBrokenChainMessage : testsupport::kWriteErrorMessage);
    EXPECT_PRED_FORMAT2(sameTree, tree(), disks.subdirTree());
    EXPECT_PRED_FORMAT2(sameBytes, testsupport::readFile(path), asString(bytes));
  }
}

// The image shrinks, or is rewritten, while the run reads it: what the run
// would write next, or has written, may be made of bytes of neither image,
// so the run ends with the read message, as tar reports a file that
// changed as it was read.
TEST_F(QuillonfileRun, AnImageThatChangesDuringTheRunIsAReadError) {
  if (const std::string why = testsupport::hostFaultsUnavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const ThreeDisks disks;
  const Bytes bytes = disks.image();
  const long long second = diskEnd(bytes, 0);
  const long long inSecond = trackStart(bytes, second, 40) + 50;
  // Another image of the same size: other bytes in every file.
  ThreeDisks other;
  for (Bytes* file : {&other.a0, &other.b0, &other.a1, &other.s1, &other.c2}) {
    for (unsigned char& byte : *file) byte = static_cast<unsigned char>(byte ^ 0x5A);
  }
  const Bytes otherBytes = other.image();
  ASSERT_EQ(otherBytes.size(), bytes.size());
  const std::string otherPath = testsupport::writeImage(images(), "other.d88", otherBytes);

  {
    SCOPED_TRACE("truncated to the first disk while the second is read");
    testsupport::RunOptions options;
    testsupport::HostFaults faults;
    faults.truncateAt = inSecond;
    faults.truncateTo = second;
    options.faults = faults;
    const RunResult result = run({image(bytes)}, options);
    if (!result.faultsReached) GTEST_SKIP() << "preloading does not reach the tool's reads here";
    expectRun(result, 1, "\n[DISK ONE] -> 000\nA.TXT       \nB.BIN       \n\n[DISK TWO] -> 001\n",
              testsupport::kReadErrorMessage);
    EXPECT_PRED_FORMAT2(sameTree, tree(),
                        (Tree{{"000", kDirMark},
                              {"000/A.TXT", cluster(disks.a0)},
                              {"000/B.BIN", cluster(disks.b0)},
                              {"001", kDirMark}}));
  }
  {
    SCOPED_TRACE("rewritten with another image of the same size");
    fs::remove_all(work());
    fs::create_directory(work());
    testsupport::RunOptions options;
    testsupport::HostFaults faults;
    faults.rewriteAt = inSecond;
    faults.rewriteFrom = otherPath;
    options.faults = faults;
    const RunResult result = run({image(bytes)}, options);
    // Every disk is read to its end; which bytes each file got from which
    // image is the window's business, and the run cannot tell either.
    expectRun(result, 1, ThreeDisks::subdirOutput(), testsupport::kReadErrorMessage);
    Tree names;
    for (const auto& entry : tree()) names[entry.first] = "";
    Tree expected;
    for (const auto& entry : disks.subdirTree()) expected[entry.first] = "";
    EXPECT_EQ(names, expected);
    EXPECT_PRED_FORMAT2(sameBytes, tree()["000/A.TXT"], cluster(disks.a0));
  }
}

// No descriptor is left for the copy of a pipe: the image cannot be read.
TEST_F(QuillonfileRun, APipeWithoutRoomForItsCopyCannotBeOpened) {
  if (!fs::exists("/dev/stdin")) GTEST_SKIP() << "no /dev/stdin here (no /proc)";
  testsupport::RunOptions piped;
  piped.standardInput = asString(ThreeDisks().image());
  piped.openFileLimit = 4;  // the three streams and the pipe
  expectRun(run({"/dev/stdin"}, piped), 1, "", testsupport::kOpenMessage);
  EXPECT_TRUE(tree().empty());
}
#endif

// 0x5C is a path separator on Windows, except as the second byte of a
// Shift_JIS character; ':' and device names are passed over there too. The
// Shift_JIS names come out the same whatever the Windows code page.
TEST_F(QuillonfileRun, FileNamesFollowTheHostsSeparators) {
  const std::string soft = "\x83\x5C\x83\x74\x83\x67";  // "ソフト", 0x5C second
  const std::string table = "\x95\x5C.TXT";             // "表.TXT"
  const std::string a = "\x83\x41.TXT";                 // "ア.TXT"
  VolumeBuilder volume;
  const Bytes data = imagebuilder::patternBytes(10, 6);
  for (const char* name : {"\x83\x5C\x83\x74\x83\x67", "A\\B", "A:B", "CON", "nul", "..\\UP"}) {
    volume.addFile(name, "", data);
  }
  volume.addFile("AUX", "TXT", data);
  volume.addFile("\x95\x5C", "TXT", data);
  volume.addFile("\x83\x41", "TXT", data);
  Tree expected = {{"000", kDirMark},
                   {"000/" + soft, cluster(data)},
                   {"000/" + table, cluster(data)},
                   {"000/" + a, cluster(data)}};
#ifndef _WIN32
  for (const char* name : {"A\\B", "A:B", "CON", "nul", "..\\UP", "AUX.TXT"}) {
    expected[std::string("000/") + name] = cluster(data);
  }
#endif
  expectRun(run({image(imagebuilder::buildImage({volume.toDisk("SEP")}))}), 0,
            "\n[SEP] -> 000\n" + soft +
                "      \nA\\B         \nA:B         \nCON         \n"
                "nul         \n..\\UP       \nAUX.TXT     \n" +
                table + "      \n" + a + "      \n",
            "");
  EXPECT_PRED_FORMAT2(sameTree, tree(), expected);
}

}  // namespace
