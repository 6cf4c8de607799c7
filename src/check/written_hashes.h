#ifndef QUILLONFILE_CHECK_WRITTEN_HASHES_H
#define QUILLONFILE_CHECK_WRITTEN_HASHES_H

// The hashes an archivist keeps of what a run writes: each file's, each
// disk's and the image's own, added to the checker's report.

#include "check/check_report.h"
#include "common/hashes.h"
#include "image/disk_image.h"

namespace check {

// Has the check that `options` are for hash, with `algorithms`, the bytes
// the run writes for each file it writes, and each disk's volume data.
void hashWrittenBytes(hashes::AlgorithmSet algorithms, CheckOptions& options);

// Hashes the image file's bytes, every one as read, into `report`.
void hashImageBytes(DiskImage& image, hashes::AlgorithmSet algorithms, ImageReport& report);

}  // namespace check

#endif
