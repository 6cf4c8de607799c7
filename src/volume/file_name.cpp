#include "volume/file_name.h"

#include <cctype>
#include <cstring>

namespace {

constexpr char kPad = ' ';

// Appends the bytes of `field` up to its first space.
char* appendField(char* out, const unsigned char* field, int size) {
  for (int i = 0; i < size && field[i] != kPad; ++i) *out++ = static_cast<char>(field[i]);
  return out;
}

// Shift_JIS lead bytes: each takes the byte after it as its second byte.
bool isShiftJisLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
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

// CON, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9, in any case, before the
// first dot: Windows opens the device, whatever the extension.
bool isDeviceName(const char* name) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  static const char* const kNumbered[] = {"COM", "LPT"};
  const std::size_t stem = std::strcspn(name, ".");
  auto sameLetters = [name](const char* device, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      if (std::toupper(static_cast<unsigned char>(name[i])) != device[i]) return false;
    }
    return true;
  };
  for (const char* device : kDevices) {
    if (stem == 3 && sameLetters(device, 3)) return true;
  }
  for (const char* device : kNumbered) {
    if (stem == 4 && sameLetters(device, 3) && name[3] >= '0' && name[3] <= '9') return true;
  }
  return false;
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

bool isSafeFileName(const char* name, PathRules rules) {
  if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  if (std::strchr(name, '/') != nullptr) return false;
  if (rules == PathRules::kPosix) return true;
  return std::strchr(name, ':') == nullptr && !hasWindowsSeparator(name) && !isDeviceName(name);
}
