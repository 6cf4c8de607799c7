#ifndef QUILLONFILE_REPORT_SINK_H
#define QUILLONFILE_REPORT_SINK_H

#include <functional>
#include <string>

namespace report {

// Takes a report piece after piece as it is made, so that a long one is
// never held whole.
using Sink = std::function<void(const std::string& piece)>;

}  // namespace report

#endif
