#ifndef QUILLONFILE_REPORT_CHECK_JSON_H
#define QUILLONFILE_REPORT_CHECK_JSON_H

#include <string>

#include "check/check_report.h"
#include "report/sink.h"

namespace report {

// The checker's report for scripts: one JSON document; names in UTF-8 with
// their bytes in hexadecimal beside them. Pieces: the document up to the
// opening bracket of "disks", each disk's object (from the second on after
// a comma), the closing brackets.
void writeJson(const check::ImageReport& report, const Sink& sink);
std::string renderJson(const check::ImageReport& report);

}  // namespace report

#endif
