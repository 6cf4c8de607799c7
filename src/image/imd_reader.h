#ifndef QUILLONFILE_IMAGE_IMD_READER_H
#define QUILLONFILE_IMAGE_IMD_READER_H

// An ImageDisk (IMD) image, as ImageDisk 1.18 lays it out: a header line
// ("IMD 1.18: date time"), a comment up to a byte 0x1A, then the tracks
// one after another, each a header of five bytes (mode, cylinder, head,
// sector count, size code), the sector numbering map (one R a sector),
// the optional cylinder and head maps (one C, one H a sector) and, for a
// size code of 0xFF, a table of the sectors' sizes (16 bits a sector,
// little-endian), then one data record a sector: a type byte and what the
// type says follows. The track index is cylinder x 2 + head.

#include <cstdint>
#include <vector>

#include "d88/image_stream.h"
#include "image/container.h"
#include "image/sector_table.h"

namespace imd {

constexpr unsigned char kCommentEnd = 0x1A;

// Track header.
constexpr int kTrackHeaderSize = 5;
constexpr int kModeOffset = 0;
constexpr int kCylinderOffset = 1;
constexpr int kHeadOffset = 2;
constexpr int kSectorCountOffset = 3;
constexpr int kSizeCodeOffset = 4;
constexpr unsigned char kCylinderMapFollows = 0x80;  // in the head byte
constexpr unsigned char kHeadMapFollows = 0x40;
constexpr unsigned char kHeadBits = 0x3F;
constexpr int kHighestHead = 1;
constexpr int kHighestTrack = 163;

// Modes: the data rate and the recording. 0 to 2 are FM (single
// density), 3 to 5 MFM; 0 and 3 are 500 kbps, a high-density drive's.
constexpr int kHighestMode = 5;
constexpr int kHighestFmMode = 2;
constexpr int kFm500Kbps = 0;
constexpr int kMfm500Kbps = 3;

// Size codes: 128 << code bytes, or a table of sizes.
constexpr int kHighestSizeCode = 6;
constexpr unsigned char kSizeTableFollows = 0xFF;
constexpr int kSizeTableEntrySize = 2;
constexpr int kBaseSectorSize = 128;

// A data record's type: 0 no data, then pairs of plain and compressed
// (one byte that fills the sector) records: normal, deleted data mark,
// data error, deleted with a data error.
constexpr int kUnavailable = 0;
constexpr int kHighestRecordType = 8;
struct RecordType {
  bool compressed;
  bool deleted;
  bool error;
};
// Types 1 to 8.
constexpr RecordType kRecordTypes[kHighestRecordType] = {
    {false, false, false}, {true, false, false}, {false, true, false}, {true, true, false},
    {false, false, true},  {true, false, true},  {false, true, true},  {true, true, true},
};

// What the dump recorded, as a D88 record's bytes 6 to 8 say it.
constexpr unsigned char kSingleDensity = 0x40;
constexpr unsigned char kDeletedMark = 0x10;
constexpr unsigned char kDataErrorStatus = 0xB0;

// Media bytes, as a D88 disk header's byte 27.
constexpr int kMedia2D = 0x00;
constexpr int kMedia2DD = 0x10;
constexpr int kMedia2HD = 0x20;
// A disk whose highest cylinder lies above this one has 80 cylinders.
constexpr int kHighest2DCylinder = 45;

constexpr int kNameSize = 16;

// What the image holds beyond its sectors.
struct ImdDisk {
  // False when the comment has no end: no disk can be read.
  bool readable = false;
  char name[kNameSize + 1] = {};
  int media = kMedia2D;
  std::vector<ContainerFinding> findings;
};

// Reads the IMD image of `fileSize` bytes that `file` holds into `table`.
// A file cut anywhere, values out of range, tracks given twice: each
// costs a finding, never more than one pass over the file.
void readImd(ImageStream& file, std::int64_t fileSize, SectorTable& table, ImdDisk& disk);

}  // namespace imd

#endif
