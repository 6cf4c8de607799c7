#include "report/sector_text.h"

#include <algorithm>
#include <utility>

#include "report/phrases.h"
#include "report/words.h"
#include "volume/volume.h"

namespace report {

using check::DiskReport;
using check::kZeros;
using check::MissingSector;

// "zeros", "disk 0's bytes"
std::string sourceText(int from) {
  return from == kZeros ? "zeros" : "disk " + std::to_string(from) + "'s bytes";
}

namespace {

// "(written as zeros)", "(1 byte read, the rest written as disk 0's bytes)"
std::string writtenText(int present, int from) {
  if (present == 0) return "(written as " + sourceText(from) + ")";
  return "(" + plural(present, "byte", "bytes") + " read, the rest written as " + sourceText(from) +
         ")";
}

// The sectors of clusters `first` to `last`, which follow each other along
// the tracks: "track 2 R3", "track 2 R3-R5", "track 2 R3 to track 4 R1".
std::string sectorSpan(int first, int last) {
  const int firstTrack = vol::trackOf(first);
  const int lastTrack = vol::trackOf(last);
  const int firstR = vol::sectorIdOf(first);
  const int lastR = vol::sectorIdOf(last);
  const std::string start = "track " + std::to_string(firstTrack) + " R" + std::to_string(firstR);
  if (firstTrack != lastTrack) {
    return start + " to track " + std::to_string(lastTrack) + " R" + std::to_string(lastR);
  }
  return lastR > firstR ? start + "-R" + std::to_string(lastR) : start;
}

// Runs of clusters that follow each other, as (first, last).
std::vector<std::pair<int, int>> runsOf(const std::vector<int>& clusters) {
  std::vector<std::pair<int, int>> runs;
  for (int c : clusters) {
    if (!runs.empty() && runs.back().second + 1 == c) {
      runs.back().second = c;
    } else {
      runs.emplace_back(c, c);
    }
  }
  return runs;
}

}  // namespace

// The sectors of the clusters, in ascending order. The same sectors of
// several tracks are told by their tracks ("tracks 2-5,9, every sector",
// "R2-R5 of tracks 1-79"), others by their runs ("track 2 R3-R5, track 9
// R1").
std::string sectorList(const std::vector<int>& clusters) {
  const std::vector<std::pair<int, int>> runs = runsOf(clusters);
  std::vector<int> tracks;
  int firstR = -1;
  int lastR = -1;
  bool sameSectors = true;
  for (const auto& [first, last] : runs) {
    for (int t = vol::trackOf(first); t <= vol::trackOf(last); ++t) {
      const int from = vol::sectorIdOf(std::max(first, vol::clusterAt(t, vol::kFirstSectorId)));
      const int to = vol::sectorIdOf(std::min(last, vol::clusterAt(t, vol::kLastSectorId)));
      if (tracks.empty()) {
        firstR = from;
        lastR = to;
      }
      sameSectors = sameSectors && from == firstR && to == lastR;
      tracks.push_back(t);
    }
  }
  const std::string trackList = (tracks.size() == 1 ? "track " : "tracks ") + numberRanges(tracks);
  if (sameSectors && firstR == vol::kFirstSectorId && lastR == vol::kLastSectorId) {
    return trackList + ", every sector";
  }
  if (sameSectors && tracks.size() > 1) {
    return "R" + std::to_string(firstR) + (lastR > firstR ? "-R" + std::to_string(lastR) : "") +
           " of " + trackList;
  }
  std::string out;
  for (const auto& [first, last] : runs) out += (out.empty() ? "" : ", ") + sectorSpan(first, last);
  return out;
}

// Adds `cluster` to the group of its cause, a new one when there is none
// yet; returns the group's index.
std::size_t addToCause(std::vector<CauseGroup>& groups, const Cause& cause, int cluster) {
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].cause.groupsWith(cause)) {
      groups[g].clusters.push_back(cluster);
      return g;
    }
  }
  groups.push_back({cause, {cluster}});
  return groups.size() - 1;
}

std::string causeText(const Cause& cause) {
  return whySentence(cause.why, cause.present) + std::string(" ") +
         writtenText(cause.present, cause.writtenFrom);
}

// "cluster 9", "clusters 9-12,15"
std::string clustersText(const std::vector<int>& clusters) {
  return (clusters.size() == 1 ? "cluster " : "clusters ") + numberRanges(clusters);
}

// Missing clusters of a file, all for one cause; their sectors too when
// they follow each other.
std::string missingText(const CauseGroup& group) {
  std::string out = clustersText(group.clusters);
  if (runsOf(group.clusters).size() == 1) out += " (" + sectorList(group.clusters) + ")";
  return out + " not read: " + causeText(group.cause);
}

// The disk's missing sectors grouped by cause, in the order each cause is
// first met.
std::vector<CauseGroup> sectorCauseGroups(const DiskReport& disk,
                                          std::vector<std::size_t>* groupOfSector) {
  std::vector<CauseGroup> groups;
  for (const MissingSector& sector : disk.missingSectors) {
    const std::size_t group = addToCause(groups, {sector.why, sector.writtenFrom, sector.present},
                                         vol::clusterAt(sector.track, sector.r));
    if (groupOfSector != nullptr) groupOfSector->push_back(group);
  }
  return groups;
}

}  // namespace report
