/*
 * Gathers written bytes in a fixed buffer and passes them on through the file's calls. OUT is at
 * any time the `flushed` bytes in the file followed by the `used` bytes in the buffer, and patch()
 * and truncate() compare positions with `flushed` to tell which side they touch. The last bytes
 * reach the file only by a final flush().
 */
#include "mend/buffered_out.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace mend {

BufferedOut::BufferedOut(OutFileCalls calls)
    : file(std::move(calls)), buffer(new unsigned char[kBufferSize]) {}

bool BufferedOut::write(const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    // After commit() the buffer may be full already: `take` is then 0, and the flush below makes
    // room for the next round.
    const std::size_t room = kBufferSize - used;
    const std::size_t take = size < room ? size : room;
    std::memcpy(buffer.get() + used, bytes, take);
    used += take;
    bytes += take;
    size -= take;
    if (used == kBufferSize && !flush()) return false;
  }
  return true;
}

bool BufferedOut::patch(std::int64_t at, const unsigned char* bytes, std::size_t size) {
  const auto end = at + static_cast<std::int64_t>(size);
  if (at < 0 || end > flushed + static_cast<std::int64_t>(used)) return false;
  if (at < flushed) {
    // A patch across the border is split: with `flushed` at 1048576, 10 bytes at 1048570 put 6 in
    // the file and 4 at the buffer's start.
    const auto inFile = static_cast<std::size_t>(std::min(end, flushed) - at);
    if (!file.patch(at, bytes, inFile)) return false;
    bytes += inFile;
    size -= inFile;
    at = flushed;
  }
  if (size > 0) std::memcpy(buffer.get() + (at - flushed), bytes, size);
  return true;
}

bool BufferedOut::truncate(std::int64_t size) {
  if (size >= flushed) {
    used = static_cast<std::size_t>(size - flushed);
    return true;
  }
  used = 0;
  flushed = size;
  return file.truncate(size);
}

bool BufferedOut::flush() {
  const bool ok = used == 0 || file.append(buffer.get(), used);
  flushed += static_cast<std::int64_t>(used);
  used = 0;
  return ok;
}

unsigned char* BufferedOut::room(std::size_t size) {
  if (kBufferSize - used < size && !flush()) return nullptr;
  return buffer.get() + used;
}

void BufferedOut::commit(std::size_t size) {
  used += size;
}

ByteSink BufferedOut::sink() {
  ByteSink sink;
  // The calls hold `this`, so this object must outlive the sink and must not be moved meanwhile.
  sink.write = [this](const unsigned char* bytes, std::size_t size) { return write(bytes, size); };
  sink.patch = [this](std::int64_t at, const unsigned char* bytes, std::size_t size) {
    return patch(at, bytes, size);
  };
  sink.truncate = [this](std::int64_t size) { return truncate(size); };
  sink.room = [this](std::size_t size) { return room(size); };
  sink.commit = [this](std::size_t size) { commit(size); };
  return sink;
}

}  // namespace mend
