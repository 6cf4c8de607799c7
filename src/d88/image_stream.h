#ifndef QUILLONFILE_D88_IMAGE_STREAM_H
#define QUILLONFILE_D88_IMAGE_STREAM_H

#include <cstdint>
#include <cstdio>
#include <memory>

// Reads an image file at positions of its own, through one window of file
// bytes. Moves inside the window cost no call to the host, and moving on
// through the file costs one read and no seek. Positions are those of the
// image's 32-bit signed offset fields: a read at any other position fails
// rather than reading from wherever the stream stands.
class ImageStream {
 public:
  // A dozen whole tracks of the common formats.
  static constexpr int kWindowSize = 64 * 1024;
  // The size of the small reads that are remembered by position (a D88
  // sector record), and how many are remembered: 2^12.
  static constexpr int kRememberedReadSize = 16;
  static constexpr int kRememberedSlotBits = 12;

  ImageStream() = default;
  ~ImageStream() { close(); }
  ImageStream(const ImageStream&) = delete;
  ImageStream& operator=(const ImageStream&) = delete;

  bool open(const char* path);
  void close();
  bool isOpen() const { return file != nullptr; }
  // Whether a read failed other than at the end of the file.
  bool hasError() const { return file != nullptr && std::ferror(file) != 0; }

  // Sets the read position; false when no read can happen there.
  bool seek(std::int64_t offset);
  void skip(int bytes) { position += bytes; }

  // Reads up to `size` bytes at the read position and moves past them;
  // fewer come back only at the end of the file or past the offsets' range.
  int read(unsigned char* buffer, int size);

  // Reads kRememberedReadSize bytes like read(). Reads of that size from
  // outside the window are remembered by position: a scan that skips long
  // sector data finds every record outside the window, and would otherwise
  // fill the whole window again for each record of every lookup.
  bool readRemembered(unsigned char* bytes);

  // Makes the window hold `span` bytes from `start`, or as many as the file
  // has, unless it does already.
  void holdInWindow(std::int64_t start, int span);

 private:
  bool fill(std::int64_t start);
  bool windowHolds(std::int64_t start, int size) const;

  struct RememberedRead {
    std::int64_t offset;  // -1: empty
    unsigned char bytes[kRememberedReadSize];
  };

  std::FILE* file = nullptr;
  std::int64_t position = 0;
  // windowLength bytes of the file from windowStart; windowReachesEnd when
  // the fill that made them stopped at the end of the file.
  std::int64_t windowStart = 0;
  int windowLength = 0;
  bool windowReachesEnd = false;
  // Where the stream itself stands (-1: unknown).
  std::int64_t filePosition = -1;
  unsigned char window[kWindowSize] = {};
  // Made at the first remembered read, emptied when a file opens.
  std::unique_ptr<RememberedRead[]> remembered;
};

#endif
