#include "web/zip_name.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "check/shift_jis_text.h"
#include "common/cp932.h"

namespace web {

namespace {

// The last control character: Info-ZIP's unzip drops U+0001 to U+001F
// from the names it writes, so "A\x01B" would come out as "AB", and DEL
// with them.
constexpr std::uint32_t kLastControl = 0x1F;
constexpr std::uint32_t kDelete = 0x7F;

// One character of a name and the bytes it takes there: kNoCharacter for a
// byte that starts none. `escaped`: written as %XX of its bytes.
struct NameCharacter {
  std::uint32_t code;
  std::size_t at;
  std::size_t length;
  bool escaped;
};
using NameCharacters = std::vector<NameCharacter>;

NameCharacters shiftJisCharacters(const std::string& bytes) {
  NameCharacters characters;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = 1;
    const std::uint32_t code = cp932::decodeCharacter(data + at, bytes.size() - at, length);
    characters.push_back({code, at, length, code == cp932::kNoCharacter});
    at += length;
  }
  return characters;
}

// '\' and ':' are no separators here, but zip readers on Windows take
// them for a folder or a drive, which could put a file outside the folder
// the zip is unpacked into.
bool isZipEscaped(std::uint32_t code) {
  return code <= kLastControl || code == kDelete || code == '%' || code == '\\' || code == ':';
}

bool isDigit(const NameCharacter& character) {
  return !character.escaped && character.code >= '0' && character.code <= '9';
}

// Info-ZIP's unzip takes a name's last ';' for the start of a VMS version
// number when only digits (or nothing) follow it, and drops it with them:
// "A;1" and "A;" would both come out as "A".
void escapeVersionSemicolon(NameCharacters& characters) {
  for (std::size_t i = characters.size(); i-- > 0;) {
    NameCharacter& character = characters[i];
    if (!character.escaped && character.code == ';') {
      character.escaped = true;
      return;
    }
    if (!isDigit(character)) return;
  }
}

void escapeForZip(NameCharacters& characters) {
  for (NameCharacter& character : characters) {
    character.escaped = character.escaped || isZipEscaped(character.code);
  }
  escapeVersionSemicolon(characters);
}

void appendEscaped(unsigned char byte, std::string& out) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += '%';
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

// The name with each escaped character as %XX of its bytes, each other one
// as its UTF-8.
std::string written(const std::string& bytes, const NameCharacters& characters) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  for (const NameCharacter& character : characters) {
    if (character.escaped) {
      for (std::size_t k = 0; k < character.length; ++k) {
        appendEscaped(static_cast<unsigned char>(bytes[character.at + k]), out);
      }
    } else {
      check::appendUtf8(character.code, out);
    }
  }
  return out;
}

}  // namespace

std::string zipName(const std::string& bytes) {
  NameCharacters characters = shiftJisCharacters(bytes);
  escapeForZip(characters);
  return written(bytes, characters);
}

}  // namespace web
