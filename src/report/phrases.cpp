/*
 * Small wording helpers that turn counts, bytes and number lists into text.
 */
#include "report/phrases.h"

#include <cstdio>

namespace report {

std::string plural(long long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string hexByte(long long value) {
  // Room for "0x", five digits and the terminator; snprintf cuts longer values.
  char text[8];
  (void)std::snprintf(text, sizeof text, "0x%02llX", value);
  return text;
}

std::string numberRanges(const std::vector<int>& numbers) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size();) {
    // `j` stops at the run's last number: 1,2,3,7 gives "1-3", then "7".
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!out.empty()) out += ",";
    out += std::to_string(numbers[i]);
    if (j > i) out += "-" + std::to_string(numbers[j]);
    i = j + 1;
  }
  return out.empty() ? "-" : out;
}

}  // namespace report
