#include "web/zip_name.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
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
// The last of the C1 controls, which follow DEL: a browser takes them for
// control characters too.
constexpr std::uint32_t kLastC1Control = 0x9F;
constexpr std::uint32_t kIdeographicSpace = 0x3000;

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

// The code point of the UTF-8 sequence at `at`, and in `length` the bytes
// it takes; kNoCharacter, with a length of 1, for a byte that starts none.
std::uint32_t decodeUtf8(const std::string& text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  length = 1;
  if (lead < 0x80) return lead;
  const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (needed == 0 || lead > 0xF4 || text.size() - at < needed) return cp932::kNoCharacter;
  std::uint32_t code = lead & (0x7F >> needed);
  for (std::size_t k = 1; k < needed; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return cp932::kNoCharacter;
    code = code << 6 | (next & 0x3F);
  }
  length = needed;
  return code;
}

NameCharacters utf8Characters(const std::string& text) {
  NameCharacters characters;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    const std::uint32_t code = decodeUtf8(text, at, length);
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

struct CodeRange {
  std::uint32_t first;
  std::uint32_t last;
};

template <std::size_t N>
bool inRanges(const CodeRange (&ranges)[N], std::uint32_t code) {
  for (const CodeRange& range : ranges) {
    if (code >= range.first && code <= range.last) return true;
  }
  return false;
}

// Unicode's format characters (category Cf): a browser writes '_' for
// each, wherever it stands.
constexpr CodeRange kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

// Unicode's White_Space characters: a browser writes '_' for one at either
// end of a name.
constexpr CodeRange kWhiteSpace[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020},
    {0x0085, 0x0085}, {0x00A0, 0x00A0},
    {0x1680, 0x1680}, {0x2000, 0x200A},
    {0x2028, 0x2029}, {0x202F, 0x202F},
    {0x205F, 0x205F}, {kIdeographicSpace, kIdeographicSpace},
};

bool isNonCharacter(std::uint32_t code) {
  return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
}

// What a browser changes in the name of a file it saves wherever it
// stands: the characters Windows refuses in a name, the path separators,
// and the control, format and non-characters.
bool isChangedAnywhere(std::uint32_t code) {
  switch (code) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return true;
    default:
      break;
  }
  return code <= kLastControl || (code >= kDelete && code <= kLastC1Control) ||
         inRanges(kFormatCharacters, code) || isNonCharacter(code);
}

// What it changes or drops as a name's first or last character: spaces,
// dots, and '~', which could make the name read as a short name of
// Windows. It looks at those two alone (once a name's last dot is escaped,
// the dots before it end no name), so only they need escaping.
bool isChangedAtTheEnds(std::uint32_t code) {
  return code == '.' || code == '~' || inRanges(kWhiteSpace, code);
}

void escapeEnds(NameCharacters& characters) {
  if (characters.empty()) return;
  for (NameCharacter* end : {&characters.front(), &characters.back()}) {
    end->escaped = end->escaped || isChangedAtTheEnds(end->code);
  }
}

void escapeForBrowser(NameCharacters& characters) {
  for (NameCharacter& character : characters) {
    character.escaped = character.escaped || isChangedAnywhere(character.code);
  }
  escapeEnds(characters);
}

// Whether neither the zip nor a browser changes anything in `bytes`: ASCII
// past the space and before DEL, none of the characters either escapes, no
// ';', and no dot or '~' at either end. Most names are such, and are
// written as they stand without being taken apart.
bool keptAsItStands(const std::string& bytes) {
  static const char kChanged[] = "%\\:;\"*/<>?|";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte <= ' ' || byte >= kDelete || std::strchr(kChanged, byte) != nullptr) return false;
    const bool atAnEnd = i == 0 || i + 1 == bytes.size();
    if (atAnEnd && (byte == '.' || byte == '~')) return false;
  }
  return true;
}

void appendEscaped(unsigned char byte, std::string& out) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += '%';
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

// The name with each escaped character as %XX of its bytes, each other one
// as UTF-8: decoded from Shift_JIS with `fromShiftJis`, else as it stands.
std::string written(const std::string& bytes, const NameCharacters& characters, bool fromShiftJis) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  for (const NameCharacter& character : characters) {
    if (character.escaped) {
      for (std::size_t k = 0; k < character.length; ++k) {
        appendEscaped(static_cast<unsigned char>(bytes[character.at + k]), out);
      }
    } else if (fromShiftJis) {
      check::appendUtf8(character.code, out);
    } else {
      out.append(bytes, character.at, character.length);
    }
  }
  return out;
}

}  // namespace

std::string zipName(const std::string& bytes) {
  if (keptAsItStands(bytes)) return bytes;
  NameCharacters characters = shiftJisCharacters(bytes);
  escapeForZip(characters);
  return written(bytes, characters, true);
}

std::string savedName(const std::string& bytes, int entry) {
  if (bytes.empty() || bytes == "." || bytes == "..") return "entry-" + std::to_string(entry);
  if (keptAsItStands(bytes)) return bytes;
  NameCharacters characters = shiftJisCharacters(bytes);
  escapeForZip(characters);
  escapeForBrowser(characters);
  return written(bytes, characters, true);
}

std::string savedImageName(const std::string& name) {
  NameCharacters characters = utf8Characters(name);
  for (NameCharacter& character : characters) {
    character.escaped = character.escaped || character.code == '%';
  }
  escapeForBrowser(characters);
  return written(name, characters, false);
}

}  // namespace web
