#include "d88/sector_record.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using RecordBytes = std::array<unsigned char, d88::kRecordSize>;

// The record's fields in the order of the record: C, H, R, N, sector count,
// density, deleted mark, status, data size.
struct Case {
  const char* name;
  RecordBytes bytes;
  d88::SectorRecord want;
};

void expectFields(const d88::SectorRecord& got, const d88::SectorRecord& want) {
  EXPECT_EQ(got.c, want.c);
  EXPECT_EQ(got.h, want.h);
  EXPECT_EQ(got.r, want.r);
  EXPECT_EQ(got.n, want.n);
  EXPECT_EQ(got.sectorCount, want.sectorCount);
  EXPECT_EQ(got.density, want.density);
  EXPECT_EQ(got.deletedMark, want.deletedMark);
  EXPECT_EQ(got.status, want.status);
  EXPECT_EQ(got.dataSize, want.dataSize);
}

TEST(SectorRecord, DecodesEveryFieldFromItsOwnBytes) {
  const Case cases[] = {
      {"all zeros", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Every byte differs, so a field read from a neighbour's offset, or a
      // 16-bit field read high byte first, shows.
      {"each byte its own value",
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF1,
        0x0E},
       {0x11, 0x22, 0x33, 0x44, 0x6655, 0x77, 0x88, 0x99, 0x0EF1}},
      {"a sector as a dump writes it",
       {0x02, 0x01, 0x05, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x04},
       {2, 1, 5, 3, 5, 0, 0, 0, 1024}},
      {"single density, deleted mark, CRC error",
       {0x00, 0x00, 0x01, 0x00, 0x1A, 0x00, 0x40, 0x10, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
        0x00},
       {0, 0, 1, 0, 26, 0x40, 0x10, 0xB0, 128}},
      // Bytes of 0x80 and more are 128 to 255, never negative, on every host.
      {"every byte 0xFF",
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF},
       {255, 255, 255, 255, 0xFFFF, 255, 255, 255, 0xFFFF}},
      {"every byte 0x80",
       {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
        0x80},
       {128, 128, 128, 128, 0x8080, 128, 128, 128, 0x8080}},
      {"16-bit fields: high byte alone",
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x80},
       {0, 0, 0, 0, 0x0100, 0, 0, 0, 0x8000}},
      // Bytes 9 to 13 are reserved: nothing is read from them.
      {"reserved bytes set",
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
        0x00},
       {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    expectFields(d88::decodeSectorRecord(row.bytes.data()), row.want);
  }
}

}  // namespace
