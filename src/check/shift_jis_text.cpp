#include "check/shift_jis_text.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>

#include <cerrno>
#endif

#include "volume/file_name.h"

namespace check {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool isAscii(const std::string& bytes) {
  for (char byte : bytes) {
    if (static_cast<unsigned char>(byte) >= 0x80) return false;
  }
  return true;
}

#ifdef _WIN32

constexpr UINT kShiftJisCodePage = 932;

// One character: a lead byte and the byte after it, or one byte.
std::size_t characterLength(const std::string& bytes, std::size_t at) {
  const bool lead = IsDBCSLeadByteEx(kShiftJisCodePage, static_cast<BYTE>(bytes[at])) != 0;
  return lead && at + 1 < bytes.size() ? 2 : 1;
}

void appendUtf8(const wchar_t* wide, int length, std::string& out) {
  char utf8[16];
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8, sizeof utf8, nullptr, nullptr);
  out.append(utf8, static_cast<std::size_t>(size > 0 ? size : 0));
}

#endif

}  // namespace

#ifdef _WIN32

std::string shiftJisToUtf8(const std::string& bytes) {
  // Most names are ASCII, which is the same in both.
  if (isAscii(bytes)) return bytes;
  std::string out;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = characterLength(bytes, at);
    wchar_t wide[2];
    const int decoded = MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS,
                                            bytes.data() + at, static_cast<int>(length), wide, 2);
    if (decoded > 0) {
      appendUtf8(wide, decoded, out);
      at += length;
    } else {
      out += kReplacement;
      ++at;
    }
  }
  return out;
}

#else

std::string shiftJisToUtf8(const std::string& bytes) {
  // Most names are ASCII, which is the same in both.
  if (isAscii(bytes)) return bytes;
  // Opened once: every name of a report goes through it.
  static const iconv_t decoder = iconv_open("UTF-8", "CP932");
  if (decoder == reinterpret_cast<iconv_t>(-1)) {
    // No CP932 here: ASCII still reads; each other character, one byte or
    // a lead byte and the byte after it, cannot be told.
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      const auto byte = static_cast<unsigned char>(bytes[at]);
      if (byte < 0x80) {
        out += static_cast<char>(byte);
        continue;
      }
      if (isShiftJisLead(byte) && at + 1 < bytes.size()) ++at;
      out += kReplacement;
    }
    return out;
  }
  std::string out;
  std::string input = bytes;
  char* in = input.data();
  std::size_t inLeft = input.size();
  while (inLeft > 0) {
    char buffer[256];
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t done = iconv(decoder, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A byte that starts no character, or a lead byte at the end.
      out += kReplacement;
      ++in;
      --inLeft;
      (void)iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    }
  }
  (void)iconv(decoder, nullptr, nullptr, nullptr, nullptr);
  return out;
}

#endif

std::string hexBytes(const std::string& bytes) {
  std::string out;
  for (char byte : bytes) {
    char digits[3];
    (void)std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
    out += digits;
  }
  return out;
}

}  // namespace check
