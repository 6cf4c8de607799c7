/*
 * Writes a mend report as one JSON document, handed out in pieces. writeJson appends to one string
 * through one JsonWriter, and the helpers take that same writer and what they tell of. Each helper
 * closes the arrays and objects it opens, so its caller goes on at the nesting it left. The string
 * is sent and cleared between disks while the writer carries on, so the pieces are valid JSON only
 * when joined in order.
 */
#include "report/mend_json.h"

#include "common/json_writer.h"
#include "report/mend_words.h"

namespace report {

using mend::Conflict;
using mend::DiskFinding;
using mend::DiskMend;
using mend::ErrorCopy;
using mend::InputFinding;
using mend::InputSummary;
using mend::MendReport;
using mend::Missing;
using mend::RebuiltSector;
using mend::SectorKey;
using mend::ShortCopy;

namespace {

// The report's JSON is indented by two spaces.
constexpr int kJsonIndent = 2;

// The sector's members, in an object already begun.
void writeSectorMembers(const SectorKey& s, JsonWriter& json) {
  json.key("track").number(s.track);
  json.key("c").number(s.c);
  json.key("h").number(s.h);
  json.key("r").number(s.r);
  json.key("n").number(s.n);
}

void writeConflicts(const DiskMend& disk, JsonWriter& json) {
  json.key("conflicts").beginArray();
  for (const Conflict& c : disk.conflicts) {
    json.beginObject();
    writeSectorMembers(c.sector, json);
    json.key("groups").beginArray();
    // Each group becomes an inner array of input indexes: inputs 0 and 2 agreeing against input 1
    // gives [[0, 2], [1]].
    for (const std::vector<int>& group : c.groups) json.numbers(group);
    json.endArray();
    json.key("taken").number(c.taken);
    json.endObject();
  }
  json.endArray();
}

// The three lists are written even when empty, so a script finds their keys in each disk's object.
void writeCopies(const DiskMend& disk, JsonWriter& json) {
  json.key("from_errors").beginArray();
  for (const ErrorCopy& e : disk.fromErrors) {
    json.beginObject();
    writeSectorMembers(e.sector, json);
    json.key("status").number(e.status);
    json.key("meaning").string(statusMeaning(e.status));
    json.key("deleted").boolean(e.deleted != 0);
    json.key("taken").number(e.taken);
    json.endObject();
  }
  json.endArray();
  json.key("rebuilt").beginArray();
  for (const RebuiltSector& r : disk.rebuilt) {
    json.beginObject();
    writeSectorMembers(r.sector, json);
    json.key("copies").numbers(mend::inputsOf(r.copies));
    json.key("differing").number(r.differing);
    json.key("ties").number(r.ties);
    json.endObject();
  }
  json.endArray();
  json.key("short").beginArray();
  for (const ShortCopy& s : disk.shortCopies) {
    json.beginObject();
    writeSectorMembers(s.sector, json);
    json.key("bytes").number(s.bytes);
    json.key("taken").number(s.taken);
    json.endObject();
  }
  json.endArray();
}

// Where each sector of the volume's 80 tracks came from, an array of R1 to
// R5 per track: an input's index, null, or "rebuilt".
void writeSources(const DiskMend& disk, JsonWriter& json) {
  json.key("sources").beginArray();
  for (const auto& track : disk.sources) {
    json.beginArray();
    for (const int source : track) {
      // The two special values share an int with real input indexes, so they are tested first;
      // otherwise they would go out as the number of an input.
      if (source == mend::kNoSource) {
        json.null();
      } else if (source == mend::kRebuiltSource) {
        json.string(kRebuiltSourceWord);
      } else {
        json.number(source);
      }
    }
    json.endArray();
  }
  json.endArray();
}

void writeDiskJson(const DiskMend& disk, JsonWriter& json) {
  json.beginObject();
  json.key("index").number(disk.index);
  json.key("sectors").number(disk.sectors);
  // The position in this array is the input's index, so an input that gave no sectors keeps its 0.
  json.key("from").numbers(disk.from);
  json.key("counts_rewritten").number(disk.countsRewritten);
  json.key("size").beginObject();
  json.key("old").beginArray();
  // An entry without a value becomes null rather than being left out, so later ones keep their
  // position: none and then 1000 gives [null, 1000].
  for (const auto& size : disk.oldSize) {
    if (size) {
      json.number(*size);
    } else {
      json.null();
    }
  }
  json.endArray();
  json.key("new").number(disk.newSize);
  json.endObject();
  writeConflicts(disk, json);
  writeCopies(disk, json);
  json.key("missing").beginArray();
  for (const Missing& m : disk.missing) {
    json.beginObject().key("track").number(m.track).key("r").number(m.r).endObject();
  }
  json.endArray();
  json.key("findings").beginArray();
  for (const DiskFinding& f : disk.findings) {
    json.beginObject();
    json.key("input").number(f.input);
    json.key("kind").string(diskFindingWord(f.kind));
    json.endObject();
  }
  json.endArray();
  writeSources(disk, json);
  json.endObject();
}

}  // namespace

void writeJson(const MendReport& report, const Sink& sink) {
  std::string out;
  JsonWriter json(out, kJsonIndent);
  json.beginObject();
  json.key("inputs").beginArray();
  for (const InputSummary& input : report.inputs) {
    json.beginObject();
    json.key("path").string(input.path);
    json.key("disks").number(input.disks);
    json.key("trailing_dropped").number(input.trailingDropped);
    json.endObject();
  }
  json.endArray();
  json.key("output").string(report.output);
  json.key("status").number(report.status);
  json.key("findings").beginArray();
  for (const InputFinding& f : report.findings) {
    json.beginObject();
    json.key("input").number(f.input);
    json.key("kind").string(inputFindingWord(f.kind));
    // A negative disk or track means the finding names none; the key is then absent, not null.
    if (f.disk >= 0) json.key("disk").number(f.disk);
    if (f.track >= 0) {
      // The count includes the named track: track 3 with tracks 3 stands for it and two more.
      json.key("track").number(f.track);
      json.key("tracks").number(f.tracks);
    }
    json.endObject();
  }
  json.endArray();
  json.key("disks").beginArray();
  // Each disk's object as a piece of its own: an image of many disks, each
  // with long lists, is never held whole.
  for (const DiskMend& disk : report.disks) {
    // Sends what was written since the last piece: first the head, then the disk before this one.
    // The last disk's object goes out with the closing part, so two disks make three pieces and a
    // report without disks makes one. Clearing must come after sending, or the text would be lost.
    sink(out);
    out.clear();
    writeDiskJson(disk, json);
  }
  json.endArray();
  json.key("files").beginObject();
  json.key("files").number(report.files.files);
  json.key("ok").number(report.files.ok);
  json.key("suspect").number(report.files.suspect);
  json.key("damaged").number(report.files.damaged);
  json.key("other").number(report.files.other);
  json.endObject();
  json.endObject();
  out += '\n';
  sink(out);
}

std::string renderJson(const MendReport& report) {
  std::string out;
  writeJson(report, [&out](const std::string& piece) { out += piece; });
  return out;
}

}  // namespace report
