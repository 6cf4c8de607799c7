#ifndef QUILLONFILE_REPORT_SECTOR_TEXT_H
#define QUILLONFILE_REPORT_SECTOR_TEXT_H

// How the checker's sentences name sectors and clusters, whose bytes are
// written in place of a sector's, and why it is missing: the phrases the
// sentences of a file, of a disk and of the page's map are made of.

#include <cstddef>
#include <string>
#include <vector>

#include "check/check_report.h"

namespace report {

// Why a sector was not put in place, and what is written instead: the
// sectors of one cause are told together, a part-read sector on its own.
struct Cause {
  SectorFault why;
  int writtenFrom;
  int present;
  bool groupsWith(const Cause& other) const {
    return present == 0 && other.present == 0 && why == other.why &&
           writtenFrom == other.writtenFrom;
  }
};

struct CauseGroup {
  Cause cause;
  std::vector<int> clusters;
};

// Adds `cluster` to the group of its cause, a new one when there is none
// yet; returns the group's index.
std::size_t addToCause(std::vector<CauseGroup>& groups, const Cause& cause, int cluster);

// The disk's missing sectors grouped by cause, in the order each cause is
// first met; with `groupOfSector`, the group of each of them too.
std::vector<CauseGroup> sectorCauseGroups(const check::DiskReport& disk,
                                          std::vector<std::size_t>* groupOfSector);

// "zeros", "disk 0's bytes"
std::string sourceText(int from);
// "the image ends inside the sector (24 bytes read, the rest written as
// zeros)"
std::string causeText(const Cause& cause);
// "cluster 9", "clusters 9-12,15"
std::string clustersText(const std::vector<int>& clusters);
// The sectors of the clusters, in ascending order: "tracks 2-5,9, every
// sector", "R2-R5 of tracks 1-79", "track 2 R3-R5, track 9 R1".
std::string sectorList(const std::vector<int>& clusters);
// Missing clusters of a file, all for one cause; their sectors too when
// they follow each other: "clusters 9-12 (track 2 R5 to track 3 R3) not
// read: ...".
std::string missingText(const CauseGroup& group);

}  // namespace report

#endif
