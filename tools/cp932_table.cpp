// Writes src/common/cp932_table.inc: every double-byte character of code
// page 932 as the host's iconv (glibc's CP932) decodes it, so that builds
// whose C library has no CP932 (Emscripten's, say) decode names exactly as
// the checker does on Linux. Run by the `cp932_table` target:
//   cmake --build build --target cp932_table

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kLeadCount = 60;     // 0x81 to 0x9F and 0xE0 to 0xFC
constexpr int kFirstTrail = 0x40;  // trail bytes 0x40 to 0xFC
constexpr int kTrailCount = 0xFC - kFirstTrail + 1;

int leadByte(int index) {
  return index < 31 ? 0x81 + index : 0xE0 + index - 31;
}

// The one code point that `lead` and `trail` decode to, or 0.
std::uint32_t decodePair(iconv_t decoder, int lead, int trail) {
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  unsigned char out[8];
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t inLeft = sizeof in;
  std::size_t outLeft = sizeof out;
  const std::size_t done = iconv(decoder, &inPtr, &inLeft, &outPtr, &outLeft);
  (void)iconv(decoder, nullptr, nullptr, nullptr, nullptr);
  if (done == static_cast<std::size_t>(-1) || inLeft != 0 || outLeft != sizeof out - 4) return 0;
  return static_cast<std::uint32_t>(out[0]) | static_cast<std::uint32_t>(out[1]) << 8 |
         static_cast<std::uint32_t>(out[2]) << 16 | static_cast<std::uint32_t>(out[3]) << 24;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    (void)std::fprintf(stderr, "usage: cp932_table OUTPUT\n");
    return 2;
  }
  const iconv_t decoder = iconv_open("UTF-32LE", "CP932");
  if (decoder == reinterpret_cast<iconv_t>(-1)) {
    (void)std::fprintf(stderr, "cp932_table: this iconv has no CP932\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    (void)std::perror(argv[1]);
    return 1;
  }
  (void)std::fprintf(out,
                     "// Made by tools/cp932_table from glibc's iconv CP932; do not edit.\n"
                     "// Row: lead byte 0x81 to 0x9F, then 0xE0 to 0xFC; column: trail byte\n"
                     "// 0x40 to 0xFC; 0: no character.\n");
  for (int lead = 0; lead < kLeadCount; ++lead) {
    (void)std::fprintf(out, "// 0x%02X\n{", leadByte(lead));
    for (int trail = 0; trail < kTrailCount; ++trail) {
      const std::uint32_t code = decodePair(decoder, leadByte(lead), kFirstTrail + trail);
      if (code > 0xFFFF) {
        (void)std::fprintf(stderr, "cp932_table: a character outside the BMP\n");
        return 1;
      }
      (void)std::fprintf(out, "%s0x%04X,", trail % 12 == 0 ? "\n " : " ", code);
    }
    (void)std::fprintf(out, "\n},\n");
  }
  (void)iconv_close(decoder);
  return std::fclose(out) == 0 ? 0 : 1;
}
