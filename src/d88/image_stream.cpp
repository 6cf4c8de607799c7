#include "d88/image_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "d88/image_file.h"

namespace {

// Offsets in the image are 32-bit signed; a position they cannot hold is no
// position at all.
bool isFileOffset(std::int64_t offset) {
  return offset >= 0 && offset <= INT32_MAX;
}

// What a copy of an image that cannot be read in place came to.
struct Copy {
  std::FILE* file = nullptr;  // null when none could be made or written
  bool sourceFailed = false;  // a read of the source failed: the copy ends there
  bool cut = false;           // the source went on past the limit
};

// Copies what `source` gives, up to `limit` bytes, into an anonymous
// temporary file through `buffer`. A read error of the source ends the copy
// with what came before it. Once the limit is reached, one byte more tells
// whether the source went on.
Copy copyToTemporaryFile(std::FILE* source, std::int64_t limit, unsigned char* buffer,
                         std::size_t bufferSize) {
  Copy copy;
  copy.file = openTemporaryFile();
  if (copy.file == nullptr) return copy;
  (void)std::setvbuf(copy.file, nullptr, _IONBF, 0);
  std::int64_t copied = 0;
  while (copied < limit && !copy.sourceFailed) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::int64_t>(limit - copied, bufferSize));
    const std::size_t got = std::fread(buffer, 1, wanted, source);
    copy.sourceFailed = std::ferror(source) != 0;
    if (got == 0) break;
    if (std::fwrite(buffer, 1, got, copy.file) != got) {
      (void)std::fclose(copy.file);
      copy.file = nullptr;
      return copy;
    }
    copied += static_cast<std::int64_t>(got);
  }
  if (copied == limit && !copy.sourceFailed) {
    copy.cut = std::fread(buffer, 1, 1, source) == 1;
    copy.sourceFailed = std::ferror(source) != 0;
  }
  return copy;
}

}  // namespace

bool ImageStream::open(const char* path) {
  close();
  std::FILE* opened = std::fopen(path, "rb");
  if (opened == nullptr) return false;
  return take(opened, true);
}

bool ImageStream::openStandardInput() {
  close();
  std::FILE* opened = ::openStandardInput();
  if (opened == nullptr) return false;
  return take(opened, false);
}

bool ImageStream::take(std::FILE* opened, bool readInPlace) {
  const OpenFileFacts facts = describeOpenFile(opened);
  if (facts.directory) {
    (void)std::fclose(opened);
    errno = EISDIR;
    return false;
  }
  // The window does the buffering; the stream's own would copy twice.
  (void)std::setvbuf(opened, nullptr, _IONBF, 0);
  std::int64_t size = readInPlace ? seekableSizeOf(opened) : -1;
  Copy copy;
  ImageFileStamp stamp;
  const bool regular = size >= 0 && stampRegularFile(opened, stamp);
  if (size < 0) {
    copy = copyToTemporaryFile(opened, copyLimit, window, sizeof window);
    (void)std::fclose(opened);
    if (copy.file == nullptr) return false;
    opened = copy.file;
    size = seekableSizeOf(opened);
    if (size < 0) {
      (void)std::fclose(opened);
      return false;
    }
  }
  file = opened;
  fileSize = size;
  filePosition = size;
  position = 0;
  windowStart = 0;
  windowLength = 0;
  windowReachesEnd = false;
  copyFailed = copy.sourceFailed;
  copyCut = copy.cut;
  openedIdentity = facts.identity;
  stamped = regular;
  openedStamp = stamp;
  shrank = false;
  return true;
}

void ImageStream::close() {
  if (file != nullptr) (void)std::fclose(file);
  file = nullptr;
  copyFailed = false;
  copyCut = false;
  stamped = false;
  shrank = false;
  openedIdentity = FileIdentity{};
  blockSlots.reset();
  blockSlotCount = 0;
  keptBlocks.reset();
  keptCapacity = 0;
  keptCount = 0;
  clockHand = 0;
  blocksUnavailable = false;
}

bool ImageStream::seek(std::int64_t offset) {
  position = offset;
  return isFileOffset(offset);
}

bool ImageStream::windowHolds(std::int64_t start, int size) const {
  return start >= windowStart && start - windowStart + size <= windowLength;
}

// Makes the window start at `start` and hold as much after it as the file
// has, up to the window's size. What the window already holds from `start`
// on is kept, and only the bytes after it are read.
bool ImageStream::fill(std::int64_t start) {
  if (!isFileOffset(start)) return false;
  const std::int64_t windowEnd = windowStart + windowLength;
  int kept = 0;
  if (start >= windowStart && start <= windowEnd) {
    kept = static_cast<int>(windowEnd - start);
    std::memmove(window, window + (start - windowStart), static_cast<std::size_t>(kept));
  }
  windowStart = start;
  const int wanted = kWindowSize - kept;
  const int got = readAt(start + kept, window + kept, wanted);
  windowLength = kept + got;
  windowReachesEnd = got < wanted;
  return windowLength > 0;
}

void ImageStream::holdInWindow(std::int64_t start, int span) {
  const bool held = start >= windowStart && start < windowStart + windowLength &&
                    (windowHolds(start, span) || windowReachesEnd);
  if (held) return;
  // Behind the window, or past the end of the file: reads there go to the
  // file or the kept blocks, and the window stays for the tracks ahead.
  if ((windowLength > 0 && start < windowStart) || start >= fileSize) return;
  (void)fill(start);
}

void ImageStream::restartWindow(std::int64_t start) {
  if (file == nullptr || start < 0 || start >= fileSize) return;
  if (start >= windowStart && start < windowStart + windowLength) return;
  windowLength = 0;
  windowReachesEnd = false;
  (void)fill(start);
}

int ImageStream::readUnkept(std::int64_t at, unsigned char* buffer, int size) {
  if (file == nullptr || size <= 0) return 0;
  int done = 0;
  const std::int64_t offsetInWindow = at - windowStart;
  if (offsetInWindow >= 0 && offsetInWindow < windowLength) {
    done = std::min(size, windowLength - static_cast<int>(offsetInWindow));
    std::memcpy(buffer, window + offsetInWindow, static_cast<std::size_t>(done));
    if (done == size || windowReachesEnd) return done;
  }
  return done + readAt(at + done, buffer + done, size - done);
}

int ImageStream::readAt(std::int64_t at, unsigned char* buffer, int size) {
  return isFileOffset(at) ? readFileBytes(at, buffer, size) : 0;
}

int ImageStream::readFileBytes(std::int64_t at, unsigned char* buffer, int size) {
  if (file == nullptr || at < 0 || size <= 0) return 0;
  if (at != filePosition) {
    filePosition = -1;
    if (!seekImageFile(file, at, SEEK_SET)) return 0;
  }
  const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(size), file);
  filePosition = std::ferror(file) ? -1 : at + static_cast<std::int64_t>(got);
  // Short of the size the file had at open: it shrank under the run.
  const std::int64_t expected = std::clamp<std::int64_t>(fileSize - at, 0, size);
  if (stamped && static_cast<std::int64_t>(got) < expected) shrank = true;
  return static_cast<int>(got);
}

bool ImageStream::changedSinceOpen() const {
  if (file == nullptr || !stamped) return false;
  ImageFileStamp now;
  return !stampRegularFile(file, now) || !(now == openedStamp);
}

int ImageStream::readOutsideWindow(std::int64_t at, unsigned char* buffer, int size) {
  if (at >= windowStart) return readAt(at, buffer, size);
  // Behind the window: bytes read before, or that other scans come back
  // to; kept once they are read.
  const int wanted = static_cast<int>(std::clamp<std::int64_t>(fileSize - at, 0, size));
  return readFromBlocks(at, buffer, wanted) ? wanted : 0;
}

int ImageStream::read(unsigned char* buffer, int size) {
  if (size <= 0) return 0;
  int done = 0;
  const std::int64_t offsetInWindow = position - windowStart;
  if (offsetInWindow >= 0 && offsetInWindow < windowLength) {
    done = std::min(size, windowLength - static_cast<int>(offsetInWindow));
    std::memcpy(buffer, window + offsetInWindow, static_cast<std::size_t>(done));
  }
  // Past a window that reaches the end of the file there is nothing more.
  const bool pastTheEnd = done > 0 && windowReachesEnd;
  if (done < size && !pastTheEnd) {
    done += readOutsideWindow(position + done, buffer + done, size - done);
  }
  position += done;
  return done;
}

int ImageStream::pass(int size) {
  if (size <= 0) return 0;
  if (windowHolds(position, size)) {
    position += size;
    return size;
  }
  // Bytes outside the window are only known to be there once read.
  int done = 0;
  while (done < size) {
    unsigned char chunk[kBlockSize];
    const int wanted = std::min(size - done, kBlockSize);
    const int got = read(chunk, wanted);
    done += got;
    if (got < wanted) break;
  }
  return done;
}

// The slots of every block the offsets can reach, and room to keep as many
// blocks as the image has, up to kMaxKeptBlocks.
bool ImageStream::makeBlockSlots() {
  if (blockSlots) return true;
  if (blocksUnavailable) return false;
  const std::int64_t bytes = std::min(fileSize, kAddressableBytes);
  blockSlotCount = (bytes + kBlockSize - 1) / kBlockSize;
  keptCapacity = std::min(blockSlotCount, kMaxKeptBlocks);
  blockSlots.reset(new (std::nothrow) Block*[static_cast<std::size_t>(blockSlotCount)]());
  // One allocation for them all; the host gives memory to the blocks as
  // they are filled.
  keptBlocks.reset(new (std::nothrow) Block[static_cast<std::size_t>(keptCapacity)]);
  blocksUnavailable = !blockSlots || !keptBlocks;
  if (blocksUnavailable) {
    blockSlots.reset();
    keptBlocks.reset();
  }
  return !blocksUnavailable;
}

// A block to read into: an unused one while there is one, otherwise the
// first kept block the clock finds that no read came back to since it last
// passed; those it passes that were read again lose that mark.
ImageStream::Block* ImageStream::blockToFill() {
  if (keptCount < keptCapacity) return &keptBlocks[static_cast<std::size_t>(keptCount++)];
  for (;;) {
    Block* candidate = &keptBlocks[static_cast<std::size_t>(clockHand)];
    clockHand = (clockHand + 1) % keptCount;
    if (!candidate->readAgain) {
      blockSlots[static_cast<std::size_t>(candidate->index)] = nullptr;
      return candidate;
    }
    candidate->readAgain = false;
  }
}

const ImageStream::Block* ImageStream::keptBlock(std::int64_t index) {
  if (!makeBlockSlots() || index < 0 || index >= blockSlotCount) return nullptr;
  Block*& slot = blockSlots[static_cast<std::size_t>(index)];
  if (slot != nullptr) {
    slot->readAgain = true;
    return slot;
  }
  Block* block = blockToFill();
  block->index = index;
  block->readAgain = false;
  block->length = readAt(index * kBlockSize, block->bytes, kBlockSize);
  slot = block;
  return block;
}

// Copies `size` bytes at `at` from kept blocks; where no block can be kept,
// from the file.
bool ImageStream::readFromBlocks(std::int64_t at, unsigned char* bytes, int size) {
  if (!isFileOffset(at)) return false;
  int done = 0;
  while (done < size) {
    const std::int64_t from = at + done;
    const Block* block = keptBlock(from / kBlockSize);
    if (block == nullptr) return readAt(from, bytes + done, size - done) == size - done;
    const int offset = static_cast<int>(from % kBlockSize);
    if (offset >= block->length) return false;
    const int chunk = std::min(size - done, block->length - offset);
    std::memcpy(bytes + done, block->bytes + offset, static_cast<std::size_t>(chunk));
    done += chunk;
  }
  return true;
}

bool ImageStream::readRemembered(unsigned char* bytes) {
  if (windowHolds(position, kRememberedReadSize)) {
    std::memcpy(bytes, window + (position - windowStart), kRememberedReadSize);
  } else if (!readFromBlocks(position, bytes, kRememberedReadSize)) {
    return false;
  }
  position += kRememberedReadSize;
  return true;
}
