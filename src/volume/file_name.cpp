#include "volume/file_name.h"

#include <cstring>

namespace {

constexpr char kPad = ' ';

// Appends the bytes of `field` up to its first space.
char* appendField(char* out, const unsigned char* field, int size) {
  for (int i = 0; i < size && field[i] != kPad; ++i) *out++ = static_cast<char>(field[i]);
  return out;
}

bool hasWindowsSeparator(const char* name) {
  for (const char* p = name; *p != '\0'; ++p) {
    if (isShiftJisLead(static_cast<unsigned char>(*p))) {
      if (*++p == '\0') break;
    } else if (*p == '\\') {
      return true;
    }
  }
  return false;
}

char asciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the first `length` bytes of `name` spell `device`, in any case.
bool startsWithDevice(const char* name, std::size_t length, const char* device) {
  for (std::size_t i = 0; i < length; ++i) {
    if (device[i] == '\0' || asciiUpper(name[i]) != device[i]) return false;
  }
  return true;
}

// Windows opens a device, not a file, for these names before the first dot,
// whatever the extension and in any case: CON, PRN, AUX, NUL, COM0 to COM9,
// LPT0 to LPT9, and the console's CONIN$ and CONOUT$.
bool isDeviceName(const char* name) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  const std::size_t stem = std::strcspn(name, ".");
  // Most names are of no device's length.
  if (stem != 3 && stem != 4 && stem != 6 && stem != 7) return false;
  for (const char* device : kDevices) {
    if (stem == std::strlen(device) && startsWithDevice(name, stem, device)) return true;
  }
  const bool numbered = startsWithDevice(name, 3, "COM") || startsWithDevice(name, 3, "LPT");
  return stem == 4 && numbered && name[3] >= '0' && name[3] <= '9';
}

// The characters Windows refuses in a name, besides the separators and ':'.
bool isReservedCharacter(std::uint32_t code) {
  switch (code) {
    case '<':
    case '>':
    case '"':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

// What Windows makes of the name's characters, code page 932 decoding them.
NameProblem windowsCharacterProblem(const char* name) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(name);
  const std::size_t size = std::strlen(name);
  bool reserved = false;
  bool control = false;
  for (std::size_t at = 0; at < size;) {
    std::size_t length = 1;
    const std::uint32_t code = cp932::decodeCharacter(bytes + at, size - at, length);
    if (code == cp932::kNoCharacter) return NameProblem::kNotShiftJis;
    // No character of two bytes decodes below U+0080.
    if (code < 0x20) control = true;
    if (isReservedCharacter(code)) reserved = true;
    at += length;
  }
  if (reserved) return NameProblem::kReservedCharacter;
  if (control) return NameProblem::kControl;
  const char last = name[size - 1];
  if (last == '.' || last == ' ') return NameProblem::kTrailingDotOrSpace;
  return NameProblem::kNone;
}

}  // namespace

FileName buildFileName(const unsigned char* entry) {
  FileName name{};
  char* end = appendField(name.data(), entry + vol::kEntryNameOffset, vol::kEntryNameSize);
  const unsigned char* extension = entry + vol::kEntryExtensionOffset;
  if (extension[0] != kPad) {
    *end++ = '.';
    end = appendField(end, extension, vol::kEntryExtensionSize);
  }
  *end = '\0';
  return name;
}

NameProblem nameProblem(const char* name, PathRules rules) {
  if (name[0] == '\0') return NameProblem::kEmpty;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return NameProblem::kDot;
  if (std::strchr(name, '/') != nullptr) return NameProblem::kSlash;
  if (rules == PathRules::kPosix) return NameProblem::kNone;
  if (hasWindowsSeparator(name)) return NameProblem::kBackslash;
  if (std::strchr(name, ':') != nullptr) return NameProblem::kColon;
  if (isDeviceName(name)) return NameProblem::kDevice;
  return windowsCharacterProblem(name);
}
