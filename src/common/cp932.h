#ifndef QUILLONFILE_COMMON_CP932_H
#define QUILLONFILE_COMMON_CP932_H

#include <cstddef>
#include <cstdint>

// Code page 932, the Windows form of Shift_JIS that the disks' names are
// written in (with the NEC and IBM extensions and the user-defined rows), as
// glibc's iconv decodes it. Built in, so that every host, and a C library
// without CP932, reads a name the same way.
namespace cp932 {

constexpr std::uint32_t kNoCharacter = 0xFFFFFFFFu;

// Shift_JIS lead bytes: each takes the byte after it as its second byte.
inline bool isLeadByte(unsigned char value) {
  return (value >= 0x81 && value <= 0x9F) || (value >= 0xE0 && value <= 0xFC);
}

// The code point of the character that starts at `bytes`, of which `size`
// (at least 1) are left, and in `length` the bytes it takes. kNoCharacter,
// with a length of 1, where no character starts: 0x80, 0xA0, 0xFD to 0xFF, a
// lead byte at the end, or a pair that the code page leaves empty.
std::uint32_t decodeCharacter(const unsigned char* bytes, std::size_t size, std::size_t& length);

}  // namespace cp932

#endif
