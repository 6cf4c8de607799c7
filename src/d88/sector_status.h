#ifndef QUILLONFILE_D88_SECTOR_STATUS_H
#define QUILLONFILE_D88_SECTOR_STATUS_H

// Byte 8 of a sector record: the status the drive gave when the disk was
// dumped. 0x00 is a clean read and 0x10 a read that met a deleted data
// mark; any other byte is an error, of the kind its high nibble tells (the
// codes a disk BIOS returns). A reader of the disk's files reads none of
// it; the reports tell it.

#include "common/word_table.h"

namespace d88 {

constexpr int kStatusClean = 0x00;
constexpr int kStatusDeletedData = 0x10;
// The high nibble of an error: its kind.
constexpr int kStatusKindShift = 4;
constexpr int kStatusIdCrc = 0xA;
constexpr int kStatusDataCrc = 0xB;
constexpr int kStatusNoData = 0xC;
constexpr int kStatusNoAddressMark = 0xE;
constexpr int kStatusNoDataMark = 0xF;

enum class SectorStatus {
  kClean,
  kDeletedData,
  kIdCrc,
  kDataCrc,
  kNoData,
  kNoAddressMark,
  kNoDataMark,
  kOtherError,  // an error of another kind
  kCount
};

constexpr SectorStatus sectorStatusOf(int status) {
  if (status == kStatusClean) return SectorStatus::kClean;
  if (status == kStatusDeletedData) return SectorStatus::kDeletedData;
  switch (status >> kStatusKindShift) {
    case kStatusIdCrc:
      return SectorStatus::kIdCrc;
    case kStatusDataCrc:
      return SectorStatus::kDataCrc;
    case kStatusNoData:
      return SectorStatus::kNoData;
    case kStatusNoAddressMark:
      return SectorStatus::kNoAddressMark;
    case kStatusNoDataMark:
      return SectorStatus::kNoDataMark;
    default:
      return SectorStatus::kOtherError;
  }
}

// Whether the drive could not read the sector cleanly.
constexpr bool isRecordedError(int status) {
  const SectorStatus meaning = sectorStatusOf(status);
  return meaning != SectorStatus::kClean && meaning != SectorStatus::kDeletedData;
}

// What a status means: the JSON's word and the sentence a person reads.
inline constexpr WordTable<SectorStatus> kSectorStatusWords = {{
    {SectorStatus::kClean, "none", "a clean read"},
    {SectorStatus::kDeletedData, "deleted-mark", "a deleted data mark"},
    {SectorStatus::kIdCrc, "id-crc", "a CRC error in the ID field"},
    {SectorStatus::kDataCrc, "data-crc", "a CRC error in the data field"},
    {SectorStatus::kNoData, "no-data", "no data"},
    {SectorStatus::kNoAddressMark, "no-address-mark", "no address mark"},
    {SectorStatus::kNoDataMark, "no-data-mark", "no data mark"},
    {SectorStatus::kOtherError, "other", "an error"},
}};
static_assert(rowsInOrder(kSectorStatusWords), "kSectorStatusWords: a row for each SectorStatus");

inline const WordRow<SectorStatus>& sectorStatusWord(int status) {
  return wordOf(kSectorStatusWords, sectorStatusOf(status));
}

}  // namespace d88

#endif
