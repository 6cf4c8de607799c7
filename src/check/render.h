#ifndef QUILLONFILE_CHECK_RENDER_H
#define QUILLONFILE_CHECK_RENDER_H

#include <functional>
#include <string>

#include "check/check_report.h"

namespace check {

// Takes a report piece after piece as it is made, so that a long one is
// never held whole.
using Sink = std::function<void(const std::string& piece)>;

// For a person: a header line per disk, an aligned table of its entries
// with names in UTF-8 (control bytes shown as '?'), and a closing summary.
// Pieces: the image's lines, each disk's (or each run of disks that repeat
// an earlier one), the summary.
void writeText(const ImageReport& report, const Sink& sink);
std::string renderText(const ImageReport& report);

// For scripts: one JSON document; names in UTF-8 with their bytes in
// hexadecimal beside them. Pieces: the document up to the opening bracket
// of "disks", each disk's object (from the second on after a comma), the
// closing brackets.
void writeJson(const ImageReport& report, const Sink& sink);
std::string renderJson(const ImageReport& report);

// Appends `text` as a JSON string; text that is not UTF-8 shows U+FFFD
// where it fails.
void appendJsonString(const std::string& text, std::string& out);

// "12 files: 9 ok, 2 damaged, 1 broken"
std::string summaryLine(const ImageReport& report);

}  // namespace check

#endif
