#include "web/page_view.h"

#include "check/render.h"
#include "web/cluster_states.h"
#include "web/zip_name.h"

namespace web {

namespace {

// A file the run writes stays unless a later one of the same name replaces it.
bool staysInTree(const check::FileReport& file) {
  return check::runWrites(file) && file.status != check::FileStatus::kReplaced;
}

// What its chain holds up to where it ends or breaks is worth taking when
// the run writes none of it or stops at its break.
bool hasSalvage(const check::FileReport& file) {
  return !file.reached || file.action == EntryAction::kWriteThenEnd;
}

// One flag per entry: `"key":[true,false,...]`.
void appendFlags(const char* key, const check::DiskReport& disk,
                 bool (*flag)(const check::FileReport&), std::string& out) {
  out += ",\"";
  out += key;
  out += "\":[";
  for (std::size_t i = 0; i < disk.files.size(); ++i) {
    if (i > 0) out += ',';
    out += flag(disk.files[i]) ? "true" : "false";
  }
  out += ']';
}

// The clusters' states and owners, written as they are: 400 short strings
// of fixed words and numbers for each disk need no escaping.
void appendClusters(const check::DiskReport& disk, std::string& out) {
  const std::vector<ClusterView> views = clusterViews(disk);
  out += "\"states\":[";
  for (std::size_t c = 0; c < views.size(); ++c) {
    out += c > 0 ? ",\"" : "\"";
    out += clusterStateWord(views[c].state);
    out += '"';
  }
  // "0 3": the entries as the map's cells name them.
  out += "],\"owners\":[";
  for (std::size_t c = 0; c < views.size(); ++c) {
    out += c > 0 ? ",\"" : "\"";
    for (std::size_t i = 0; i < views[c].owners.size(); ++i) {
      if (i > 0) out += ' ';
      out += std::to_string(views[c].owners[i]);
    }
    out += '"';
  }
  out += ']';
}

void appendDiskView(const check::DiskReport& disk, std::string& out) {
  out += disk.reached ? "{\"reached\":true," : "{\"reached\":false,";
  appendClusters(disk, out);
  out += ",\"zip_names\":[";
  for (std::size_t i = 0; i < disk.files.size(); ++i) {
    if (i > 0) out += ',';
    check::appendJsonString(zipName(disk.files[i].name), out);
  }
  out += ']';
  appendFlags("written", disk, check::runWrites, out);
  appendFlags("salvage", disk, hasSalvage, out);
  out += '}';
}

// Where the clusters lie, for the map: cluster = sectors_per_track * track +
// R - first_r; the clusters of track 0, the FAT and the directory.
void appendGeometry(std::string& out) {
  const auto pair = [](int first, int last) {
    return "[" + std::to_string(first) + "," + std::to_string(last) + "]";
  };
  out += "\"geometry\":{\"tracks\":" + std::to_string(vol::kTrackCount) +
         ",\"sectors_per_track\":" + std::to_string(vol::kSectorsPerTrack) +
         ",\"first_r\":" + std::to_string(vol::kFirstSectorId) +
         ",\"clusters\":" + std::to_string(vol::kClusterCount) +
         ",\"track0_clusters\":" + pair(0, vol::kLastTrack0Cluster) +
         ",\"fat_cluster\":" + std::to_string(vol::kFatCluster) + ",\"directory_clusters\":" +
         pair(vol::kFirstDirectoryCluster, vol::kLastDirectoryCluster) + "}";
}

}  // namespace

TreeSize treeSize(const check::ImageReport& report) {
  TreeSize size;
  for (const check::DiskReport& disk : report.disks) {
    for (const check::FileReport& file : disk.files) {
      if (!staysInTree(file)) continue;
      ++size.files;
      size.bytes += file.bytes;
    }
  }
  return size;
}

std::string pageViewJson(const check::ImageReport& report) {
  const TreeSize tree = treeSize(report);
  std::string out = "{\"summary\":";
  check::appendJsonString(summaryLine(report), out);
  out += ",\"tree_files\":" + std::to_string(tree.files) +
         ",\"tree_bytes\":" + std::to_string(tree.bytes) + ",\"disks\":[";
  for (std::size_t i = 0; i < report.disks.size(); ++i) {
    if (i > 0) out += ",";
    appendDiskView(report.disks[i], out);
  }
  out += "],";
  appendGeometry(out);
  out += '}';
  return out;
}

}  // namespace web
