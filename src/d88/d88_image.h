#ifndef QUILLONFILE_D88_D88_IMAGE_H
#define QUILLONFILE_D88_D88_IMAGE_H

#include <cstdint>
#include <cstdio>
#include <memory>

// A D88 image: disks stored back to back, each a 688-byte header followed by
// its tracks; a track is a run of sectors, each behind a 16-byte record.
// D88Image indexes the disks of one image file, makes one of them current and
// reads its sectors by track index and sector ID (C, H, R, N). It reports
// failure by return values only and never writes to the image.
class D88Image {
 public:
  static constexpr int kMaxDisks = 64;
  static constexpr int kTrackCount = 164;
  static constexpr int kDiskHeaderSize = 688;
  static constexpr int kSectorRecordSize = 16;
  static constexpr int kNameSize = 16;
  // No real track holds more records than this; a scan stops after it so that
  // records which disagree on their sector count cannot keep it going.
  static constexpr int kMaxRecordsPerScan = 256;
  // Largest size code N whose sector size, 128 << N, is a positive int.
  static constexpr int kMaxSizeCode = 23;
  // The image is read through one window of this many bytes: a dozen whole
  // tracks, so the seeks of a track scan and most moves to the next track
  // cost no call to the host.
  static constexpr int kWindowSize = 64 * 1024;
  // More than the longest track of any common format (26 sectors of 256
  // bytes, or 18 of 512, with their records).
  static constexpr int kTrackSpan = 16 * 1024;
  // Records read from outside the window are remembered in 2^12 slots.
  static constexpr int kFarRecordSlotBits = 12;
  static constexpr int kFarRecordSlots = 1 << kFarRecordSlotBits;

  D88Image();
  ~D88Image();
  D88Image(const D88Image&) = delete;
  D88Image& operator=(const D88Image&) = delete;

  // Opens the image for reading and indexes its disks; false only when the
  // file cannot be opened or read at all. A null path closes the image.
  bool open(const char* path);
  int diskCount() const { return count; }

  // Makes disk `index` current and loads its header; false for a bad index or
  // when no image is open, with no disk current afterwards.
  bool selectDisk(int index);
  const char* diskName() const { return name; }
  int mediaType() const { return media; }

  // Runs of sectors go from `first` to `last` on each track.
  void setSectorRange(int first, int last) {
    firstSector = first;
    lastSector = last;
  }

  // Copies at most maxBytes of the data of sector (c, h, r, n) of `track` and
  // returns the record's data size cut to maxBytes; 0 when it is not there.
  int readSector(int track, int c, int h, int r, int n, unsigned char* buffer, int maxBytes);
  // Reads totalBytes from consecutive sectors, crossing to the next track
  // after lastSector; returns the bytes read before the first short sector.
  int readSectors(int track, int c, int h, int r, int n, unsigned char* buffer, int totalBytes);
  // Lists C, H, R, N of each record of `track` in stored order; returns the
  // number of bytes written, a multiple of 4.
  int readSectorIds(int track, unsigned char* buffer, int bufferBytes);

 private:
  struct SectorRecord {
    int c;
    int h;
    int r;
    int n;
    int sectorCount;
    int dataSize;
  };

  void close();
  bool seekTo(std::int64_t offset);
  bool seekTrack(int track);
  int readBytes(unsigned char* buffer, int size);
  bool fillWindow(std::int64_t start);
  void holdTrackInWindow(std::int64_t trackStart);
  bool readRecord(SectorRecord& record);
  bool readRecordBytes(unsigned char* bytes);
  void skipData(const SectorRecord& record);
  void resetCurrentDisk();

  std::FILE* file;
  std::int32_t count;
  std::int32_t firstSector;
  std::int32_t lastSector;
  std::int32_t diskOffsets[kMaxDisks];
  std::int32_t diskSize;
  std::int32_t diskOffset;
  std::int32_t trackOffsets[kTrackCount];
  std::int32_t media;
  char name[kNameSize + 1];

  // The read position in the image, and the window of image bytes held:
  // windowLength bytes from windowStart. filePosition is where the stream
  // itself stands (-1: unknown), so a read that follows on needs no seek.
  std::int64_t position;
  std::int64_t windowStart;
  int windowLength;
  bool windowReachesEnd;  // the last fill stopped at the end of the file
  std::int64_t filePosition;
  unsigned char window[kWindowSize];

  // A scan that skips long sector data finds each record outside the
  // window, and would fill the whole window again for every record of
  // every lookup that passes there. Such records are kept by file offset,
  // in a table made at the first of them and emptied when an image opens.
  struct FarRecord {
    std::int64_t offset;  // -1: empty
    unsigned char bytes[kSectorRecordSize];
  };
  std::unique_ptr<FarRecord[]> farRecords;
};

#endif
