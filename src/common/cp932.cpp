#include "common/cp932.h"

namespace cp932 {

namespace {

constexpr int kLeadCount = 60;
constexpr unsigned char kFirstTrail = 0x40;
constexpr unsigned char kLastTrail = 0xFC;
constexpr int kTrailCount = kLastTrail - kFirstTrail + 1;
// Half-width katakana: single bytes 0xA1 to 0xDF are U+FF61 to U+FF9F.
constexpr unsigned char kFirstKana = 0xA1;
constexpr unsigned char kLastKana = 0xDF;
constexpr std::uint32_t kFirstKanaCode = 0xFF61;

const std::uint16_t kDoubleBytes[kLeadCount][kTrailCount] = {
#include "common/cp932_table.inc"
};

int leadIndex(unsigned char lead) {
  return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
}

}  // namespace

std::uint32_t decodeCharacter(const unsigned char* bytes, std::size_t size, std::size_t& length) {
  length = 1;
  const unsigned char first = bytes[0];
  if (first < 0x80) return first;
  if (first >= kFirstKana && first <= kLastKana) return kFirstKanaCode + (first - kFirstKana);
  if (!isLeadByte(first) || size < 2) return kNoCharacter;
  const unsigned char trail = bytes[1];
  if (trail < kFirstTrail || trail > kLastTrail) return kNoCharacter;
  const std::uint16_t code = kDoubleBytes[leadIndex(first)][trail - kFirstTrail];
  if (code == 0) return kNoCharacter;
  length = 2;
  return code;
}

}  // namespace cp932
