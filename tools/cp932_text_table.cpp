// Writes src/common/cp932_text_table.inc: for the characters of code page
// 932 (the built-in table), which take two columns on a terminal and what
// each upper-cases to, as the host's C library tells in C.UTF-8 (glibc:
// wcwidth gives two columns to East Asian Wide and Fullwidth characters,
// towupper is Unicode's simple upper case, which is also how Windows
// upper-cases file names to compare them). Run by the `cp932_text_table`
// target:
//   cmake --build build --target cp932_text_table

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <set>

#include "common/cp932.h"

namespace {

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// Every character the code page makes, and U+FFFD, which stands for a byte
// that starts none.
std::set<std::uint32_t> codePageCharacters() {
  std::set<std::uint32_t> codes = {kReplacementCharacter};
  for (unsigned first = 0; first < 256; ++first) {
    for (unsigned second = 0; second < 256; ++second) {
      const unsigned char bytes[2] = {static_cast<unsigned char>(first),
                                      static_cast<unsigned char>(second)};
      std::size_t length = 0;
      const std::uint32_t code = cp932::decodeCharacter(bytes, 2, length);
      if (code != cp932::kNoCharacter && code != 0) codes.insert(code);
    }
  }
  return codes;
}

bool isWide(std::uint32_t code) {
  return wcwidth(static_cast<wchar_t>(code)) == 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    (void)std::fprintf(stderr, "usage: cp932_text_table OUTPUT\n");
    return 2;
  }
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
    (void)std::fprintf(stderr, "cp932_text_table: no C.UTF-8 locale\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const std::set<std::uint32_t> codes = codePageCharacters();
  (void)std::fprintf(out,
                     "// Made by tools/cp932_text_table from the C library's wcwidth and towupper\n"
                     "// in C.UTF-8; do not edit.\n"
                     "// Ranges of code points in which every character of the code page takes\n"
                     "// two columns; no other character of it does.\n"
                     "const CodeRange kWideRanges[] = {\n");
  bool inRange = false;
  for (const std::uint32_t code : codes) {
    if (isWide(code) && !inRange) (void)std::fprintf(out, "    {0x%04X, ", code);
    if (!isWide(code) && inRange) (void)std::fprintf(out, "},\n");
    inRange = isWide(code);
    if (inRange) {
      const auto next = codes.upper_bound(code);
      if (next == codes.end() || !isWide(*next)) (void)std::fprintf(out, "0x%04X", code);
    }
  }
  if (inRange) (void)std::fprintf(out, "},\n");
  (void)std::fprintf(out,
                     "};\n"
                     "// Each character of the code page that has an upper case, and that upper\n"
                     "// case, by code point.\n"
                     "const CasePair kUpperCases[] = {\n");
  for (const std::uint32_t code : codes) {
    const auto upper = static_cast<std::uint32_t>(std::towupper(static_cast<std::wint_t>(code)));
    if (upper != code) (void)std::fprintf(out, "    {0x%04X, 0x%04X},\n", code, upper);
  }
  (void)std::fprintf(out, "};\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
