#include "web/page_view.h"

#include <array>
#include <cstddef>

#include "common/json_writer.h"
#include "report/check_sentences.h"
#include "report/words.h"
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
void writeFlags(const char* key, const check::DiskReport& disk,
                bool (*flag)(const check::FileReport&), JsonWriter& json) {
  json.key(key).beginArray();
  for (const check::FileReport& file : disk.files) json.boolean(flag(file));
  json.endArray();
}

// The clusters' states and owners: "0 3", the entries as the map's cells
// name them.
void writeClusters(const check::DiskReport& disk, JsonWriter& json) {
  const std::vector<ClusterView> views = clusterViews(disk);
  json.key("states").beginArray();
  for (const ClusterView& view : views) json.string(clusterStateWord(view.state));
  json.endArray();
  json.key("owners").beginArray();
  std::string owners;
  for (const ClusterView& view : views) {
    owners.clear();
    for (std::size_t i = 0; i < view.owners.size(); ++i) {
      if (i > 0) owners += ' ';
      owners += std::to_string(view.owners[i]);
    }
    json.string(owners);
  }
  json.endArray();
}

// ---- the sentences the checker's table tells of the disk, each whole: the
// page shows these and words none of its own. The cause of each missing
// sector is by its index in the report's missing_sectors.
void writeDiskSentences(const check::DiskReport& disk, JsonWriter& json) {
  json.key("format").string(report::formatSentence(disk.format));
  json.key("sources").string(report::sourcesSentence(disk));
  json.key("findings").strings(report::diskFindingSentences(disk));
  std::vector<std::string> missing = report::missingSectorSentences(disk);
  const std::string countZero = report::countZeroSentence(disk);
  if (!countZero.empty()) missing.push_back(countZero);
  json.key("missing").strings(missing);
  json.key("mend").string(report::mendSentence(disk));
  json.key("recorded").strings(report::recordedSentences(disk));
  const report::SectorCauses causes = report::sectorCauses(disk);
  json.key("causes").strings(causes.texts);
  json.key("cause_of_sector").numbers(causes.causeOfSector);
  json.key("file_findings").beginArray();
  for (const check::FileReport& file : disk.files) {
    json.strings(report::fileFindingSentences(file, disk.index));
  }
  json.endArray();
}

// The names each entry's bytes are saved under by themselves.
void writeSavedNames(const check::DiskReport& disk, JsonWriter& json) {
  json.key("saved_names").beginArray();
  for (const check::FileReport& file : disk.files) json.string(savedName(file.name, file.entry));
  json.endArray();
}

void writeDiskView(const check::DiskReport& disk, JsonWriter& json) {
  json.beginObject();
  json.key("reached").boolean(disk.reached);
  writeClusters(disk, json);
  writeDiskSentences(disk, json);
  json.key("zip_names").beginArray();
  for (const check::FileReport& file : disk.files) json.string(zipName(file.name));
  json.endArray();
  writeSavedNames(disk, json);
  writeFlags("written", disk, check::runWrites, json);
  writeFlags("salvage", disk, hasSalvage, json);
  json.endObject();
}

// A table's sentences by their words: {"ok":"written whole, ..."}.
template <typename Value>
void writeSentencesByWord(const WordTable<Value>& table, JsonWriter& json) {
  json.beginObject();
  for (const WordRow<Value>& row : table) json.key(row.json).string(row.sentence);
  json.endObject();
}

// What the run's exit statuses and its messages mean, by status and by the
// message's word: the page tells them beside what the run printed.
void writeRunWords(JsonWriter& json) {
  json.key("run_statuses").beginObject();
  for (const RunStatusText& row : kRunStatuses) {
    json.key(std::to_string(row.status)).string(row.sentence);
  }
  json.endObject();
  json.key("run_messages").beginObject();
  for (const RunMessageText& row : kRunMessages) json.key(row.word).string(row.sentence);
  json.endObject();
}

// The map's states in the order the legend tells them, and each status's
// sentence by its word.
void writeWords(JsonWriter& json) {
  json.key("words").beginObject();
  writeMarkedWords(kClusterStateWords, json.key("cluster_states"));
  writeSentencesByWord(report::kStatusWords, json.key("statuses"));
  writeSentencesByWord(kDiskNoteWords, json.key("disk_notes"));
  writeRunWords(json);
  json.endObject();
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
void writeImageNotes(const check::ImageReport& report, JsonWriter& json) {
  json.key("saved_name").string(savedImageName(report.image));
  json.key("not_a_disk_image").string(notADiskImageSentence(report));
}

}  // namespace

void writeGeometry(JsonWriter& json) {
  const auto part = [&json](const char* name, const char* mark, int first, int last) {
    json.beginObject();
    json.key("name").string(name);
    json.key("state").string(clusterStateWord(ClusterState::kSystem));
    json.key("mark").string(mark);
    json.key("first").number(first);
    json.key("last").number(last);
    json.endObject();
  };
  json.key("geometry").beginObject();
  json.key("tracks").number(vol::kTrackCount);
  json.key("sectors_per_track").number(vol::kSectorsPerTrack);
  json.key("first_sector").number(vol::kFirstSectorId);
  json.key("clusters").number(vol::kClusterCount);
  json.key("unread_track").number(vol::trackOf(vol::kLastTrack0Cluster));
  json.key("system_track").number(vol::kSystemTrack);
  json.key("parts").beginArray();
  part("the FAT", "F", vol::kFatCluster, vol::kFatCluster);
  part("the directory", "D", vol::kFirstDirectoryCluster, vol::kLastDirectoryCluster);
  json.endArray();
  json.endObject();
}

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
  std::string out;
  JsonWriter json(out);
  json.beginObject();
  json.key("summary").string(report::summaryLine(report));
  json.key("tree_files").number(tree.files);
  json.key("tree_bytes").number(tree.bytes);
  json.key("findings").strings(report::imageFindingSentences(report));
  json.key("ignored").strings(report::ignoredSentences(report));
  writeImageNotes(report, json);
  writeGeometry(json);
  writeWords(json);
  json.key("disks").beginArray();
  for (const check::DiskReport& disk : report.disks) writeDiskView(disk, json);
  json.endArray();
  json.endObject();
  return out;
}

}  // namespace web
