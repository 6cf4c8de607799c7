#include <algorithm>
#include <iterator>

#include "common/cp932.h"

namespace cp932 {

namespace {

struct CodeRange {
  std::uint32_t first;
  std::uint32_t last;
};

struct CasePair {
  std::uint32_t code;
  std::uint32_t upper;
};

#include "common/cp932_text_table.inc"

}  // namespace

int displayColumns(std::uint32_t code) {
  for (const CodeRange& range : kWideRanges) {
    if (code >= range.first && code <= range.last) return 2;
  }
  return 1;
}

std::uint32_t upperCase(std::uint32_t code) {
  const auto pair = std::lower_bound(std::begin(kUpperCases), std::end(kUpperCases), code,
                                     [](const CasePair& p, std::uint32_t c) { return p.code < c; });
  return pair != std::end(kUpperCases) && pair->code == code ? pair->upper : code;
}

}  // namespace cp932
