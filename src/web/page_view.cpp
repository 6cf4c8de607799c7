#include "web/page_view.h"

#include <nlohmann/json.hpp>

#include "check/render.h"
#include "check/words.h"
#include "volume/volume.h"
#include "web/cluster_states.h"
#include "web/zip_name.h"

namespace web {

namespace {

using json = nlohmann::ordered_json;

bool staysInTree(check::FileStatus status) {
  return status == check::FileStatus::kOk || status == check::FileStatus::kDamaged ||
         status == check::FileStatus::kBroken;
}

bool hasBrokenFile(const check::DiskReport& disk) {
  for (const check::FileReport& file : disk.files) {
    if (file.status == check::FileStatus::kBroken) return true;
  }
  return false;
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

void appendStrings(const std::vector<std::string>& texts, std::string& out) {
  out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    check::appendJsonString(texts[i], out);
  }
  out += ']';
}

// ---- the sentences the checker's table tells of the disk, each whole: the
// page shows these and words none of its own. The cause of each missing
// sector is by its index in the report's missing_sectors.
void appendDiskSentences(const check::DiskReport& disk, std::string& out) {
  out += "\"format\":";
  check::appendJsonString(check::formatSentence(disk.format), out);
  out += ",\"sources\":";
  check::appendJsonString(check::sourcesSentence(disk), out);
  out += ",\"findings\":";
  appendStrings(check::diskFindingSentences(disk), out);
  std::vector<std::string> missing = check::missingSectorSentences(disk);
  const std::string countZero = check::countZeroSentence(disk);
  if (!countZero.empty()) missing.push_back(countZero);
  out += ",\"missing\":";
  appendStrings(missing, out);
  const check::SectorCauses causes = check::sectorCauses(disk);
  out += ",\"causes\":";
  appendStrings(causes.texts, out);
  out += ",\"cause_of_sector\":[";
  for (std::size_t i = 0; i < causes.causeOfSector.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(causes.causeOfSector[i]);
  }
  out += "],\"file_findings\":[";
  for (std::size_t i = 0; i < disk.files.size(); ++i) {
    if (i > 0) out += ',';
    appendStrings(check::fileFindingSentences(disk.files[i], disk.index), out);
  }
  out += ']';
}

void appendDiskView(const check::DiskReport& disk, bool reached, std::string& out) {
  out += reached ? "{\"reached\":true," : "{\"reached\":false,";
  appendClusters(disk, out);
  out += ',';
  appendDiskSentences(disk, out);
  out += ",\"zip_names\":[";
  for (std::size_t i = 0; i < disk.files.size(); ++i) {
    if (i > 0) out += ',';
    check::appendJsonString(zipName(disk.files[i].name), out);
  }
  out += "]}";
}

// ---- the disk's geometry as the map draws it: how clusters lie on the
// tracks, and which of them the run never reads or holds the FAT and the
// directory (the parts of the system track, each with the state its
// clusters have and the mark that tells them apart), so that the page
// knows none of it itself.
json geometryJson() {
  return {{"tracks", vol::kTrackCount},
          {"sectors_per_track", vol::kSectorsPerTrack},
          {"first_sector", vol::kFirstSectorId},
          {"clusters", vol::kClusterCount},
          {"unread_track", check::kLastTrack0Cluster / vol::kSectorsPerTrack},
          {"system_track", vol::kSystemTrack},
          {"parts", json::array({
                        {{"name", "the FAT"},
                         {"state", clusterStateWord(ClusterState::kSystem)},
                         {"mark", "F"},
                         {"first", check::kFatCluster},
                         {"last", check::kFatCluster}},
                        {{"name", "the directory"},
                         {"state", clusterStateWord(ClusterState::kSystem)},
                         {"mark", "D"},
                         {"first", check::kFatCluster + 1},
                         {"last", check::kLastSystemCluster}},
                    })}};
}

// The map's states in the order the legend tells them, and each status's
// sentence by its word.
json wordsJson() {
  json states = json::array();
  for (const ClusterStateWord& row : kClusterStateWords) {
    states.push_back({{"state", row.json}, {"mark", row.mark}, {"sentence", row.sentence}});
  }
  json statuses = json::object();
  for (const auto& row : check::kStatusWords) statuses[row.json] = row.sentence;
  return {{"cluster_states", states}, {"statuses", statuses}};
}

}  // namespace

TreeSize treeSize(const check::ImageReport& report) {
  TreeSize size;
  for (const check::DiskReport& disk : report.disks) {
    for (const check::FileReport& file : disk.files) {
      if (!staysInTree(file.status)) continue;
      ++size.files;
      size.bytes += file.bytes;
    }
  }
  return size;
}

std::string pageViewJson(const check::ImageReport& report) {
  const TreeSize tree = treeSize(report);
  const json head = {{"summary", summaryLine(report)}, {"tree_files", tree.files},
                     {"tree_bytes", tree.bytes},       {"ignored", check::ignoredSentences(report)},
                     {"geometry", geometryJson()},     {"words", wordsJson()}};
  std::string out = head.dump(-1, ' ', false, json::error_handler_t::replace);
  out.pop_back();  // the closing brace: the disks follow
  out += ",\"disks\":[";
  // The run ends at the first broken chain: no later disk is reached.
  bool reached = true;
  for (std::size_t i = 0; i < report.disks.size(); ++i) {
    if (i > 0) out += ",";
    appendDiskView(report.disks[i], reached, out);
    if (hasBrokenFile(report.disks[i])) reached = false;
  }
  out += "]}";
  return out;
}

}  // namespace web
