#ifndef QUILLONFILE_D88_D88_IMAGE_H
#define QUILLONFILE_D88_D88_IMAGE_H

#include <cstdint>

#include "d88/image_stream.h"
#include "d88/sector_record.h"
#include "image/sector_outcome.h"
#include "image/sector_runs.h"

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
  static constexpr int kSectorRecordSize = d88::kRecordSize;
  static constexpr int kNameSize = 16;
  // No real track holds more records than this; a scan stops after it so that
  // records which disagree on their sector count cannot keep it going.
  static constexpr int kMaxRecordsPerScan = 256;
  // Largest size code N whose sector size, 128 << N, is a positive int.
  static constexpr int kMaxSizeCode = sector_runs::kMaxSizeCode;
  // More than the longest track of any common format (26 sectors of 256
  // bytes, or 18 of 512, with their records): a scan starts with this much
  // of its track in the stream's window, so the lookups of one track never
  // move the window back and forth.
  static constexpr int kTrackSpan = 16 * 1024;
  static_assert(kSectorRecordSize == ImageStream::kRememberedReadSize,
                "the stream remembers sector records");

  D88Image();
  D88Image(const D88Image&) = delete;
  D88Image& operator=(const D88Image&) = delete;

  // Opens the image for reading and indexes its disks; false only when the
  // file cannot be opened (or is a directory). A null path closes the image.
  // A read error while indexing ends the index, and readFailed() tells it.
  bool open(const char* path);
  // The same for the standard input, copied as a pipe is whatever it is.
  bool openStandardInput();
  int diskCount() const { return count; }

  // Makes disk `index` current and loads its header; false for a bad index or
  // when no image is open, with no disk current afterwards.
  bool selectDisk(int index);
  const char* diskName() const { return name; }
  int mediaType() const { return media; }
  // The current disk's size field, as its header holds it, and its offset
  // in the image (-1 when no disk is current).
  std::int32_t diskSizeField() const { return diskSize; }
  std::int32_t currentDiskOffset() const { return diskOffset; }
  // Entry `track` of the current disk's track table; 0 for a bad index.
  std::int32_t trackOffset(int track) const {
    return track >= 0 && track < kTrackCount ? trackOffsets[track] : 0;
  }
  // The smallest entry of the current disk's track table above `offset`
  // (0 or more), where a track at `offset` ends at the latest; 0 when no
  // entry is larger.
  std::int32_t nextTrackOffset(std::int32_t offset) const;

  // The image's size, to tell what lies beyond the disks the index found.
  std::int64_t imageSize() const { return stream.size(); }
  // Whether a read of the image failed other than at its end, at any time
  // since it was opened.
  bool readFailed() const { return stream.hasError(); }
  // Whether the image file was changed, renamed or linked anew since it
  // was opened (a regular file read in place only).
  bool imageChanged() const { return stream.changedSinceOpen(); }
  // The image file, to tell it from any file of the same name or another.
  const FileIdentity& imageIdentity() const { return stream.identity(); }
  // Counts the disk headers chained on after the kMaxDisks found ones, as
  // open() chains them, up to `limit` and up to one whose size does not move
  // the chain on; `end` is where the last one counted ends. None when the
  // chain does not move on past the last disk found (a size field of 0 lists
  // that disk again and again).
  int countDisksPastIndex(int limit, std::int64_t& end);

  // Runs of sectors go from `first` to `last` on each track.
  void setSectorRange(int first, int last) {
    firstSector = first;
    lastSector = last;
  }

  // Copies at most maxBytes of the data of sector (c, h, r, n) of `track` and
  // returns the record's data size cut to maxBytes; 0 when it is not there.
  // A sector that the image ends inside counts as read all the same; when
  // `outcome` is given, it tells how many bytes were really there, and why
  // a sector came back short. A null `buffer` copies nothing: the lookup
  // and its outcome are all the same.
  int readSector(int track, int c, int h, int r, int n, unsigned char* buffer, int maxBytes,
                 SectorOutcome* outcome = nullptr);
  // Reads totalBytes from consecutive sectors, crossing to the next track
  // after lastSector; returns the bytes read before the first short sector.
  // When `run` is given, it tells each sector's outcome, those after the
  // short one included. A null `buffer` copies nothing, as for readSector.
  int readSectors(int track, int c, int h, int r, int n, unsigned char* buffer, int totalBytes,
                  SectorRun* run = nullptr);
  // Lists C, H, R, N of each record of `track` in stored order; returns the
  // number of bytes written, a multiple of 4.
  int readSectorIds(int track, unsigned char* buffer, int bufferBytes);
  // Copies up to `size` bytes of the image from `offset`, for readers that
  // walk the bytes themselves; returns how many were there. `keepAhead`
  // bytes from `offset` are held in the stream's window first, so that the
  // reads of one track that follow cost no call to the host. Bytes outside
  // the window come from the file and are not kept: a walk costs no memory.
  int readBytesAt(std::int64_t offset, unsigned char* bytes, int size, int keepAhead = 0);
  // Copies up to `size` bytes of the image file from `offset`, which may
  // lie past every offset the image can name, straight from the file: for
  // a reader of the file as a whole, such as its hash.
  int readImageBytes(std::int64_t offset, unsigned char* bytes, int size) {
    return stream.readFileBytes(offset, bytes, size);
  }
  // Starts the stream's window again at `offset`, for a reader that makes a
  // second pass, front to back, over bytes it has read before.
  void restartWindowAt(std::int64_t offset) { stream.restartWindow(offset); }
  // The image file itself, for the readers of the other containers a file
  // may hold: every image is opened through this reader's stream, since a
  // pipe can be read only once.
  ImageStream& imageStream() { return stream; }

 private:
  // What a lookup found for one sector ID: its record and where it starts,
  // or why there is none. The record's nine ints come first, so that the
  // fault and the flag fill the room before the 8-byte offset: a walk
  // clears one of these for each ID it looks up.
  struct Found {
    d88::SectorRecord record;
    SectorFault fault;
    bool wholeTrack;
    std::int64_t recordAt;
  };
  // The largest number of IDs one walk looks up: every R.
  static constexpr int kMaxLookups = 256;

  // Reads the 688 bytes of a disk header at `offset`; false when they are
  // not all there.
  // Finds the disks of the image just opened.
  void indexDisks();
  bool readHeaderAt(std::int64_t offset, unsigned char* header);
  SectorFault seekTrack(int track);
  // Looks up the IDs (c, h, r, n) of `track` for `ids` Rs from `firstR`
  // (at most kMaxLookups) in one walk of its records.
  void lookUp(int track, int c, int h, int firstR, int ids, int n, Found* found);
  // Copies (or, into a null buffer, passes over) at most maxBytes of a
  // found sector's data, as readSector() tells it.
  int readFound(const Found& found, unsigned char* buffer, int maxBytes, SectorOutcome& told);
  bool readRecord(d88::SectorRecord& record);
  void resetCurrentDisk();

  ImageStream stream;  // the image, open for reading; closed on destruction
  std::int32_t count;
  std::int64_t indexEnd = 0;
  std::int32_t firstSector;
  std::int32_t lastSector;
  std::int32_t diskOffsets[kMaxDisks];
  std::int32_t diskSize;
  std::int32_t diskOffset;
  std::int32_t trackOffsets[kTrackCount];
  // The same, smallest first, once a reader asks for it.
  mutable std::int32_t sortedTrackOffsets[kTrackCount];
  mutable bool trackOffsetsSorted = false;
  std::int32_t media;
  char name[kNameSize + 1];
};

#endif
