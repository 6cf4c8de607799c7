#ifndef QUILLONFILE_CHECK_SHIFT_JIS_TEXT_H
#define QUILLONFILE_CHECK_SHIFT_JIS_TEXT_H

#include <string>

namespace check {

// A Shift_JIS name as UTF-8, decoded as code page 932 (iconv's CP932 on
// POSIX hosts, the system's code page 932 on Windows), so that it reads the
// same everywhere. A byte that starts no Shift_JIS character becomes U+FFFD.
std::string shiftJisToUtf8(const std::string& bytes);

// The bytes in hexadecimal, two lowercase digits each.
std::string hexBytes(const std::string& bytes);

}  // namespace check

#endif
