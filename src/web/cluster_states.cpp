/*
 * Turns a disk's check report into one view for each cluster: the entries whose chains hold it,
 * and the single state the map shows. clusterViews first gathers owners, missing sectors and marks
 * into tables indexed by cluster. Only then does it ask stateOf for each state, since that choice
 * draws on all of them.
 */
#include "web/cluster_states.h"

#include "common/word_table.h"
#include "volume/volume.h"

namespace web {

namespace {

// Beside check::kZeros and the disks' numbers: the load put the sector in
// place.
constexpr int kNotMissing = -2;

// What the load found of the cluster's sector besides its bytes.
struct SectorMarks {
  bool foreign = false;
  bool recorded = false;
};

// The first test that holds wins, so how the sector was loaded outranks who owns it: a foreign
// sector in two chains is kForeign, not kShared.
ClusterState stateOf(int cluster, const ClusterView& view, int missingFrom,
                     const SectorMarks& marks) {
  if (missingFrom != kNotMissing) {
    return missingFrom == check::kZeros ? ClusterState::kMissing : ClusterState::kEarlier;
  }
  if (marks.foreign) return ClusterState::kForeign;
  if (marks.recorded) return ClusterState::kSuspect;
  if (view.owners.size() > 1) return ClusterState::kShared;
  if (vol::isTrack0Cluster(cluster)) return ClusterState::kTrack0;
  if (vol::isSystemCluster(cluster)) return ClusterState::kSystem;
  return view.owners.empty() ? ClusterState::kFree : ClusterState::kOk;
}

}  // namespace

const char* clusterStateWord(ClusterState state) {
  return wordOf(kClusterStateWords, state).json;
}

std::vector<ClusterView> clusterViews(const check::DiskReport& disk) {
  std::vector<ClusterView> views(vol::kClusterCount);
  for (const check::FileReport& file : disk.files) {
    for (int c : file.clusters) {
      std::vector<int>& owners = views[static_cast<std::size_t>(c)].owners;
      // One file's clusters are added together, so looking at the last owner is enough: a chain
      // that passes cluster 20 twice adds its entry once and does not make it shared.
      if (owners.empty() || owners.back() != file.entry) owners.push_back(file.entry);
    }
  }
  std::vector<int> missingFrom(vol::kClusterCount, kNotMissing);
  for (const check::MissingSector& sector : disk.missingSectors) {
    missingFrom[static_cast<std::size_t>(vol::clusterAt(sector.track, sector.r))] =
        sector.writtenFrom;
  }
  std::vector<SectorMarks> marks(vol::kClusterCount);
  for (int c : disk.foreignClusters) marks[static_cast<std::size_t>(c)].foreign = true;
  // Track 0 is never read: what its records say does not matter.
  for (const check::RecordedSector& sector : disk.recorded) {
    if (sector.track > 0)
      marks[static_cast<std::size_t>(vol::clusterAt(sector.track, sector.r))].recorded = true;
  }
  for (int c = 0; c < vol::kClusterCount; ++c) {
    ClusterView& view = views[static_cast<std::size_t>(c)];
    const auto at = static_cast<std::size_t>(c);
    view.state = stateOf(c, view, missingFrom[at], marks[at]);
  }
  return views;
}

}  // namespace web
