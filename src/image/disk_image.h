#ifndef QUILLONFILE_IMAGE_DISK_IMAGE_H
#define QUILLONFILE_IMAGE_DISK_IMAGE_H

// The one image the layers above read: the disks a dump holds, each with
// its name, media and tracks, and its sectors by track index and sector ID
// (C, H, R, N), each found sector with what the dump recorded of it. It
// tells from the file's bytes which container holds them (container.h)
// and reads them through that container's reader: D88Image for D88 (and
// D77, the same format), the sector table of an IMD or raw image for
// those. Above it nothing knows which one it is, except to name it. An IMD
// or raw image is one disk that spans the whole file, whose tracks are all
// there and whose sector counts are true. It reports failure by return
// values only and never writes to the image.

#include <cstdint>
#include <vector>

#include "common/host_file.h"
#include "d88/d88_image.h"
#include "image/container.h"
#include "image/imd_reader.h"
#include "image/sector_outcome.h"
#include "image/sector_table.h"
#include "image/track_walk.h"

class DiskImage {
 public:
  static constexpr int kMaxDisks = D88Image::kMaxDisks;
  static constexpr int kTrackCount = D88Image::kTrackCount;
  static constexpr int kNameSize = D88Image::kNameSize;
  // The run reads no further into a track than this many records.
  static constexpr int kMaxRecordsPerScan = D88Image::kMaxRecordsPerScan;
  // The most bytes the copy of a pipe or of the standard input holds: those
  // the offsets address.
  static constexpr std::int64_t kCopyLimit = ImageStream::kAddressableBytes;

  DiskImage() = default;
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  // Opens the image for reading, tells its container and finds its disks;
  // false only when the file cannot be opened (or is a directory). A null
  // path closes it. A read error while indexing ends the index, and
  // readFailed() tells it.
  bool open(const char* path);
  // The same for the standard input, copied as a pipe is whatever it is.
  bool openStandardInput();
  Container container() const { return kind; }
  // What was found wrong with the file beyond its sectors, in file order:
  // the container reader's findings, then a copy cut at the offsets' limit.
  const std::vector<ContainerFinding>& containerFindings() const { return findings; }
  // The file is cut before anything it could hold: nothing in it can be
  // read, as with a file that does not open.
  bool holdsNothing() const { return kind == Container::kImd && !imdDisk.readable; }

  int diskCount() const { return isD88() ? d88.diskCount() : tableDisks; }
  // Makes disk `index` current; false for a bad index or when no image is
  // open, with no disk current afterwards.
  bool selectDisk(int index);
  const char* diskName() const { return isD88() ? d88.diskName() : tableName(); }
  int mediaType() const;
  // Where the current disk's bytes lie in the image: from its offset (-1
  // when no disk is current), as many as its size field tells.
  std::int32_t diskSizeField() const;
  std::int32_t currentDiskOffset() const;
  // Counts the disks stored on after the kMaxDisks found ones, up to
  // `limit`; `end` is where the last one counted ends, or where the last
  // disk found ends when there are none.
  int countDisksPastIndex(int limit, std::int64_t& end);

  std::int64_t imageSize() const { return d88.imageSize(); }
  bool readFailed() const { return d88.readFailed(); }
  bool imageChanged() const { return d88.imageChanged(); }
  const FileIdentity& imageIdentity() const { return d88.imageIdentity(); }

  // Runs of sectors go from `first` to `last` on each track.
  void setSectorRange(int first, int last);
  // Copies at most maxBytes of the data of sector (c, h, r, n) of `track`
  // and returns its data size cut to maxBytes; 0 when it is not there.
  // `outcome`, when given, tells how many bytes were really there, why a
  // sector came back short, and what the dump recorded of it. A null
  // `buffer` copies nothing.
  int readSector(int track, int c, int h, int r, int n, unsigned char* buffer, int maxBytes,
                 SectorOutcome* outcome = nullptr);
  // Reads totalBytes from consecutive sectors, crossing to the next track
  // after the range's last sector; returns the bytes read before the first
  // short sector. `run`, when given, tells each sector's outcome, those
  // after the short one included.
  int readSectors(int track, int c, int h, int r, int n, unsigned char* buffer, int totalBytes,
                  SectorRun* run = nullptr);

  // The span and every record of track `track` (0 to 163) of the current
  // disk, into `out`, whose room for records is kept.
  void readTrackRecords(int track, TrackRecords& out);
  TrackRecords readTrackRecords(int track) {
    TrackRecords out;
    readTrackRecords(track, out);
    return out;
  }
  // Which tracks of the current disk start where an earlier track starts,
  // so that they hold the same records; `shares` has kTrackCount entries.
  void findSharedTracks(bool* shares) const;

  // The current disk's first `size` bytes of a D88 disk header (the name,
  // the reserved bytes, write protection, the media byte; at most 28), for
  // a writer of D88 images; how many it gives.
  int readHeaderFields(unsigned char* bytes, int size);
  // Copies `size` bytes of a walked record's data from byte `from` on; how
  // many were there. `keepAhead` is as for readBytesAt.
  int readRecordData(const TrackRecord& record, std::int64_t from, unsigned char* bytes, int size,
                     int keepAhead = 0);
  // Copies up to `size` bytes of the image from `offset`; how many were
  // there. `keepAhead` bytes from `offset` are held in the stream's window
  // first, so that the reads of one track that follow cost no call to the
  // host.
  int readBytesAt(std::int64_t offset, unsigned char* bytes, int size, int keepAhead = 0) {
    return d88.readBytesAt(offset, bytes, size, keepAhead);
  }
  // Copies up to `size` bytes of the image file from `offset`, which may
  // lie past every offset the image can name, straight from the file: for
  // a reader of the file as a whole, such as its hash; the same in every
  // container.
  int readImageBytes(std::int64_t offset, unsigned char* bytes, int size) {
    return d88.readImageBytes(offset, bytes, size);
  }
  // Starts the stream's window again at `offset`, for a reader that makes
  // a second pass, front to back, over bytes it has read before.
  void restartWindowAt(std::int64_t offset) { d88.restartWindowAt(offset); }

 private:
  bool isD88() const { return kind == Container::kD88; }
  // Tells the container of the file just opened and reads its index.
  void readContainer();
  const char* tableName() const;
  std::int32_t tableDiskSize() const;

  Container kind = Container::kD88;
  // Every file is opened through the D88 reader, whose stream the other
  // readers read too.
  D88Image d88;
  // An IMD or raw image's one disk.
  SectorTable table;
  imd::ImdDisk imdDisk;
  int tableDisks = 0;
  bool tableDiskCurrent = false;
  int firstSector = 1;
  int lastSector = 16;
  std::vector<ContainerFinding> findings;
};

#endif
