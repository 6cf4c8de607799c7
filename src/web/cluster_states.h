#ifndef QUILLONFILE_WEB_CLUSTER_STATES_H
#define QUILLONFILE_WEB_CLUSTER_STATES_H

// What each of a disk's 400 clusters is on the page's map: which entries'
// chains hold it, and what the run writes there.

#include <array>
#include <vector>

#include "check/check_report.h"
#include "common/word_table.h"

namespace web {

// In the order they are told: the first that holds names the cluster.
enum class ClusterState {
  kMissing,  // the load did not put it in place: zeros are written there
  kEarlier,  // the load did not put it in place: an earlier disk's bytes are
  kForeign,  // the load took its sector from bytes outside this disk
  kSuspect,  // the dump recorded a deleted mark or an error for its sector
  kShared,   // the chains of two or more entries hold it
  kSystem,   // clusters 5 to 8: the FAT and the directory
  kTrack0,   // clusters 0 to 4: never read
  kOk,       // one entry's, and this disk's own bytes
  kFree,     // no entry's
  kCount
};

// A state's JSON word, the sentence the map tells of it, and the mark its
// cells show besides their colour. A cell of the FAT or the directory is
// marked by its part of the system track instead.
inline constexpr MarkedWordTable<ClusterState> kClusterStateWords = {{
    {ClusterState::kMissing, "missing", "not read: zeros written", "\u00D7"},
    {ClusterState::kEarlier, "earlier", "not read: an earlier disk's bytes written", "\u2190"},
    {ClusterState::kForeign, "foreign", "read from bytes outside this disk", "\u2260"},
    {ClusterState::kSuspect, "suspect", "the dump recorded a deleted mark or an error", "?"},
    {ClusterState::kShared, "shared", "in the chains of two or more files", "!"},
    {ClusterState::kSystem, "system", "the FAT or the directory", ""},
    {ClusterState::kTrack0, "track0", "track 0: never read, zeros written", "0"},
    {ClusterState::kOk, "ok", "this disk's bytes", ""},
    {ClusterState::kFree, "free", "free", ""},
}};
static_assert(rowsInOrder(kClusterStateWords), "kClusterStateWords: a row for each state");
const char* clusterStateWord(ClusterState state);

struct ClusterView {
  ClusterState state = ClusterState::kFree;
  std::vector<int> owners;  // entries, in directory order
};

// The disk's clusters, 0 to 399, from its report.
std::vector<ClusterView> clusterViews(const check::DiskReport& disk);

}  // namespace web

#endif
