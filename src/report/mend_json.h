#ifndef QUILLONFILE_REPORT_MEND_JSON_H
#define QUILLONFILE_REPORT_MEND_JSON_H

#include <string>

#include "mend/mend.h"
#include "report/sink.h"

namespace report {

// The mender's report for scripts: one JSON document, indented by two
// spaces, with the facts its text tells. Pieces: the document up to the
// opening bracket of "disks", each disk's object, the rest.
void writeJson(const mend::MendReport& report, const Sink& sink);
std::string renderJson(const mend::MendReport& report);

}  // namespace report

#endif
