#ifndef QUILLONFILE_IMAGE_SECTOR_TABLE_H
#define QUILLONFILE_IMAGE_SECTOR_TABLE_H

// A disk as a container that lists it sector by sector keeps it (an IMD
// image, a raw sector image): for each track index 0 to 163 the sectors
// it holds, in the file's order, each with its ID, what the dump recorded
// of it and where its data lies in the file. Never the data itself: memory
// goes by the sectors a file describes, not by their bytes, whatever size
// they claim. Its counts are true, every sector it holds lies whole in the
// file, and its disk is the whole file.

#include <cstdint>
#include <vector>

#include "d88/image_stream.h"
#include "image/sector_outcome.h"
#include "image/track_walk.h"

// Where a sector's data is.
enum class SectorData : unsigned char {
  kStored,       // its bytes lie in the file
  kRepeated,     // one byte in the file, repeated for the whole sector
  kUnavailable,  // the dump could not read it: it holds no data
  kCut,          // the file ends before its data does
};

struct TableSector {
  std::int64_t at = 0;      // where the container's bytes for it start in the file
  std::int64_t dataAt = 0;  // where its data, or its one repeated byte, lies
  int size = 0;             // its data bytes once read
  unsigned char c = 0;
  unsigned char h = 0;
  unsigned char r = 0;
  unsigned char n = 0;
  unsigned char density = 0;      // as a D88 record's byte 6: 0x40 single density
  unsigned char deletedMark = 0;  // as byte 7: 0x10, written with a deleted data mark
  unsigned char status = 0;       // as byte 8: what the drive returned
  unsigned char fill = 0;         // kRepeated: the byte
  SectorData data = SectorData::kStored;
  bool holdsData() const { return data == SectorData::kStored || data == SectorData::kRepeated; }
};

class SectorTable {
 public:
  static constexpr int kTrackCount = 164;
  // A lookup of a run finds at most this many IDs of one track at once.
  static constexpr int kMaxLookups = 256;

  // What a lookup found for one sector ID.
  struct Found {
    const TableSector* sector;
    SectorFault fault;
    bool wholeTrack;
  };

  void clear();
  // Filling it, track by track: the track's sectors follow its start.
  void startTrack(int track, std::int64_t start);
  void addSector(const TableSector& sector);
  // The track ends at `end`; `cut` when the file ends inside it.
  void endTrack(std::int64_t end, bool cut);
  bool holdsTrack(int track) const;
  // The sectors of every track, in the order they were added.
  const std::vector<TableSector>& allSectors() const { return sectors; }

  // As a D88 lookup, over sectors whose counts are true: for each of the
  // `ids` Rs from firstR, the first sector of that ID holding data, or why
  // there is none.
  void lookUp(int track, int c, int h, int firstR, int ids, int n, Found* found) const;
  // Copies (or, into a null buffer, passes over) at most maxBytes of a
  // found sector's data through `file`; the length it counts as read.
  int readFound(ImageStream& file, const Found& found, unsigned char* buffer, int maxBytes,
                SectorOutcome& told) const;
  // The track's span and its sectors that hold data, as records.
  void walk(int track, TrackRecords& out) const;

 private:
  struct Track {
    bool present = false;
    bool cut = false;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::size_t first = 0;  // its sectors in `sectors`
    std::size_t count = 0;
    int records = 0;  // of them, those that hold data
  };
  Track tracks[kTrackCount];
  std::vector<TableSector> sectors;
  int building = -1;
};

#endif
