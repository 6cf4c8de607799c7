#ifndef QUILLONFILE_REPORT_MEND_JSON_H
#define QUILLONFILE_REPORT_MEND_JSON_H

#include <string>

#include "mend/mend.h"

namespace report {

// The mender's report for scripts: one JSON document, indented by two
// spaces, with the facts its text tells.
std::string renderJson(const mend::MendReport& report);

}  // namespace report

#endif
