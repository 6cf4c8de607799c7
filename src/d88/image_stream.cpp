#include "d88/image_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Offsets in the image are 32-bit signed; a position they cannot hold is no
// position at all.
bool isFileOffset(std::int64_t offset) {
  return offset >= 0 && offset <= INT32_MAX && offset <= LONG_MAX;
}

}  // namespace

bool ImageStream::open(const char* path) {
  close();
  file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  // The window does the buffering; the stream's own would copy twice.
  (void)std::setvbuf(file, nullptr, _IONBF, 0);
  position = 0;
  windowStart = 0;
  windowLength = 0;
  windowReachesEnd = false;
  filePosition = 0;
  remembered.reset();
  return true;
}

void ImageStream::close() {
  if (file != nullptr) (void)std::fclose(file);
  file = nullptr;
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
// on is kept, and the stream reads on from where it stands.
bool ImageStream::fill(std::int64_t start) {
  if (!isFileOffset(start)) return false;
  const std::int64_t windowEnd = windowStart + windowLength;
  int kept = 0;
  if (start >= windowStart && start <= windowEnd && filePosition == windowEnd) {
    kept = static_cast<int>(windowEnd - start);
    std::memmove(window, window + (start - windowStart), static_cast<std::size_t>(kept));
  } else if (start != filePosition) {
    filePosition = -1;
    if (std::fseek(file, static_cast<long>(start), SEEK_SET) != 0) {
      windowLength = 0;
      return false;
    }
    filePosition = start;
  }
  windowStart = start;
  const std::size_t wanted = sizeof window - static_cast<std::size_t>(kept);
  const std::size_t got = std::fread(window + kept, 1, wanted, file);
  windowLength = kept + static_cast<int>(got);
  windowReachesEnd = got < wanted;
  // After a read error the stream may stand anywhere: seek next time.
  filePosition = std::ferror(file) ? -1 : windowStart + windowLength;
  return windowLength > 0;
}

void ImageStream::holdInWindow(std::int64_t start, int span) {
  const bool held = start >= windowStart && start < windowStart + windowLength &&
                    (windowHolds(start, span) || windowReachesEnd);
  if (!held) (void)fill(start);
}

int ImageStream::read(unsigned char* buffer, int size) {
  int done = 0;
  while (done < size) {
    const std::int64_t offsetInWindow = position - windowStart;
    if (offsetInWindow < 0 || offsetInWindow >= windowLength) {
      if (!fill(position)) break;
      continue;
    }
    const int chunk = std::min(size - done, windowLength - static_cast<int>(offsetInWindow));
    std::memcpy(buffer + done, window + offsetInWindow, static_cast<std::size_t>(chunk));
    done += chunk;
    position += chunk;
  }
  return done;
}

bool ImageStream::readRemembered(unsigned char* bytes) {
  if (windowHolds(position, kRememberedReadSize)) {
    return read(bytes, kRememberedReadSize) == kRememberedReadSize;
  }
  constexpr int kSlots = 1 << kRememberedSlotBits;
  if (!remembered) {
    remembered.reset(new RememberedRead[kSlots]);
    for (int i = 0; i < kSlots; ++i) remembered[i].offset = -1;
  }
  // Fibonacci hashing spreads reads that lie a fixed stride apart.
  const auto slot = static_cast<std::size_t>(
      (static_cast<std::uint64_t>(position) * 0x9E3779B97F4A7C15u) >> (64 - kRememberedSlotBits));
  RememberedRead& entry = remembered[slot];
  if (entry.offset == position) {
    std::memcpy(bytes, entry.bytes, kRememberedReadSize);
    position += kRememberedReadSize;
    return true;
  }
  const std::int64_t offset = position;
  if (read(bytes, kRememberedReadSize) != kRememberedReadSize) return false;
  entry.offset = offset;
  std::memcpy(entry.bytes, bytes, kRememberedReadSize);
  return true;
}
