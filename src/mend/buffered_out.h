#ifndef QUILLONFILE_MEND_BUFFERED_OUT_H
#define QUILLONFILE_MEND_BUFFERED_OUT_H

// OUT's bytes gathered into one buffer before they reach the file: the
// mend hands them over a record at a time, and each call into the host
// costs more than a record's bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "mend/mend.h"

namespace mend {

// The file's own calls: write at its end, write over bytes written
// before, move its end back. Each false on failure.
struct OutFileCalls {
  std::function<bool(const unsigned char* bytes, std::size_t size)> append;
  std::function<bool(std::int64_t at, const unsigned char* bytes, std::size_t size)> patch;
  std::function<bool(std::int64_t size)> truncate;
};

class BufferedOut {
 public:
  static constexpr std::size_t kBufferSize = 1 << 20;
  static_assert(kMaxRoom <= kBufferSize, "the buffer holds the room the mend asks for");

  explicit BufferedOut(OutFileCalls calls);
  bool write(const unsigned char* bytes, std::size_t size);
  // Writes over bytes written before: in the buffer, or in the file.
  bool patch(std::int64_t at, const unsigned char* bytes, std::size_t size);
  bool truncate(std::int64_t size);
  // Room for `size` bytes (at most kMaxRoom) after those written, for the
  // mend to fill in place; null when the buffer had to be handed to the
  // file and could not be. `commit` makes the room's first `size` bytes
  // OUT's next.
  unsigned char* room(std::size_t size);
  void commit(std::size_t size);
  // Hands what the buffer holds to the file.
  bool flush();
  // A sink for mendImages() that writes through this buffer.
  ByteSink sink();

 private:
  OutFileCalls file;
  std::unique_ptr<unsigned char[]> buffer;
  std::size_t used = 0;
  std::int64_t flushed = 0;  // bytes in the file, before those in the buffer
};

}  // namespace mend

#endif
