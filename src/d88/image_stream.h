#ifndef QUILLONFILE_D88_IMAGE_STREAM_H
#define QUILLONFILE_D88_IMAGE_STREAM_H

#include <cstdint>
#include <cstdio>
#include <memory>

#include "common/host_file.h"
#include "d88/image_file.h"

// Reads an image file at positions of its own. Positions are those of the
// image's 32-bit signed offset fields: a read at any other position fails
// rather than reading from wherever the stream stands.
//
// A well-formed image is read front to back, track after track, through one
// window of file bytes that only ever moves forward: moves inside it cost no
// call to the host, and moving on costs one read. What a crafted image asks
// for elsewhere costs a bounded amount per read, whatever the order:
// - a read of a sector record outside the window comes from a copy of the
//   4 KiB block around it, read from the file once and kept (a scan of long
//   sector data finds every record far from the one before, and scans of
//   many tracks may read the same records over and over);
// - any other read outside the window goes to the file for just its bytes.
// Blocks are kept from anywhere in the file, at most kMaxKeptBytes of them;
// past that, a new block takes the place of one that no read has come back
// to since the clock last passed it, so that blocks read again stay, such
// as the records that the lookups of one track all scan.
//
// An image that cannot be read at positions of our own, such as a pipe, is
// first copied into an anonymous temporary file, up to the 2^31 bytes that
// the offsets can address; one byte more tells whether the image went on
// past them (cutAtLimit()), and what follows is never read.
//
// A read that fails other than at the end of the file, the copy's included,
// is remembered: hasError() tells it from then on. So is a read of a
// regular file read in place that comes back short of the size it had at
// open: the file shrank while it was read.
class ImageStream {
 public:
  // Some fifty whole tracks of the common formats. Moving on keeps the
  // bytes of the track being read, up to a track's span, and moves them to
  // the window's front: the larger the window, the fewer bytes are moved
  // and the fewer calls to the host are made.
  static constexpr int kWindowSize = 256 * 1024;
  // The size of the reads that are served from kept blocks: a D88 sector
  // record.
  static constexpr int kRememberedReadSize = 16;
  static constexpr int kBlockSize = 4096;
  static constexpr std::int64_t kMaxKeptBytes = std::int64_t{256} << 20;
  static constexpr std::int64_t kMaxKeptBlocks = kMaxKeptBytes / kBlockSize;
  // Every position the image's offsets can name lies below this.
  static constexpr std::int64_t kAddressableBytes = std::int64_t{1} << 31;

  ImageStream() = default;
  // A stream whose copies stop at `limit` bytes rather than at
  // kAddressableBytes: a cut at the limit is then told without a pipe of
  // 2 GiB.
  explicit ImageStream(std::int64_t limit) : copyLimit(limit) {}
  ~ImageStream() { close(); }
  ImageStream(const ImageStream&) = delete;
  ImageStream& operator=(const ImageStream&) = delete;

  // False when the file cannot be opened, is a directory, or must be copied
  // and no temporary file can be made or written. A read error while
  // copying leaves the stream open with what was copied, and hasError().
  bool open(const char* path);
  // Opens the standard input, always copied as a pipe is: it is read once,
  // from where it stands, whatever it is (a regular file included, which
  // read in place would be read from its start).
  bool openStandardInput();
  void close();
  bool isOpen() const { return file != nullptr; }
  // The size of the file (of the copy, for a pipe); 0 when none is open.
  std::int64_t size() const { return file != nullptr ? fileSize : 0; }
  // Whether the image had to be copied and went on past the copy's limit:
  // the copy holds the bytes up to the limit, and the rest is not read.
  bool cutAtLimit() const { return file != nullptr && copyCut; }
  // Whether a read failed other than at the end of the file.
  bool hasError() const {
    return file != nullptr && (copyFailed || shrank || std::ferror(file) != 0);
  }
  // Whether a regular file read in place now differs in size, modification
  // or change time from what it was at open, or can no longer be told: it
  // was changed while it was read. A pipe's own copy is not compared, nor
  // anything that is no regular file. Coarse times can hide a rewrite of
  // the same size; this is the best the host tells.
  bool changedSinceOpen() const;
  // The file that was opened (for a pipe or a FIFO, that and not its copy).
  const FileIdentity& identity() const { return openedIdentity; }

  // Sets the read position; false when no read can happen there.
  bool seek(std::int64_t offset);
  void skip(int bytes) { position += bytes; }
  // The read position.
  std::int64_t tell() const { return position; }

  // Reads up to `size` bytes at the read position and moves past them;
  // fewer come back only at the end of the file or past the offsets' range.
  int read(unsigned char* buffer, int size);
  // Moves past up to `size` bytes as read() does and returns how many it
  // would have read, copying none that the window holds.
  int pass(int size);

  // Reads kRememberedReadSize bytes like read(); outside the window, from a
  // kept block.
  bool readRemembered(unsigned char* bytes);

  // Makes the window hold `span` bytes from `start`, or as many as the file
  // has, unless it does already or `start` lies behind it: the window never
  // moves back, so reading a crafted image cannot make it shuttle.
  void holdInWindow(std::int64_t start, int span);
  // Starts the window again at `start`, behind it or not: for a reader that
  // makes a pass of its own over bytes read before, once per pass.
  void restartWindow(std::int64_t start);
  // Reads up to `size` bytes at `at` like read(), but outside the window
  // always from the file: no block is kept, so a pass that strays costs a
  // call to the host per read and no memory.
  int readUnkept(std::int64_t at, unsigned char* buffer, int size);
  // Copies up to `size` bytes from `offset`, for readers that walk the
  // bytes themselves; how many were there. `keepAhead` bytes from `offset`
  // are held in the window first (holdInWindow), and the bytes are read as
  // readUnkept() reads them.
  int readBytesAt(std::int64_t offset, unsigned char* bytes, int size, int keepAhead) {
    if (size <= 0 || !seek(offset)) return 0;
    if (keepAhead > 0) holdInWindow(offset, keepAhead);
    return readUnkept(offset, bytes, size);
  }
  // Reads up to `size` bytes at `at` straight from the file, wherever they
  // lie, past the offsets' range too: for a reader of the file as a whole,
  // such as its hash. Fewer come back only at the end of the file.
  int readFileBytes(std::int64_t at, unsigned char* buffer, int size);

 private:
  struct Block {
    std::int64_t index;  // which block of the file it holds
    int length;
    // Read from since the clock last passed it: it stays for one more round.
    bool readAgain;
    unsigned char bytes[kBlockSize];
  };

  // Reads from `opened`, which it owns from then on: in place when
  // `readInPlace` and it can be read at positions of our own, else through
  // a copy.
  bool take(std::FILE* opened, bool readInPlace);
  bool fill(std::int64_t start);
  bool windowHolds(std::int64_t start, int size) const;
  int readAt(std::int64_t at, unsigned char* buffer, int size);
  int readOutsideWindow(std::int64_t at, unsigned char* buffer, int size);
  bool makeBlockSlots();
  Block* blockToFill();
  const Block* keptBlock(std::int64_t index);
  bool readFromBlocks(std::int64_t at, unsigned char* bytes, int size);

  std::FILE* file = nullptr;
  std::int64_t fileSize = 0;
  std::int64_t position = 0;
  // windowLength bytes of the file from windowStart; windowReachesEnd when
  // the fill that made them stopped at the end of the file.
  std::int64_t windowStart = 0;
  int windowLength = 0;
  bool windowReachesEnd = false;
  // Where the stream itself stands (-1: unknown).
  std::int64_t filePosition = -1;
  unsigned char window[kWindowSize] = {};
  // The most bytes a copy holds.
  std::int64_t copyLimit = kAddressableBytes;
  // A read of the pipe or FIFO being copied failed.
  bool copyFailed = false;
  // The pipe or FIFO being copied held more than copyLimit bytes.
  bool copyCut = false;
  // The regular file read in place as it was at open, and whether a read
  // came back short of that size.
  bool stamped = false;
  ImageFileStamp openedStamp;
  bool shrank = false;
  FileIdentity openedIdentity;
  // One slot per block of the file, made at the first read that needs one:
  // the kept copy of that block, or null. A block is read when first asked
  // for.
  std::unique_ptr<Block*[]> blockSlots;
  std::int64_t blockSlotCount = 0;
  // Room for the kept blocks, in the order the clock passes them; the
  // first keptCount are in use.
  std::unique_ptr<Block[]> keptBlocks;
  std::int64_t keptCapacity = 0;
  std::int64_t keptCount = 0;
  std::int64_t clockHand = 0;
  bool blocksUnavailable = false;
};

#endif
