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

// Of a character the code page makes, or U+FFFD: the columns it takes on a
// terminal outside a CJK locale. Two for East Asian Wide and Fullwidth
// characters (kanji, kana, full-width letters), one for all others (Greek,
// Cyrillic, circled numbers, box drawing and half-width kana included).
int displayColumns(std::uint32_t code);

// Of a character the code page makes: its upper case, as Windows takes it
// when it compares file names without regard to case (Unicode's simple
// upper case: Greek, Cyrillic, Roman numerals and full-width letters as
// well as ASCII); the character itself when it has none.
std::uint32_t upperCase(std::uint32_t code);

}  // namespace cp932

#endif
