// The built-in code page 932 against the host's own: glibc's iconv CP932,
// which it was made from, and on Windows the system's code page 932.

#include "common/cp932.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>

#include <clocale>
#include <cwchar>
#include <cwctype>
#endif

namespace {

struct Decoded {
  std::uint32_t code;
  std::size_t length;
};

Decoded builtIn(const std::vector<unsigned char>& bytes) {
  Decoded decoded{0, 0};
  decoded.code = cp932::decodeCharacter(bytes.data(), bytes.size(), decoded.length);
  return decoded;
}

// The host's decoding of exactly these bytes as one character, or
// kNoCharacter when the host takes them for none.
#ifdef _WIN32
class HostDecoder {
 public:
  bool available() const { return true; }
  std::uint32_t decode(const std::vector<unsigned char>& bytes) const {
    wchar_t wide[4];
    const int length =
        MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes.data()),
                            static_cast<int>(bytes.size()), wide, 4);
    return length == 1 ? static_cast<std::uint32_t>(wide[0]) : cp932::kNoCharacter;
  }
};
#else
class HostDecoder {
 public:
  HostDecoder() : decoder_(iconv_open("UTF-32LE", "CP932")) {}
  ~HostDecoder() {
    if (available()) (void)iconv_close(decoder_);
  }
  HostDecoder(const HostDecoder&) = delete;
  HostDecoder& operator=(const HostDecoder&) = delete;
  bool available() const { return decoder_ != reinterpret_cast<iconv_t>(-1); }
  std::uint32_t decode(const std::vector<unsigned char>& bytes) const {
    std::vector<char> in(bytes.begin(), bytes.end());
    unsigned char out[8];
    char* inPtr = in.data();
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = in.size();
    std::size_t outLeft = sizeof out;
    const std::size_t done = iconv(decoder_, &inPtr, &inLeft, &outPtr, &outLeft);
    (void)iconv(decoder_, nullptr, nullptr, nullptr, nullptr);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0 || outLeft != sizeof out - 4) {
      return cp932::kNoCharacter;
    }
    return static_cast<std::uint32_t>(out[0]) | static_cast<std::uint32_t>(out[1]) << 8 |
           static_cast<std::uint32_t>(out[2]) << 16 | static_cast<std::uint32_t>(out[3]) << 24;
  }

 private:
  iconv_t decoder_;
};
#endif

// Single bytes the Windows code page lets through as characters of its own
// (0x80 as U+0080, 0xA0 and 0xFD to 0xFF into the private use area), which
// are no Shift_JIS: the table, like glibc, takes them for none.
bool windowsOnlySingleByte(unsigned value) {
  return value == 0x80 || value == 0xA0 || value >= 0xFD;
}

TEST(Cp932, EverySingleByteDecodesAsTheHostDecodesIt) {
  const HostDecoder host;
  if (!host.available()) GTEST_SKIP() << "no CP932 in this host's iconv";
  for (unsigned value = 0; value < 256; ++value) {
    SCOPED_TRACE(value);
    const std::vector<unsigned char> bytes = {static_cast<unsigned char>(value)};
    const Decoded decoded = builtIn(bytes);
    EXPECT_EQ(decoded.length, 1u);
    if (cp932::isLeadByte(bytes[0])) {
      EXPECT_EQ(decoded.code, cp932::kNoCharacter) << "a lead byte at the end";
    } else if (windowsOnlySingleByte(value)) {
      EXPECT_EQ(decoded.code, cp932::kNoCharacter);
    } else {
      EXPECT_EQ(decoded.code, host.decode(bytes));
    }
  }
}

TEST(Cp932, EveryPairDecodesAsTheHostDecodesIt) {
  const HostDecoder host;
  if (!host.available()) GTEST_SKIP() << "no CP932 in this host's iconv";
  int characters = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!cp932::isLeadByte(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0; trail < 256; ++trail) {
      const std::vector<unsigned char> bytes = {static_cast<unsigned char>(lead),
                                                static_cast<unsigned char>(trail)};
      const Decoded decoded = builtIn(bytes);
      const std::uint32_t expected = host.decode(bytes);
      if (decoded.code != expected) {
        ADD_FAILURE() << std::hex << "pair " << lead << " " << trail << ": built in "
                      << decoded.code << ", host " << expected;
        continue;
      }
      EXPECT_EQ(decoded.length, expected == cp932::kNoCharacter ? 1u : 2u);
      if (expected != cp932::kNoCharacter) ++characters;
    }
  }
  // JIS X 0208, the NEC and IBM extensions and the user-defined rows.
  EXPECT_EQ(characters, 9604);
}

TEST(Cp932, KnownCharacters) {
  struct Row {
    const char* label;
    std::vector<unsigned char> bytes;
    std::uint32_t code;
    std::size_t length;
  };
  const std::vector<Row> rows = {
      {"0x5C stays a backslash", {0x5C}, 0x5C, 1},
      {"0x7E stays a tilde", {0x7E}, 0x7E, 1},
      {"half-width katakana", {0xB1}, 0xFF71, 1},
      {"hiragana", {0x82, 0xA0}, 0x3042, 2},
      {"a second byte of 0x5C", {0x83, 0x5C}, 0x30BD, 2},
      {"NEC row 13: circled one", {0x87, 0x40}, 0x2460, 2},
      {"user-defined row", {0xF0, 0x40}, 0xE000, 2},
      {"an empty pair", {0x85, 0x40}, cp932::kNoCharacter, 1},
      {"a lead byte and a space", {0x81, 0x20}, cp932::kNoCharacter, 1},
      {"0x80", {0x80, 0x41}, cp932::kNoCharacter, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Decoded decoded = builtIn(row.bytes);
    EXPECT_EQ(decoded.code, row.code);
    EXPECT_EQ(decoded.length, row.length);
  }
}

// Every character the code page makes, and U+FFFD.
std::vector<std::uint32_t> codePageCharacters() {
  std::vector<std::uint32_t> codes = {0xFFFD};
  for (unsigned first = 1; first < 256; ++first) {
    for (unsigned second = 0; second < 256; ++second) {
      if (second > 0 && !cp932::isLeadByte(static_cast<unsigned char>(first))) break;
      const Decoded decoded =
          builtIn({static_cast<unsigned char>(first), static_cast<unsigned char>(second)});
      if (decoded.code != cp932::kNoCharacter) codes.push_back(decoded.code);
    }
  }
  return codes;
}

#ifdef _WIN32
// How Windows compares file names without regard to case: by the system's
// upper-case table, which RtlUpcaseUnicodeChar reads.
TEST(Cp932, UpperCasesAsWindowsComparesNames) {
  using Upcase = WCHAR(WINAPI*)(WCHAR);
  const auto upcase = reinterpret_cast<Upcase>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
  ASSERT_NE(upcase, nullptr);
  for (const std::uint32_t code : codePageCharacters()) {
    SCOPED_TRACE(code);
    const auto wide = static_cast<WCHAR>(code);
    const auto upper = static_cast<WCHAR>(cp932::upperCase(code));
    EXPECT_EQ(upper, upcase(wide));
    EXPECT_EQ(CompareStringOrdinal(&wide, 1, &upper, 1, TRUE), CSTR_EQUAL);
  }
}
#else
// The C library the tables were made from, in C.UTF-8.
class Utf8Locale {
 public:
  Utf8Locale() : previous_(std::setlocale(LC_ALL, nullptr)) {
    available_ = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
  }
  ~Utf8Locale() { (void)std::setlocale(LC_ALL, previous_.c_str()); }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;
  bool available() const { return available_; }

 private:
  std::string previous_;
  bool available_ = false;
};

TEST(Cp932, ColumnsAndUpperCasesAsTheCLibraryTells) {
  const Utf8Locale locale;
  if (!locale.available()) GTEST_SKIP() << "no C.UTF-8 locale";
  for (const std::uint32_t code : codePageCharacters()) {
    SCOPED_TRACE(code);
    // Control characters are never shown: they stand as '?'.
    const bool control = code < 0x20 || code == 0x7F;
    if (!control) {
      EXPECT_EQ(cp932::displayColumns(code), wcwidth(static_cast<wchar_t>(code)));
    }
    EXPECT_EQ(cp932::upperCase(code),
              static_cast<std::uint32_t>(std::towupper(static_cast<std::wint_t>(code))));
  }
}
#endif

TEST(Cp932, ColumnsAndUpperCasesOfEachKindOfCharacter) {
  struct Row {
    const char* label;
    std::uint32_t code;
    int columns;
    std::uint32_t upper;
  };
  const std::vector<Row> rows = {
      {"ASCII", 'a', 1, 'A'},
      {"half-width katakana", 0xFF71, 1, 0xFF71},
      {"katakana", 0x30A2, 2, 0x30A2},
      {"kanji", 0x6F22, 2, 0x6F22},
      {"ideographic space", 0x3000, 2, 0x3000},
      {"full-width a", 0xFF41, 2, 0xFF21},
      {"full-width yen sign", 0xFFE5, 2, 0xFFE5},
      {"Greek alpha", 0x03B1, 1, 0x0391},
      {"Cyrillic ya", 0x044F, 1, 0x042F},
      {"small Roman numeral one", 0x2170, 1, 0x2160},
      {"circled one", 0x2460, 1, 0x2460},
      {"box drawing", 0x2500, 1, 0x2500},
      {"user-defined", 0xE000, 1, 0xE000},
      {"the replacement character", 0xFFFD, 1, 0xFFFD},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(cp932::displayColumns(row.code), row.columns);
    EXPECT_EQ(cp932::upperCase(row.code), row.upper);
  }
}

}  // namespace
