#ifndef QUILLONFILE_CHECK_SECTOR_SOURCES_H
#define QUILLONFILE_CHECK_SECTOR_SOURCES_H

// Where in the image the bytes of each sector a load took lie, and what the
// dump recorded in the sector's record beyond what the run reads: the
// deleted data mark and the drive's status. A sector is its disk's only when
// its record and the data the run takes lie within the disk's own bytes,
// from its offset to offset + size; a scan can run out of them, into the
// next disk or into bytes after the last one.

#include <cstdint>
#include <utility>
#include <vector>

#include "check/check_report.h"
#include "image/disk_image.h"
#include "volume/volume.h"

namespace check {

// A disk's own bytes in the image, [begin, end): empty for a size field
// that is 0 or negative.
struct DiskSpan {
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

// The span of every disk the index found. Selects each disk in turn and
// leaves the last one current.
std::vector<DiskSpan> diskSpans(DiskImage& image);

// Bytes of the image, [begin, end).
using ByteRange = std::pair<std::int64_t, std::int64_t>;

// The bytes of the image the load took: each sector's record and the data
// put in place.
void noteReadBytes(const LoadReport& load, std::vector<ByteRange>& ranges);
// How many bytes of [begin, end) the ranges cover, each counted once.
std::int64_t bytesCovered(std::vector<ByteRange> ranges, std::int64_t begin, std::int64_t end);

// The disk's findings of its directory and FAT sectors, and the sectors of
// its volume's geometry whose records say more than a clean read.
void addSystemSectorFindings(const LoadReport& load, const std::vector<DiskSpan>& spans,
                             DiskReport& disk);
// Track 0's, which no load reads, are listed first, before the load: the
// lookups then find the track where the load's reads start.
void listTrack0Recorded(DiskImage& image, DiskReport& disk);
void listRecorded(DiskImage& image, const LoadReport& load, DiskReport& disk);
void noteForeignClusters(const LoadReport& load, const std::vector<DiskSpan>& spans,
                         DiskReport& disk);

// The findings of the sectors a written file reads through this disk's
// load: its clusters', its directory entry's and its FAT links'. Each makes
// an ok file suspect, or damaged when its bytes lie in another disk.
void addSectorFindings(const LoadReport& load, const std::vector<DiskSpan>& spans, int disk,
                       FileReport& file);

}  // namespace check

#endif
