#ifndef QUILLONFILE_REPORT_MEND_TEXT_H
#define QUILLONFILE_REPORT_MEND_TEXT_H

#include <string>

#include "mend/mend.h"
#include "report/sink.h"

namespace report {

// The mender's report for a person: what was read, what was taken from
// where, what is still missing, and what quillonfile will extract; what is
// told of a disk stands under its line, indented. Pieces: the lines before
// the first disk's, each disk's, the last line.
void writeText(const mend::MendReport& report, const Sink& sink);
std::string renderText(const mend::MendReport& report);

}  // namespace report

#endif
