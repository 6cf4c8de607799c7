#ifndef QUILLONFILE_D88_TRACK_RECORDS_H
#define QUILLONFILE_D88_TRACK_RECORDS_H

// The records of one track of the current disk as its bytes lay them out,
// whatever their sector counts say: from the track's offset, record after
// record, each 16 bytes and then its data, while one starts inside the
// track's bytes. A track's bytes run from its offset to the smallest of the
// next larger offset in the disk's track table, the disk's end and the
// image's end.

#include "d88/d88_image.h"
#include "image/track_walk.h"

static_assert(TrackRecords::kMaxRecordsPerWalk == D88Image::kMaxRecordsPerScan,
              "a walk takes the records a scan may read");

// The span and the records of track `track` (0 to 163) of the image's
// current disk; an absent track for a bad index or no current disk.
TrackRecords readTrackRecords(D88Image& image, int track);
// The same into `out`, whose room for records is kept for them: a reader
// of track after track allocates only for its longest.
void readTrackRecords(D88Image& image, int track, TrackRecords& out);

#endif
