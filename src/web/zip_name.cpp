#include "web/zip_name.h"

#include "common/cp932.h"
#include "common/shift_jis_text.h"

namespace web {

namespace {

// The last control character: Info-ZIP's unzip drops U+0001 to U+001F
// from the names it writes, so "A\x01B" would come out as "AB".
constexpr std::uint32_t kLastControl = 0x1F;

// '\' and ':' are no separators here, but zip readers on Windows take
// them for a folder or a drive, which could put a file outside the folder
// the zip is unpacked into.
bool isEscapedCharacter(std::uint32_t code) {
  return code <= kLastControl || code == '%' || code == '\\' || code == ':';
}

void appendEscaped(unsigned char byte, std::string& out) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += '%';
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

}  // namespace

std::string zipName(const std::string& bytes) {
  std::string out;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = 1;
    const std::uint32_t code = cp932::decodeCharacter(data + at, bytes.size() - at, length);
    if (code == cp932::kNoCharacter || isEscapedCharacter(code)) {
      appendEscaped(data[at], out);
    } else {
      appendUtf8(code, out);
    }
    at += length;
  }
  return out;
}

}  // namespace web
