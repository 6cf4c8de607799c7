/*
 * Checks that the little-endian readers put the first byte lowest, using bytes of 0x80 and above
 * to expose a sign-extended char, and that the signed reader covers both ends of its range.
 */
#include "common/little_endian.h"

#include <gtest/gtest.h>

namespace {

TEST(LittleEndian, AssemblesLowByteFirstWithoutSignExtension) {
  const unsigned char bytes[] = {0x34, 0x12, 0xFF, 0x80};
  EXPECT_EQ(readLe16(bytes), 0x1234u);
  EXPECT_EQ(readLe16(bytes + 2), 0x80FFu);
  EXPECT_EQ(readLe32(bytes), 0x80FF1234u);
}

TEST(LittleEndian, SignedFieldsAreTwosComplement) {
  const unsigned char minusOne[] = {0xFF, 0xFF, 0xFF, 0xFF};
  const unsigned char lowest[] = {0x00, 0x00, 0x00, 0x80};
  const unsigned char highest[] = {0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(readLeInt32(minusOne), -1);
  EXPECT_EQ(readLeInt32(lowest), INT32_MIN);
  EXPECT_EQ(readLeInt32(highest), INT32_MAX);
}

}  // namespace
