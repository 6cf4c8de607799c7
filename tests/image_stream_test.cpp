#include "d88/image_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kWindow = ImageStream::kWindowSize;

class ImageStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = testsupport::writeImage(dir_.path(), "file.bin", file_);
    ASSERT_TRUE(stream_.open(path_.c_str()));
  }
  // Reads `size` bytes at `offset` by whichever call, against the file.
  void expectRead(std::int64_t offset, int size, bool remembered = false) {
    SCOPED_TRACE("offset " + std::to_string(offset) + ", size " + std::to_string(size));
    ASSERT_TRUE(stream_.seek(offset));
    Bytes got(static_cast<std::size_t>(size), 0xEE);
    const std::size_t available = offset >= static_cast<std::int64_t>(file_.size())
                                      ? 0
                                      : file_.size() - static_cast<std::size_t>(offset);
    const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(size), available);
    if (remembered) {
      ASSERT_EQ(stream_.readRemembered(got.data()), want == 16u);
    } else {
      // Passing over the bytes counts and moves as reading them does.
      ASSERT_EQ(stream_.pass(size), static_cast<int>(want));
      EXPECT_EQ(stream_.tell(), offset + static_cast<std::int64_t>(want));
      ASSERT_TRUE(stream_.seek(offset));
      ASSERT_EQ(stream_.read(got.data(), size), static_cast<int>(want));
    }
    if (remembered && want < 16u) return;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(want),
                           file_.begin() + offset));
  }

  testsupport::TempDir dir_;
  Bytes file_ = imagebuilder::patternBytes(3 * kWindow + 1000, 0);
  std::string path_;
  ImageStream stream_;
};

TEST_F(ImageStreamTest, ReadsTheFileAtAnyPositionInAnyOrder) {
  expectRead(0, 100);
  expectRead(kWindow - 10, 20);  // across the window's end: the window slides
  expectRead(5, 1024);           // back before the window: a seek
  expectRead(2 * kWindow + 3, 5000);
  expectRead(kWindow, kWindow + 7);    // longer than the window
  expectRead(3 * kWindow + 900, 500);  // cut at the end of the file
  expectRead(3 * kWindow + 1000, 10);  // at the end: nothing
  expectRead(10 * kWindow, 10);        // past the end: nothing
  expectRead(1, 3 * kWindow + 999);    // the whole file but one byte
}

TEST_F(ImageStreamTest, RemembersSmallReadsFarFromTheWindow) {
  const std::int64_t far[] = {2 * kWindow + 16, 100, kWindow + 5, 2 * kWindow + 16,
                              3 * kWindow + 984};
  for (int round = 0; round < 3; ++round) {
    for (std::int64_t offset : far) expectRead(offset, 16, true);
    stream_.holdInWindow(round * 1000, 16 * 1024);
  }
  expectRead(3 * kWindow + 990, 16, true);  // only 10 bytes left: fails
}

// The window moves only forward; what lies behind it comes from kept blocks
// and what lies ahead from the file, the same bytes either way.
TEST_F(ImageStreamTest, ReadsAroundAWindowThatOnlyMovesForward) {
  const std::int64_t holds[] = {0, 2 * kWindow, kWindow, 3 * kWindow + 500, 5};
  const std::pair<std::int64_t, int> reads[] = {{3, 16},
                                                {kWindow - 8, 16},
                                                {kWindow - 8, 4000},
                                                {2 * kWindow - 1, 2},
                                                {4090, 16},
                                                {2 * kWindow + 10, 16},
                                                {100, 1024},
                                                {3 * kWindow + 990, 16},
                                                {3 * kWindow, 1000},
                                                {kWindow + 4096 - 3, 9000}};
  for (int round = 0; round < 2; ++round) {
    for (std::int64_t hold : holds) {
      SCOPED_TRACE("window held at " + std::to_string(hold));
      stream_.holdInWindow(hold, 16 * 1024);
      for (const auto& [offset, size] : reads) {
        expectRead(offset, size);
        if (size == 16) expectRead(offset, size, true);
      }
    }
  }
}

// A second pass starts the window again behind it; reads that keep no
// block give the file's bytes wherever they fall against the window.
TEST_F(ImageStreamTest, APassStartedAgainAndUnkeptReadsGiveTheFilesBytes) {
  struct Step {
    const char* name;
    std::int64_t restartAt;  // -1: none
    std::int64_t at;
    int size;
  };
  const Step steps[] = {
      {"the window held at the far end first", -1, 2 * kWindow + 100, 16},
      {"behind the window, unkept", -1, 10, 5000},
      {"started again at the start", 0, 0, 16},
      {"inside the window started again", -1, 1000, 2000},
      {"across the window's end", -1, kWindow - 8, 16},
      {"ahead of the window", -1, 2 * kWindow, 300},
      {"cut by the end of the file", -1, 3 * kWindow + 990, 100},
      {"started again inside the window: nothing moves", 100, 200, 16},
      {"started again past the end: nothing moves", 10 * kWindow, 50, 16},
  };
  stream_.holdInWindow(2 * kWindow, 16 * 1024);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.restartAt >= 0) stream_.restartWindow(step.restartAt);
    Bytes got(static_cast<std::size_t>(step.size), 0xEE);
    const auto want = static_cast<int>(
        std::min<std::int64_t>(step.size, static_cast<std::int64_t>(file_.size()) - step.at));
    ASSERT_EQ(stream_.readUnkept(step.at, got.data(), step.size), want);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + want, file_.begin() + step.at));
  }
}

TEST_F(ImageStreamTest, PositionsOutsideTheOffsetRangeReadNothing) {
  unsigned char byte = 0;
  for (std::int64_t offset : {std::int64_t{-1}, std::int64_t{INT32_MIN},
                              std::int64_t{INT32_MAX} + 1, std::int64_t{1} << 40}) {
    SCOPED_TRACE(offset);
    EXPECT_FALSE(stream_.seek(offset));
    EXPECT_EQ(stream_.read(&byte, 1), 0);
  }
  // A skip may carry the position out of range: reads there fail too.
  ASSERT_TRUE(stream_.seek(INT32_MAX - 10));
  stream_.skip(100);
  EXPECT_EQ(stream_.read(&byte, 1), 0);
  expectRead(7, 1);  // and the stream still reads where it can
}

#ifndef _WIN32
// A sparse file past the 2^31 bytes the image's offsets name: the reads of
// a file as a whole (its hash) reach its last bytes, which no other read
// does.
TEST(ImageStream, TheFileAsAWholeIsReadPastTheOffsetsRange) {
  const std::int64_t far = ImageStream::kAddressableBytes + 4096;
  const Bytes head = imagebuilder::patternBytes(100, 1);
  const Bytes tail = imagebuilder::patternBytes(100, 2);
  testsupport::TempDir dir;
  const std::string path = (dir.path() / "large.bin").string();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(head.data(), 1, head.size(), out), head.size());
  ASSERT_EQ(fseeko(out, static_cast<off_t>(far), SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(tail.data(), 1, tail.size(), out), tail.size());
  ASSERT_EQ(std::fclose(out), 0);

  ImageStream stream;
  ASSERT_TRUE(stream.open(path.c_str()));
  EXPECT_EQ(stream.size(), far + 100);
  Bytes got(200, 0xEE);
  EXPECT_EQ(stream.readFileBytes(far - 100, got.data(), 200), 200);
  EXPECT_EQ(Bytes(got.begin() + 100, got.end()), tail);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 100), Bytes(100, 0));
  EXPECT_EQ(stream.readFileBytes(far + 50, got.data(), 200), 50) << "short at the end";
  EXPECT_EQ(stream.readFileBytes(far + 100, got.data(), 200), 0);
  EXPECT_EQ(stream.readFileBytes(0, got.data(), 100), 100);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 100), head);
  EXPECT_FALSE(stream.seek(far)) << "no read of the image's own reaches there";
  EXPECT_FALSE(stream.hasError());
}

// A sparse file larger than the blocks the stream keeps, whose every block
// starts with 16 bytes that name it: records far from the window, read
// from more blocks than can be kept, in orders that make the stream give
// blocks up and read them again.
TEST(ImageStream, RecordsFromMoreBlocksThanAreKeptReadRight) {
  constexpr std::int64_t kBlocks = ImageStream::kMaxKeptBlocks + 3000;
  constexpr int kBlock = ImageStream::kBlockSize;
  const auto recordOf = [](std::int64_t block) {
    return imagebuilder::patternBytes(16, static_cast<unsigned>(block));
  };
  testsupport::TempDir dir;
  const std::string path = (dir.path() / "sparse.bin").string();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  for (std::int64_t block = 0; block < kBlocks; ++block) {
    const Bytes record = recordOf(block);
    ASSERT_EQ(fseeko(out, static_cast<off_t>(block * kBlock), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(record.data(), 1, record.size(), out), record.size());
  }
  ASSERT_EQ(std::fclose(out), 0);

  ImageStream stream;
  ASSERT_TRUE(stream.open(path.c_str()));
  stream.holdInWindow(0, 16 * 1024);
  const auto expectRecord = [&](std::int64_t block) {
    SCOPED_TRACE("block " + std::to_string(block));
    ASSERT_TRUE(stream.seek(block * kBlock));
    Bytes got(16, 0xEE);
    ASSERT_TRUE(stream.readRemembered(got.data()));
    EXPECT_EQ(got, recordOf(block));
  };
  const std::int64_t firstFar = ImageStream::kWindowSize / kBlock;
  const std::int64_t hot[] = {firstFar, kBlocks / 2, kBlocks - 1};
  for (int round = 0; round < 2; ++round) {
    // Front to back, a block read again now and then among them.
    for (std::int64_t block = firstFar; block < kBlocks; ++block) {
      expectRecord(block);
      if (block % 1000 == 0) {
        for (std::int64_t again : hot) expectRecord(again);
      }
    }
    // Back to front: the blocks given up last are asked for first.
    for (std::int64_t block = kBlocks - 1; block >= firstFar; block -= 7) expectRecord(block);
    if (HasFailure()) return;
  }
}
#endif

TEST(ImageStream, OpenFailsForAMissingFileAndReopensCleanly) {
  testsupport::TempDir dir;
  ImageStream stream;
  EXPECT_FALSE(stream.open((dir.path() / "missing").string().c_str()));
  EXPECT_FALSE(stream.isOpen());
  const std::string a = testsupport::writeImage(dir.path(), "a", Bytes(64, 'a'));
  const std::string b = testsupport::writeImage(dir.path(), "b", Bytes(64, 'b'));
  unsigned char bytes[16];
  for (const auto& [path, letter] : {std::pair{a, 'a'}, std::pair{b, 'b'}}) {
    ASSERT_TRUE(stream.open(path.c_str()));
    // Far from a window that holds nothing yet: a remembered read.
    ASSERT_TRUE(stream.seek(32));
    ASSERT_TRUE(stream.readRemembered(bytes));
    EXPECT_EQ(bytes[0], letter) << "nothing remembered from the file before";
  }
}

#ifdef _WIN32
int copyDescriptor(int descriptor) {
  return _dup(descriptor);
}
int moveDescriptor(int from, int to) {
  return _dup2(from, to);
}
void closeDescriptor(int descriptor) {
  (void)_close(descriptor);
}
int descriptorOf(std::FILE* file) {
  return _fileno(file);
}
// A program's standard input starts in text mode.
bool asStandardInputStarts(int descriptor) {
  return _setmode(descriptor, _O_TEXT) != -1;
}
#else
int copyDescriptor(int descriptor) {
  return ::dup(descriptor);
}
int moveDescriptor(int from, int to) {
  return ::dup2(from, to) == to ? 0 : -1;
}
void closeDescriptor(int descriptor) {
  (void)::close(descriptor);
}
int descriptorOf(std::FILE* file) {
  return ::fileno(file);
}
bool asStandardInputStarts(int) {
  return true;
}
#endif

// The test's own standard input, for the scope's lifetime: `path` from
// byte `offset` on, or closed for a null path.
class StandardInputFrom {
 public:
  StandardInputFrom(const char* path, long offset) : saved_(copyDescriptor(0)) {
    if (saved_ < 0) return;
    if (path == nullptr) {
      closeDescriptor(0);
      ready_ = true;
      return;
    }
    std::FILE* file = std::fopen(path, "rb");
    ready_ = file != nullptr && std::fseek(file, offset, SEEK_SET) == 0 &&
             moveDescriptor(descriptorOf(file), 0) == 0 && asStandardInputStarts(0);
    if (file != nullptr) (void)std::fclose(file);
  }
  ~StandardInputFrom() {
    if (saved_ < 0) return;
    (void)moveDescriptor(saved_, 0);
    closeDescriptor(saved_);
  }
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;
  bool ready() const { return ready_; }

 private:
  int saved_;
  bool ready_ = false;
};

bool standardInputIsOpen() {
  const int copy = copyDescriptor(0);
  if (copy >= 0) closeDescriptor(copy);
  return copy >= 0;
}

// A regular file as the standard input is read from where it stands, as a
// pipe is, not from its start; as bytes (CR LF and 0x1A among them), not as
// text; and the standard input stays open after.
TEST(ImageStream, TheStandardInputIsCopiedFromWhereItStands) {
  testsupport::TempDir dir;
  const Bytes file = imagebuilder::patternBytes(3 * kWindow + 1000, 5);
  ASSERT_NE(std::search(file.begin(), file.end(), std::begin("\r\n"), std::end("\r\n") - 1),
            file.end());
  ASSERT_NE(std::find(file.begin(), file.end(), 0x1A), file.end());
  const std::string path = testsupport::writeImage(dir.path(), "file.bin", file);
  constexpr long kOffset = 1000;
  StandardInputFrom input(path.c_str(), kOffset);
  ASSERT_TRUE(input.ready());
  ImageStream stream;
  ASSERT_TRUE(stream.openStandardInput());
  ASSERT_EQ(stream.size(), static_cast<std::int64_t>(file.size()) - kOffset);
  Bytes got(file.size(), 0xEE);
  ASSERT_TRUE(stream.seek(0));
  ASSERT_EQ(stream.read(got.data(), static_cast<int>(got.size())),
            static_cast<int>(file.size()) - kOffset);
  EXPECT_TRUE(std::equal(file.begin() + kOffset, file.end(), got.begin()));
  EXPECT_FALSE(stream.hasError());
  stream.close();
  EXPECT_TRUE(standardInputIsOpen());
}

// A copy holds at most its limit of bytes; one byte more in the source is
// a cut, which the stream tells. A file read in place has no such limit.
TEST(ImageStream, ACopyPastItsLimitIsCutAndSaysSo) {
  // The limit falls inside the copy's last buffer of the window's size.
  constexpr std::int64_t kLimit = 3 * kWindow + 10;
  struct Row {
    const char* name;
    std::int64_t size;
    bool copied;
    bool cut;
  };
  const Row rows[] = {
      {"one byte short of the limit", kLimit - 1, true, false},
      {"exactly the limit", kLimit, true, false},
      {"one byte past the limit", kLimit + 1, true, true},
      {"twice the limit", 2 * kLimit, true, true},
      {"past the limit, read in place", kLimit + 1, false, false},
  };
  testsupport::TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes file = imagebuilder::patternBytes(static_cast<std::size_t>(row.size), 9);
    const std::string path = testsupport::writeImage(dir.path(), "file.bin", file);
    ImageStream stream(kLimit);
    if (row.copied) {
      StandardInputFrom input(path.c_str(), 0);
      ASSERT_TRUE(input.ready());
      ASSERT_TRUE(stream.openStandardInput());
    } else {
      ASSERT_TRUE(stream.open(path.c_str()));
    }
    const std::int64_t kept = row.copied ? std::min(row.size, kLimit) : row.size;
    ASSERT_EQ(stream.size(), kept);
    EXPECT_EQ(stream.cutAtLimit(), row.cut);
    EXPECT_FALSE(stream.hasError());
    Bytes got(file.size() + 1, 0xEE);
    ASSERT_TRUE(stream.seek(0));
    ASSERT_EQ(stream.read(got.data(), static_cast<int>(got.size())), static_cast<int>(kept));
    got.resize(static_cast<std::size_t>(kept));
    EXPECT_PRED_FORMAT2(testsupport::sameBytes, got,
                        Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(kept)));
    stream.close();
    EXPECT_FALSE(stream.cutAtLimit()) << "closed, the stream holds nothing to be cut";
  }
}

TEST(ImageStream, AClosedStandardInputCannotBeOpened) {
  StandardInputFrom input(nullptr, 0);
  ASSERT_TRUE(input.ready());
  ImageStream stream;
  errno = 0;
  EXPECT_FALSE(stream.openStandardInput());
  EXPECT_EQ(errno, EBADF);
  EXPECT_FALSE(stream.isOpen());
}

}  // namespace
