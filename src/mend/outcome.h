#ifndef QUILLONFILE_MEND_OUTCOME_H
#define QUILLONFILE_MEND_OUTCOME_H

#include <string>
#include <vector>

#include "image/disk_image.h"
#include "mend/mend.h"

namespace mend {

// Reads OUT as quillonfile-check does: each disk's format (the volume's
// sectors OUT lacks are told only where it carries the volume format) and
// how many files quillonfile will write ok, suspect or damaged. Then sets
// the status: 0 when every sector of the volume's geometry, on each disk
// that carries the volume format, is in OUT full, clean and without
// conflict; 1 otherwise.
void judgeOutput(DiskImage& out, const std::string& path, MendReport& report);

// Why a mend that ended with `result` (not kWritten, nor kWriteError, whose
// reason is the host's) wrote nothing, naming the inputs and OUT as given;
// `failedInput` is the input that could not be read, or -1.
std::string failureText(MendResult result, const std::vector<std::string>& inputs,
                        const std::string& out, int failedInput);

}  // namespace mend

#endif
