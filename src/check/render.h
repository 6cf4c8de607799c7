#ifndef QUILLONFILE_CHECK_RENDER_H
#define QUILLONFILE_CHECK_RENDER_H

#include <string>

#include "check/check_report.h"

namespace check {

// For a person: a header line per disk, an aligned table of its entries
// with names in UTF-8 (control bytes shown as '?'), and a closing summary.
std::string renderText(const ImageReport& report);

// For scripts: one JSON document; names in UTF-8 with their bytes in
// hexadecimal beside them.
std::string renderJson(const ImageReport& report);

// "12 files: 9 ok, 2 damaged, 1 broken"
std::string summaryLine(const ImageReport& report);

}  // namespace check

#endif
