#include "image/imd_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/little_endian.h"

namespace imd {

namespace {

constexpr int kMaxSectors = 255;
constexpr int kScanChunk = 4096;

// Reads the file front to back through the stream's window.
class Cursor {
 public:
  Cursor(ImageStream& stream, std::int64_t size) : file(stream), end(size) {}
  std::int64_t position = 0;
  // Reads `size` bytes and moves past them; false, where the file ends
  // before them, moving to its end.
  bool take(unsigned char* bytes, int size) {
    if (end - position < size) {
      position = end;
      return false;
    }
    if (file.readBytesAt(position, bytes, size, size) != size) {
      position = end;
      return false;
    }
    position += size;
    return true;
  }
  bool skip(std::int64_t size) {
    if (end - position < size) {
      position = end;
      return false;
    }
    position += size;
    return true;
  }
  bool atEnd() const { return position >= end; }
  // Moves past the first `byte` from the position on; false when none.
  bool skipPast(unsigned char byte) {
    unsigned char chunk[kScanChunk];
    while (position < end) {
      const int wanted = static_cast<int>(std::min<std::int64_t>(end - position, kScanChunk));
      const int got = file.readBytesAt(position, chunk, wanted, wanted);
      if (got <= 0) break;
      const unsigned char* found = std::find(chunk, chunk + got, byte);
      if (found != chunk + got) {
        position += (found - chunk) + 1;
        return true;
      }
      position += got;
    }
    position = end;
    return false;
  }

 private:
  ImageStream& file;
  std::int64_t end;
};

bool isLineEnd(unsigned char byte) {
  return byte == '\r' || byte == '\n';
}

// Where the comment starts: after the header line's CR LF, CR or LF.
std::int64_t commentStart(ImageStream& file) {
  unsigned char line[container::kImdLineLimit + 1] = {};
  const int got = file.readBytesAt(0, line, sizeof line, sizeof line);
  const unsigned char* begin = line;
  const unsigned char* end = begin + std::min(got, container::kImdLineLimit);
  const unsigned char* lineEnd = std::find_if(begin, end, isLineEnd);
  std::int64_t start = lineEnd - begin + 1;
  if (lineEnd != end && *lineEnd == '\r' && start < got && line[start] == '\n') ++start;
  return start;
}

// The disk's name: the comment's first line, up to its first CR, LF, 0x00
// or 0x1A, its first 16 bytes as they are.
void readName(ImageStream& file, std::int64_t start, char* name) {
  unsigned char bytes[kNameSize] = {};
  const int got = file.readBytesAt(start, bytes, kNameSize, kNameSize);
  int length = 0;
  while (length < got && !isLineEnd(bytes[length]) && bytes[length] != 0 &&
         bytes[length] != kCommentEnd) {
    ++length;
  }
  std::memcpy(name, bytes, static_cast<std::size_t>(length));
  std::fill(name + length, name + kNameSize + 1, '\0');
}

// The size code a sector of `size` bytes is given when a table tells its
// size: its own where it is 128 << N, else the smallest whose sectors
// hold it, so that the sector reads short of that size.
int sizeCodeOf(int size) {
  int n = 0;
  while ((kBaseSectorSize << n) < size) ++n;
  return n;
}

// One track header and its maps, as the file gives them.
struct TrackHeader {
  std::int64_t at = 0;
  int mode = 0;
  int cylinder = 0;
  int headByte = 0;
  int sectors = 0;
  int sizeCode = 0;
  unsigned char numbers[kMaxSectors] = {};
  unsigned char cylinders[kMaxSectors] = {};
  unsigned char heads[kMaxSectors] = {};
  int sizes[kMaxSectors] = {};
  int head() const { return headByte & kHeadBits; }
  int index() const { return cylinder * 2 + head(); }
  bool inRange() const { return head() <= kHighestHead && index() <= kHighestTrack; }
};

class Reader {
 public:
  Reader(ImageStream& stream, std::int64_t size, SectorTable& sectorTable, ImdDisk& imdDisk)
      : file(stream), cursor(stream, size), table(sectorTable), disk(imdDisk) {}
  void read();

 private:
  enum class Step { kNext, kStop };
  void note(ContainerFindingKind kind, const TrackHeader* header, std::int64_t at);
  Step readTrackHeader(TrackHeader& header);
  Step readTrack(TrackHeader& header, bool keep);
  TableSector sectorOf(const TrackHeader& header, int i) const;

  ImageStream& file;
  Cursor cursor;
  SectorTable& table;
  ImdDisk& disk;
  bool anyHighRate = false;
  int highestCylinder = -1;
};

void Reader::note(ContainerFindingKind kind, const TrackHeader* header, std::int64_t at) {
  ContainerFinding finding;
  finding.kind = kind;
  finding.at = at;
  if (header != nullptr) {
    finding.cylinder = header->cylinder;
    finding.head = header->headByte & kHeadBits;
  }
  disk.findings.push_back(finding);
}

// The five bytes and the maps; kStop when the file ends in them or they
// hold what no IMD does, each noted.
Reader::Step Reader::readTrackHeader(TrackHeader& header) {
  header.at = cursor.position;
  unsigned char bytes[kTrackHeaderSize];
  if (!cursor.take(bytes, kTrackHeaderSize)) {
    note(ContainerFindingKind::kCutFile, nullptr, header.at);
    return Step::kStop;
  }
  header.mode = bytes[kModeOffset];
  header.cylinder = bytes[kCylinderOffset];
  header.headByte = bytes[kHeadOffset];
  header.sectors = bytes[kSectorCountOffset];
  header.sizeCode = bytes[kSizeCodeOffset];
  if (header.mode > kHighestMode) {
    note(ContainerFindingKind::kUnknownValue, &header, header.at + kModeOffset);
    return Step::kStop;
  }
  if (header.sizeCode > kHighestSizeCode && header.sizeCode != kSizeTableFollows) {
    note(ContainerFindingKind::kUnknownValue, &header, header.at + kSizeCodeOffset);
    return Step::kStop;
  }
  const int count = header.sectors;
  bool whole = cursor.take(header.numbers, count);
  if (whole && (header.headByte & kCylinderMapFollows) != 0) {
    whole = cursor.take(header.cylinders, count);
  } else {
    std::fill(header.cylinders, header.cylinders + count,
              static_cast<unsigned char>(header.cylinder));
  }
  if (whole && (header.headByte & kHeadMapFollows) != 0) {
    whole = cursor.take(header.heads, count);
  } else {
    std::fill(header.heads, header.heads + count, static_cast<unsigned char>(header.head()));
  }
  if (header.sizeCode != kSizeTableFollows) {
    std::fill(header.sizes, header.sizes + count, kBaseSectorSize << header.sizeCode);
  } else if (whole) {
    unsigned char sizes[kMaxSectors * kSizeTableEntrySize];
    whole = cursor.take(sizes, count * kSizeTableEntrySize);
    for (int i = 0; whole && i < count; ++i) {
      header.sizes[i] = static_cast<int>(readLe16(sizes + i * kSizeTableEntrySize));
    }
  }
  if (!whole) header.sectors = 0;
  return whole ? Step::kNext : Step::kStop;
}

TableSector Reader::sectorOf(const TrackHeader& header, int i) const {
  TableSector sector;
  sector.size = header.sizes[i];
  sector.c = header.cylinders[i];
  sector.h = header.heads[i];
  sector.r = header.numbers[i];
  sector.n = static_cast<unsigned char>(
      header.sizeCode == kSizeTableFollows ? sizeCodeOf(sector.size) : header.sizeCode);
  sector.density = header.mode <= kHighestFmMode ? kSingleDensity : 0;
  return sector;
}

// The track's data records, into the table when `keep`; kStop when the
// file ends in them or a type is unknown, each noted.
Reader::Step Reader::readTrack(TrackHeader& header, bool keep) {
  for (int i = 0; i < header.sectors; ++i) {
    TableSector sector = sectorOf(header, i);
    sector.at = cursor.position;
    unsigned char type = 0;
    if (!cursor.take(&type, 1)) {
      for (int rest = i; keep && rest < header.sectors; ++rest) {
        TableSector cut = sectorOf(header, rest);
        cut.at = cursor.position;
        cut.data = SectorData::kCut;
        table.addSector(cut);
      }
      return Step::kStop;
    }
    if (type > kHighestRecordType) {
      note(ContainerFindingKind::kUnknownValue, &header, sector.at);
      return Step::kStop;
    }
    sector.dataAt = cursor.position;
    bool whole = true;
    if (type == kUnavailable) {
      sector.data = SectorData::kUnavailable;
    } else {
      const RecordType& kind = kRecordTypes[type - 1];
      sector.deletedMark = kind.deleted ? kDeletedMark : 0;
      sector.status = kind.error ? kDataErrorStatus : 0;
      if (kind.compressed) {
        sector.data = SectorData::kRepeated;
        whole = cursor.take(&sector.fill, 1);
      } else {
        whole = cursor.skip(sector.size);
      }
      if (!whole) sector.data = SectorData::kCut;
    }
    if (keep) table.addSector(sector);
    if (!whole) {
      for (int rest = i + 1; keep && rest < header.sectors; ++rest) {
        TableSector cut = sectorOf(header, rest);
        cut.at = cursor.position;
        cut.data = SectorData::kCut;
        table.addSector(cut);
      }
      return Step::kStop;
    }
  }
  return Step::kNext;
}

void Reader::read() {
  const std::int64_t start = commentStart(file);
  cursor.position = start;
  if (!cursor.skipPast(kCommentEnd)) {
    note(ContainerFindingKind::kCutComment, nullptr, start);
    return;
  }
  disk.readable = true;
  readName(file, start, disk.name);
  TrackHeader header;
  while (!cursor.atEnd()) {
    // A cut in the five bytes, or a value no IMD holds, is noted and ends
    // the reading; a cut in the maps leaves the track with no sectors.
    const std::size_t before = disk.findings.size();
    const Step headerStep = readTrackHeader(header);
    if (disk.findings.size() > before) break;
    const bool keep = header.inRange() && !table.holdsTrack(header.index());
    if (!header.inRange()) {
      note(ContainerFindingKind::kTrackOutOfRange, &header, header.at);
    } else if (!keep) {
      note(ContainerFindingKind::kTrackTwice, &header, header.at);
    }
    if (keep) {
      table.startTrack(header.index(), header.at);
      anyHighRate = anyHighRate || header.mode == kFm500Kbps || header.mode == kMfm500Kbps;
      highestCylinder = std::max(highestCylinder, header.cylinder);
    }
    const std::size_t findingsBefore = disk.findings.size();
    const Step step = headerStep == Step::kStop ? Step::kStop : readTrack(header, keep);
    const bool unknown = disk.findings.size() > findingsBefore;
    const bool cut = step == Step::kStop && !unknown;
    if (keep) table.endTrack(cursor.position, cut);
    if (cut) note(ContainerFindingKind::kCutFile, &header, header.at);
    if (step == Step::kStop) break;
  }
  if (anyHighRate) {
    disk.media = kMedia2HD;
  } else if (highestCylinder > kHighest2DCylinder) {
    disk.media = kMedia2DD;
  }
}

}  // namespace

void readImd(ImageStream& file, std::int64_t fileSize, SectorTable& table, ImdDisk& disk) {
  table.clear();
  disk = ImdDisk{};
  Reader reader(file, fileSize, table, disk);
  reader.read();
}

}  // namespace imd
