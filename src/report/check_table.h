#ifndef QUILLONFILE_REPORT_CHECK_TABLE_H
#define QUILLONFILE_REPORT_CHECK_TABLE_H

#include <string>

#include "check/check_report.h"
#include "report/sink.h"

namespace report {

// The checker's report for a person: a header line per disk, an aligned
// table of its entries with names in UTF-8 (control bytes shown as '?'),
// and a closing summary. Pieces: the image's lines, each disk's (or each
// run of disks that repeat an earlier one), the summary.
void writeText(const check::ImageReport& report, const Sink& sink);
std::string renderText(const check::ImageReport& report);

}  // namespace report

#endif
