#ifndef QUILLONFILE_WEB_PAGE_VIEW_H
#define QUILLONFILE_WEB_PAGE_VIEW_H

#include <cstdint>
#include <string>

#include "check/check_report.h"
#include "common/json_writer.h"
#include "common/word_table.h"

namespace web {

// The tree the run leaves: the files it writes, less those a later file of
// the same name replaces.
struct TreeSize {
  int files = 0;
  std::int64_t bytes = 0;
};
TreeSize treeSize(const check::ImageReport& report);

// What the page shows beside the checker's report, as one JSON document:
// the checker's summary line, the size of the tree, the sentences the
// table tells of the image's own findings and of what the run ignores, the
// image's name as its downloads take it ("saved_name"), the sentence that
// says first that a file does not look like a disk image, and which images
// the page reads ("not_a_disk_image", "" for one that does), the
// disks' geometry ("geometry": how clusters lie on the tracks, the track
// the run never reads, and the clusters of the FAT and the directory), the
// words of the map's states, of the statuses and of the notes on a disk
// the table tells nothing of, what the run's exit statuses and messages
// mean, and for each disk whether the run reaches it, its clusters' states
// and owners, the sentences the checker's table tells of it (among them
// the sectors whose records say more than a clean read) and of each of its
// files, its files' names as the zip writes them and as their bytes are
// saved by themselves ("saved_names") and, entry by entry,
// whether the run writes a file for it ("written") and whether its chain
// is worth taking as it stands ("salvage").
std::string pageViewJson(const check::ImageReport& report);

// The disks' geometry as the maps draw it ("geometry"): how clusters lie
// on the tracks, and which of them the run never reads or holds the FAT
// and the directory (the parts of the system track, each with the state
// its clusters have and the mark that tells them apart), so that the page
// knows none of it itself.
void writeGeometry(JsonWriter& json);

// A map's states in the order its legend tells them: each one's word
// ("state"), mark and sentence.
template <typename Enum>
void writeMarkedWords(const MarkedWordTable<Enum>& table, JsonWriter& json) {
  json.beginArray();
  for (const MarkedWordRow<Enum>& row : table) {
    json.beginObject();
    json.key("state").string(row.json);
    json.key("mark").string(row.mark);
    json.key("sentence").string(row.sentence);
    json.endObject();
  }
  json.endArray();
}

}  // namespace web

#endif
