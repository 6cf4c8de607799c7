#include "web/page_view.h"

#include <nlohmann/json.hpp>

#include "check/render.h"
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

void appendDiskView(const check::DiskReport& disk, bool reached, std::string& out) {
  out += reached ? "{\"reached\":true," : "{\"reached\":false,";
  appendClusters(disk, out);
  out += ",\"zip_names\":[";
  for (std::size_t i = 0; i < disk.files.size(); ++i) {
    if (i > 0) out += ',';
    check::appendJsonString(zipName(disk.files[i].name), out);
  }
  out += "]}";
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
  const json head = {
      {"summary", summaryLine(report)}, {"tree_files", tree.files}, {"tree_bytes", tree.bytes}};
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
