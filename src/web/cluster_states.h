#ifndef QUILLONFILE_WEB_CLUSTER_STATES_H
#define QUILLONFILE_WEB_CLUSTER_STATES_H

// What each of a disk's 400 clusters is on the page's map: which entries'
// chains hold it, and what the run writes there.

#include <vector>

#include "check/check_report.h"

namespace web {

// In the order they are told: the first that holds names the cluster.
enum class ClusterState {
  kMissing,  // the load did not put it in place: zeros are written there
  kEarlier,  // the load did not put it in place: an earlier disk's bytes are
  kShared,   // the chains of two or more entries hold it
  kSystem,   // clusters 5 to 8: the FAT and the directory
  kTrack0,   // clusters 0 to 4: never read
  kOk,       // one entry's, and this disk's own bytes
  kFree,     // no entry's
};
const char* clusterStateWord(ClusterState state);

struct ClusterView {
  ClusterState state = ClusterState::kFree;
  std::vector<int> owners;  // entries, in directory order
};

// The disk's clusters, 0 to 399, from its report.
std::vector<ClusterView> clusterViews(const check::DiskReport& disk);

}  // namespace web

#endif
