#ifndef QUILLONFILE_D88_SECTOR_RECORD_H
#define QUILLONFILE_D88_SECTOR_RECORD_H

#include "common/little_endian.h"
#include "d88/d88_layout.h"

namespace d88 {

// The 16 bytes in front of a sector's data, as the dump wrote them: the
// sector's ID (C, H, R, N), how many sectors the track holds, what the drive
// read and how many data bytes follow. Every field is what the record
// holds, 0 to 255 for a byte and 0 to 65535 for a 16-bit field, whether or
// not a real disk could hold it. The fields have no initializers: a sector
// lookup keeps room for 256 records, which would otherwise be cleared on
// every lookup. decodeSectorRecord sets them all; SectorRecord{} is zeros.
struct SectorRecord {
  int c;
  int h;
  int r;
  int n;
  int sectorCount;  // sectors in this track, as this record tells it
  int density;      // 0x00 double density, 0x40 single
  int deletedMark;  // 0x10: written with a deleted data address mark
  int status;       // what the drive returned when the disk was dumped
  int dataSize;     // data bytes after the record
};

// Decodes the kRecordSize bytes of a record at `bytes`. Inline: every
// sector lookup decodes each record it passes over.
inline SectorRecord decodeSectorRecord(const unsigned char* bytes) {
  SectorRecord record{};
  record.c = bytes[kRecordCOffset];
  record.h = bytes[kRecordHOffset];
  record.r = bytes[kRecordROffset];
  record.n = bytes[kRecordNOffset];
  record.sectorCount = static_cast<int>(readLe16(bytes + kRecordSectorCountOffset));
  record.density = bytes[kRecordDensityOffset];
  record.deletedMark = bytes[kRecordDeletedMarkOffset];
  record.status = bytes[kRecordStatusOffset];
  record.dataSize = static_cast<int>(readLe16(bytes + kRecordDataSizeOffset));
  return record;
}

// Writes `record` as the kRecordSize bytes at `bytes`, the bytes a record
// holds beyond its fields left as they are: the inverse of the decoder, for
// a writer of D88 images.
inline void encodeSectorRecord(const SectorRecord& record, unsigned char* bytes) {
  bytes[kRecordCOffset] = static_cast<unsigned char>(record.c);
  bytes[kRecordHOffset] = static_cast<unsigned char>(record.h);
  bytes[kRecordROffset] = static_cast<unsigned char>(record.r);
  bytes[kRecordNOffset] = static_cast<unsigned char>(record.n);
  writeLe16(bytes + kRecordSectorCountOffset, static_cast<std::uint32_t>(record.sectorCount));
  bytes[kRecordDensityOffset] = static_cast<unsigned char>(record.density);
  bytes[kRecordDeletedMarkOffset] = static_cast<unsigned char>(record.deletedMark);
  bytes[kRecordStatusOffset] = static_cast<unsigned char>(record.status);
  writeLe16(bytes + kRecordDataSizeOffset, static_cast<std::uint32_t>(record.dataSize));
}

}  // namespace d88

#endif
