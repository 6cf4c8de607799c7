#include "web/page_view.h"

#include <array>
#include <cstddef>

#include "check/render.h"
#include "check/words.h"
#include "volume/run_messages.h"
#include "volume/volume.h"
#include "web/cluster_states.h"
#include "web/containers.h"
#include "web/disk_notes.h"
#include "web/zip_name.h"

namespace web {

namespace {

// A file the run writes stays unless a later one of the same name replaces it.
bool staysInTree(const check::FileReport& file) {
  return check::runWrites(file) && file.status != check::FileStatus::kReplaced;
}

// What its chain holds up to where it ends or breaks is worth taking when
// the run writes none of it (it stops before the entry, or passes over its
// name) or stops at its break.
bool hasSalvage(const check::FileReport& file) {
  return !file.reached || file.action == EntryAction::kPassOver ||
         file.action == EntryAction::kWriteThenEnd;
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
  out += ",\"mend\":";
  check::appendJsonString(check::mendSentence(disk), out);
  out += ",\"recorded\":";
  appendStrings(check::recordedSentences(disk), out);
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

// The names each entry's bytes are saved under by themselves.
void appendSavedNames(const check::DiskReport& disk, std::string& out) {
  out += ",\"saved_names\":[";
  for (std::size_t i = 0; i < disk.files.size(); ++i) {
    if (i > 0) out += ',';
    check::appendJsonString(savedName(disk.files[i].name, disk.files[i].entry), out);
  }
  out += ']';
}

void appendDiskView(const check::DiskReport& disk, std::string& out) {
  out += disk.reached ? "{\"reached\":true," : "{\"reached\":false,";
  appendClusters(disk, out);
  out += ',';
  appendDiskSentences(disk, out);
  out += ",\"zip_names\":[";
  for (std::size_t i = 0; i < disk.files.size(); ++i) {
    if (i > 0) out += ',';
    check::appendJsonString(zipName(disk.files[i].name), out);
  }
  out += ']';
  appendSavedNames(disk, out);
  appendFlags("written", disk, check::runWrites, out);
  appendFlags("salvage", disk, hasSalvage, out);
  out += '}';
}

// ---- the disk's geometry as the map draws it: how clusters lie on the
// tracks, and which of them the run never reads or holds the FAT and the
// directory (the parts of the system track, each with the state its
// clusters have and the mark that tells them apart), so that the page
// knows none of it itself.
void appendGeometry(std::string& out) {
  const auto part = [&out](const char* name, const char* mark, int first, int last) {
    out += "{\"name\":\"";
    out += name;
    out += "\",\"state\":\"";
    out += clusterStateWord(ClusterState::kSystem);
    out += "\",\"mark\":\"";
    out += mark;
    out += "\",\"first\":" + std::to_string(first) + ",\"last\":" + std::to_string(last) + "}";
  };
  out += "\"geometry\":{\"tracks\":" + std::to_string(vol::kTrackCount) +
         ",\"sectors_per_track\":" + std::to_string(vol::kSectorsPerTrack) +
         ",\"first_sector\":" + std::to_string(vol::kFirstSectorId) +
         ",\"clusters\":" + std::to_string(vol::kClusterCount) +
         ",\"unread_track\":" + std::to_string(vol::trackOf(vol::kLastTrack0Cluster)) +
         ",\"system_track\":" + std::to_string(vol::kSystemTrack) + ",\"parts\":[";
  part("the FAT", "F", vol::kFatCluster, vol::kFatCluster);
  out += ',';
  part("the directory", "D", vol::kFirstDirectoryCluster, vol::kLastDirectoryCluster);
  out += "]}";
}

// A table's sentences by their words: {"ok":"written whole, ..."}.
template <typename Value, std::size_t N>
void appendSentencesByWord(const std::array<check::Word<Value>, N>& table, std::string& out) {
  out += '{';
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += ',';
    check::appendJsonString(table[i].json, out);
    out += ':';
    check::appendJsonString(table[i].sentence, out);
  }
  out += '}';
}

// What the run's exit statuses and its messages mean, by status and by the
// message's word: the page tells them beside what the run printed.
void appendRunWords(std::string& out) {
  out += ",\"run_statuses\":{";
  bool first = true;
  for (const RunStatusText& row : kRunStatuses) {
    if (!first) out += ',';
    first = false;
    out += '"' + std::to_string(row.status) + "\":";
    check::appendJsonString(row.sentence, out);
  }
  out += "},\"run_messages\":{";
  first = true;
  for (const RunMessageText& row : kRunMessages) {
    if (!first) out += ',';
    first = false;
    check::appendJsonString(row.word, out);
    out += ':';
    check::appendJsonString(row.sentence, out);
  }
  out += '}';
}

// The map's states in the order the legend tells them, and each status's
// sentence by its word.
void appendWords(std::string& out) {
  out += "\"words\":{\"cluster_states\":[";
  bool first = true;
  for (const ClusterStateWord& row : kClusterStateWords) {
    if (!first) out += ',';
    first = false;
    out += "{\"state\":";
    check::appendJsonString(row.json, out);
    out += ",\"mark\":";
    check::appendJsonString(row.mark, out);
    out += ",\"sentence\":";
    check::appendJsonString(row.sentence, out);
    out += '}';
  }
  out += "],\"statuses\":";
  appendSentencesByWord(check::kStatusWords, out);
  out += ",\"disk_notes\":";
  appendSentencesByWord(kDiskNoteWords, out);
  appendRunWords(out);
  out += '}';
}

// "D88", "D88 and IMD", "D88, IMD and raw".
std::string containerList() {
  std::string list;
  for (std::size_t i = 0; i < kContainerNames.size(); ++i) {
    if (i > 0) list += i + 1 == kContainerNames.size() ? " and " : ", ";
    list += kContainerNames[i];
  }
  return list;
}

// A file with no disk in it, or whose every disk holds no sector record at
// all, is most likely no disk image at all: the page says so first, and
// which images it reads, before what the checker finds in it. Else "".
std::string notADiskImageSentence(const check::ImageReport& report) {
  for (const check::DiskReport& disk : report.disks) {
    if (disk.format != check::DiskFormat::kEmpty) return "";
  }
  return report.image + " does not look like a disk image: this page reads " + containerList() +
         " images";
}

// The image's own name as the downloads take it, and whether it looks like
// a disk image.
void appendImageNotes(const check::ImageReport& report, std::string& out) {
  out += ",\"saved_name\":";
  check::appendJsonString(savedImageName(report.image), out);
  out += ",\"not_a_disk_image\":";
  check::appendJsonString(notADiskImageSentence(report), out);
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
         ",\"tree_bytes\":" + std::to_string(tree.bytes) + ",\"findings\":";
  appendStrings(check::imageFindingSentences(report), out);
  out += ",\"ignored\":";
  appendStrings(check::ignoredSentences(report), out);
  appendImageNotes(report, out);
  out += ',';
  appendGeometry(out);
  out += ',';
  appendWords(out);
  out += ",\"disks\":[";
  for (std::size_t i = 0; i < report.disks.size(); ++i) {
    if (i > 0) out += ",";
    appendDiskView(report.disks[i], out);
  }
  out += "]}";
  return out;
}

}  // namespace web
