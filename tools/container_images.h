#ifndef QUILLONFILE_TOOLS_CONTAINER_IMAGES_H
#define QUILLONFILE_TOOLS_CONTAINER_IMAGES_H

// The image builder's other containers: ImageDisk (IMD) images and raw
// sector images, written from the builder's own table of their formats,
// field by field, so that every value can be one no dump would hold.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image_builder.h"

namespace imagebuilder {

// IMD as ImageDisk 1.18 writes it: a header line, a comment ended by 0x1A,
// then each track as five bytes (mode, cylinder, head with its map flags,
// sector count, size code), the sector numbering map, the optional
// cylinder and head maps, a table of 16-bit sizes for size code 0xFF, and
// one data record per sector.
namespace imdformat {

constexpr std::uint8_t kCommentEnd = 0x1A;
constexpr std::uint8_t kCylinderMapFlag = 0x80;
constexpr std::uint8_t kHeadMapFlag = 0x40;
constexpr std::uint8_t kSizeTableCode = 0xFF;

// Data rate and recording; 0 to 2 are FM.
enum class Mode : std::uint8_t {
  kFm500 = 0,
  kFm300 = 1,
  kFm250 = 2,
  kMfm500 = 3,
  kMfm300 = 4,
  kMfm250 = 5,
};

// A data record's type byte: what follows it, and what it records.
struct RecordType {
  std::uint8_t code;
  bool compressed;  // one byte that fills the sector, not the sector's bytes
  bool deleted;     // a deleted data address mark
  bool error;       // the drive reported a data error
};
constexpr std::uint8_t kUnavailable = 0;  // no data follows
constexpr RecordType kRecordTypes[] = {
    {1, false, false, false}, {2, true, false, false}, {3, false, true, false},
    {4, true, true, false},   {5, false, false, true}, {6, true, false, true},
    {7, false, true, true},   {8, true, true, true},
};
std::uint8_t recordCode(bool compressed, bool deleted, bool error);

}  // namespace imdformat

struct ImdSector {
  std::uint8_t c = 0;
  std::uint8_t h = 0;
  std::uint8_t r = 1;
  Bytes data;  // written as one byte when `compressed`: its first
  bool unavailable = false;
  bool deleted = false;
  bool error = false;
  bool compressed = false;
  std::optional<std::uint8_t> type;  // overrides the type byte
};

struct ImdTrack {
  imdformat::Mode mode = imdformat::Mode::kMfm250;
  std::uint8_t cylinder = 0;
  std::uint8_t head = 0;  // bits 0 to 5; the map flags are added as needed
  std::uint8_t sizeCode = 3;
  // Written when set, or when a sector's C or H differs from the track's.
  bool cylinderMap = false;
  bool headMap = false;
  std::vector<std::uint16_t> sizes;  // size code 0xFF: one a sector
  std::vector<ImdSector> sectors;
  std::optional<std::uint8_t> sectorCount;  // overrides the count byte
  std::optional<std::uint8_t> modeByte;     // overrides the mode byte
};

struct ImdImage {
  std::string header = "IMD 1.18: 14/03/2012  9:05:07";
  std::string lineEnd = "\r\n";
  std::string comment;
  bool commentEnd = true;  // false: no 0x1A after the comment
  std::vector<ImdTrack> tracks;
};

Bytes buildImd(const ImdImage& image);

// `disk` as ImageDisk would have dumped it, its name the comment's first
// line: each track that holds records, in track order, cylinder t / 2 and
// head t % 2, FM where its first record says single density, each sector
// with its recorded deleted mark and data error (status 0xB0 or any other
// than 0x00 and 0x10), compressed where `compress` and its bytes are all
// one. Every record of a track must have the track's N and 128 << N bytes.
ImdImage imdOf(const Disk& disk, bool compress);

// The 409,600 bytes of a raw image of `disk`: sector R of track t, 1 to 5
// of tracks 0 to 79, at (5 t + R - 1) x 1024, the first record of that ID
// (C t / 2, H t % 2, N 3), zeros where it has none.
Bytes buildRaw(const Disk& disk);

}  // namespace imagebuilder

#endif
