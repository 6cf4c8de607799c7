#include "common/shift_jis_text.h"

#include "common/cp932.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool isAscii(const std::string& bytes) {
  for (char byte : bytes) {
    if (static_cast<unsigned char>(byte) >= 0x80) return false;
  }
  return true;
}

}  // namespace

void appendUtf8(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string shiftJisToUtf8(const std::string& bytes) {
  // Most names are ASCII, which is the same in both.
  if (isAscii(bytes)) return bytes;
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = 1;
    const std::uint32_t code = cp932::decodeCharacter(data + at, bytes.size() - at, length);
    // As iconv goes on after a byte it cannot decode: U+FFFD, then the
    // next byte, which may start a character of its own.
    if (code == cp932::kNoCharacter) {
      out += kReplacement;
    } else {
      appendUtf8(code, out);
    }
    at += length;
  }
  return out;
}
