#ifndef QUILLONFILE_REPORT_CHECK_SUMS_H
#define QUILLONFILE_REPORT_CHECK_SUMS_H

#include <string>

#include "check/check_report.h"
#include "common/hashes.h"
#include "report/sink.h"
#include "volume/file_name.h"

namespace report {

// The list that `md5sum -c`, `sha1sum -c` or `sha256sum -c`, in the
// directory the run writes in, checks the run's tree with: a line for each
// file the run leaves, in the order it writes them, with the digest by
// `algorithm` of the bytes that stay (a file written again under the same
// name is listed once, by its last writer), two spaces and the path the
// run writes it to (000/NAME, or NAME into one directory). The names are
// those the run of `rules` writes: the disk's Shift_JIS bytes, or the
// characters Windows makes of them, in UTF-8. A path that holds a
// backslash, a line feed or a carriage return is written as coreutils
// writes it: the line starts with a backslash, and they stand as \\, \n
// and \r. The report must hold the algorithm's hashes. Pieces: a disk's
// lines each.
void writeSums(const check::ImageReport& report, hashes::Algorithm algorithm, PathRules rules,
               const Sink& sink);
std::string renderSums(const check::ImageReport& report, hashes::Algorithm algorithm,
                       PathRules rules);

}  // namespace report

#endif
