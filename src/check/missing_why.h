#ifndef QUILLONFILE_CHECK_MISSING_WHY_H
#define QUILLONFILE_CHECK_MISSING_WHY_H

// Why the load did not put a sector in place, told from the records the
// track really holds rather than from where the run's scan happened to
// stop: a scan follows each record's sector count, and one that runs past
// its track's bytes meets whatever follows them (the next track, the next
// disk's header, the end of the image), which says nothing of the track.

#include "image/disk_image.h"
#include "volume/volume.h"

namespace check {

// Rewrites the fault of every sector of the data tracks that the load did
// not put in place whole, with the track's records read from the image.
void explainFaults(DiskImage& image, LoadReport& load);

}  // namespace check

#endif
