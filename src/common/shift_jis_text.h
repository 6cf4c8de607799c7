#ifndef QUILLONFILE_COMMON_SHIFT_JIS_TEXT_H
#define QUILLONFILE_COMMON_SHIFT_JIS_TEXT_H

#include <cstdint>
#include <string>

// Appends one code point of the Basic Multilingual Plane, which holds every
// character of the code page, as UTF-8.
void appendUtf8(std::uint32_t code, std::string& out);

// A Shift_JIS name as UTF-8, decoded as code page 932 by the built-in table
// (glibc's CP932), so that it reads the same on every host. A byte that
// starts no character becomes U+FFFD, and the next byte is read afresh.
std::string shiftJisToUtf8(const std::string& bytes);

#endif
