#ifndef QUILLONFILE_WEB_PAGE_VIEW_H
#define QUILLONFILE_WEB_PAGE_VIEW_H

#include <cstdint>
#include <string>

#include "check/check_report.h"

namespace web {

// The tree the run leaves: the files it writes, less those a later file of
// the same name replaces.
struct TreeSize {
  int files = 0;
  std::int64_t bytes = 0;
};
TreeSize treeSize(const check::ImageReport& report);

// What the page shows beside the checker's report, as one JSON document:
// the checker's summary line, the size of the tree, for each disk whether
// the run reaches it, its clusters' states and owners, its files' names as
// the zip writes them and, entry by entry, whether the run writes a file
// for it ("written") and whether its chain is worth taking as it stands
// ("salvage"); and the disk's geometry ("geometry": tracks,
// sectors_per_track, first_r, clusters, and the first and last clusters of
// track 0 and of the directory, and the FAT's cluster).
std::string pageViewJson(const check::ImageReport& report);

}  // namespace web

#endif
