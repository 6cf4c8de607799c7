#ifndef QUILLONFILE_REPORT_PHRASES_H
#define QUILLONFILE_REPORT_PHRASES_H

// What every report's sentences are made of, worded once.

#include <string>
#include <vector>

namespace report {

// "1 byte", "24 bytes"
std::string plural(long long count, const char* one, const char* many);

// "0x0B": a byte, as a status or a media byte is told.
std::string hexByte(long long value);

// "1-12,18,20-79", or "-" for none: numbers in ascending order, a run of
// them that follow each other told by its first and last.
std::string numberRanges(const std::vector<int>& numbers);

}  // namespace report

#endif
