#ifndef QUILLONFILE_D88_D88_LAYOUT_H
#define QUILLONFILE_D88_D88_LAYOUT_H

// Where the fields of a D88 disk header and of a sector record lie, for the
// readers of the container and for the mender, which writes them again.
// Multi-byte fields are little-endian.
namespace d88 {

// DiskHeader: 688 bytes at the start of every disk.
constexpr int kHeaderNameOffset = 0;  // 16 bytes, padded with 0 bytes
constexpr int kHeaderMediaOffset = 27;
constexpr int kHeaderDiskSizeOffset = 28;    // 32-bit: the whole disk, header included
constexpr int kHeaderTrackTableOffset = 32;  // 164 entries of 32 bits
constexpr int kTrackTableEntrySize = 4;
constexpr int kTrackTableEntries = 164;
constexpr int kHeaderSize = kHeaderTrackTableOffset + kTrackTableEntries * kTrackTableEntrySize;

// SectorRecord: 16 bytes in front of every sector's data (sector_record.h
// decodes them).
constexpr int kRecordSize = 16;
constexpr int kRecordCOffset = 0;
constexpr int kRecordHOffset = 1;
constexpr int kRecordROffset = 2;
constexpr int kRecordNOffset = 3;
constexpr int kRecordSectorCountOffset = 4;  // 16-bit: sectors in this track
constexpr int kRecordDensityOffset = 6;      // 0x00 double density, 0x40 single
constexpr int kRecordDeletedMarkOffset = 7;  // 0x10: a deleted data address mark
constexpr int kRecordStatusOffset = 8;       // what the drive returned when dumped
constexpr int kRecordDataSizeOffset = 14;    // 16-bit: data bytes after the record

constexpr int kBaseSectorSize = 128;  // sector size is 128 << N

}  // namespace d88

#endif
