#include "mend/report.h"

#include <algorithm>
#include <cstdio>

#include "check/check_report.h"
#include "common/json_writer.h"
#include "volume/volume.h"

namespace mend {

namespace {

// The drive's status byte by its high nibble: the checker's word for a read
// error; a clean read and a read that met a deleted mark are no error, but
// the report names them too.
const char* statusMeaning(int status) {
  const char* error = check::meaningWord(status);
  if (*error != '\0') return error;
  return (status >> 4) == (check::kStatusDeletedData >> 4) ? "deleted-mark" : "none";
}

void countFile(const check::FileReport& file, FileCounts& counts) {
  ++counts.files;
  switch (file.status) {
    case check::FileStatus::kOk:
      ++counts.ok;
      break;
    case check::FileStatus::kSuspect:
      ++counts.suspect;
      break;
    case check::FileStatus::kDamaged:
      ++counts.damaged;
      break;
    default:
      ++counts.other;
      break;
  }
}

bool decidesStatus(const SectorKey& key, const DiskMend& disk) {
  return disk.volume && isVolumeSector(key);
}

int statusOf(const MendReport& report) {
  for (const DiskMend& disk : report.disks) {
    if (!disk.volume) continue;
    if (!disk.missing.empty()) return 1;
    for (const auto& c : disk.conflicts) {
      if (decidesStatus(c.sector, disk)) return 1;
    }
    for (const auto& e : disk.fromErrors) {
      if (decidesStatus(e.sector, disk)) return 1;
    }
    for (const auto& s : disk.shortCopies) {
      if (decidesStatus(s.sector, disk)) return 1;
    }
  }
  return 0;
}

std::string sectorText(const SectorKey& s) {
  char text[64];
  (void)std::snprintf(text, sizeof text, "track %d C%d H%d R%d N%d", s.track, s.c, s.h, s.r, s.n);
  return text;
}

std::string hexByte(int value) {
  char text[8];
  (void)std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

std::string plural(long long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

const char* inputFindingText(InputFindingKind kind) {
  switch (kind) {
    case InputFindingKind::kTooManyDisks:
      return "its size fields chain on past the 64th disk; the disks after it are left out";
    case InputFindingKind::kSizePastEnd:
      return "the disk's size field runs past the end of the image";
    case InputFindingKind::kTrackPastDisk:
      return "a track offset lies past the disk's size; the track is left out";
    case InputFindingKind::kTrackPastImage:
      return "a track starts at or past the end of the image; it is left out";
    case InputFindingKind::kSharedOffset:
      return "two tracks name the same offset; in OUT they name one copy of its records";
    case InputFindingKind::kDataPastTrack:
      return "a record's data runs on into the next track's bytes; kept whole";
    case InputFindingKind::kRecordPastDisk:
      return "a record lies outside its disk's size; kept as the walk finds it";
    case InputFindingKind::kCutEnd:
      return "the image ends inside a record; what is there is kept";
    case InputFindingKind::kRecordLimit:
      return "a track holds more than 256 records; the first 256 are kept";
  }
  return "";
}

const char* diskFindingText(DiskFindingKind kind) {
  switch (kind) {
    case DiskFindingKind::kNameDiffers:
      return "names the disk otherwise";
    case DiskFindingKind::kMediaDiffers:
      return "gives another media byte";
    case DiskFindingKind::kLayoutDiffers:
      return "holds records on other tracks";
    case DiskFindingKind::kDifferentDisks:
      return "alone: most sectors clean in two inputs differ, so the dumps look like different "
             "disks and are not merged";
    case DiskFindingKind::kTrackFull:
      return "adds records to a track past the 256 a scan takes; those past it are left out";
  }
  return "";
}

std::string groupsText(const std::vector<std::vector<int>>& groups) {
  std::string out;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (g > 0) out += " | ";
    for (std::size_t i = 0; i < groups[g].size(); ++i) {
      if (i > 0) out += " ";
      out += std::to_string(groups[g][i]);
    }
  }
  return out;
}

void appendDiskText(const MendReport& report, const DiskMend& disk, std::string& out) {
  out += "disk " + std::to_string(disk.index) + ": " + plural(disk.sectors, "sector", "sectors");
  std::string from;
  for (std::size_t k = 0; k < disk.from.size(); ++k) {
    if (disk.from[k] == 0) continue;
    from += (from.empty() ? "" : ", ") + std::to_string(disk.from[k]) + " from input " +
            std::to_string(k);
  }
  if (report.inputs.size() > 1 && !from.empty()) out += " (" + from + ")";
  out += ", " + std::to_string(disk.countsRewritten) + " sector counts rewritten, size " +
         std::to_string(disk.newSize) + " (was";
  for (const auto& old : disk.oldSize) out += " " + (old ? std::to_string(*old) : "-");
  out += ")\n";
  for (const DiskFinding& finding : disk.findings) {
    out += "  input " + std::to_string(finding.input) + " " + diskFindingText(finding.kind);
    if (finding.kind == DiskFindingKind::kDifferentDisks)
      out += " " + std::to_string(finding.input);
    out += "\n";
  }
  for (const Conflict& c : disk.conflicts) {
    out += "  conflict: " + sectorText(c.sector) + ": clean copies differ (inputs " +
           groupsText(c.groups) + "); taken from input " + std::to_string(c.taken) + "\n";
  }
  for (const ErrorCopy& e : disk.fromErrors) {
    out += "  from errors: " + sectorText(e.sector) + ": no clean copy; taken with status " +
           hexByte(e.status) + " (" + statusMeaning(e.status) + ")" +
           (e.deleted != 0 ? ", deleted mark" : "") + " from input " + std::to_string(e.taken) +
           "\n";
  }
  for (const ShortCopy& s : disk.shortCopies) {
    out += "  short: " + sectorText(s.sector) + ": no full copy; taken with " +
           plural(s.bytes, "byte", "bytes") + " from input " + std::to_string(s.taken) + "\n";
  }
  if (!disk.missing.empty()) {
    std::string list;
    for (const Missing& m : disk.missing) {
      list += (list.empty() ? "" : ", ") + std::to_string(m.track) + "/R" + std::to_string(m.r);
    }
    out +=
        "  missing: " + plural(static_cast<long long>(disk.missing.size()), "sector", "sectors") +
        " no input holds (track/R): " + list + "\n";
  }
}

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

void writeInts(const std::vector<int>& values, JsonWriter& json) {
  json.beginArray();
  for (int value : values) json.number(value);
  json.endArray();
}

void writeConflicts(const DiskMend& disk, JsonWriter& json) {
  json.key("conflicts").beginArray();
  for (const Conflict& c : disk.conflicts) {
    json.beginObject();
    writeSectorMembers(c.sector, json);
    json.key("groups").beginArray();
    for (const std::vector<int>& group : c.groups) writeInts(group, json);
    json.endArray();
    json.key("taken").number(c.taken);
    json.endObject();
  }
  json.endArray();
}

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

void writeDiskJson(const DiskMend& disk, JsonWriter& json) {
  json.beginObject();
  json.key("index").number(disk.index);
  json.key("sectors").number(disk.sectors);
  writeInts(disk.from, json.key("from"));
  json.key("counts_rewritten").number(disk.countsRewritten);
  json.key("size").beginObject();
  json.key("old").beginArray();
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
  json.endObject();
}

}  // namespace

void judgeOutput(D88Image& out, const std::string& path, MendReport& report) {
  check::CheckOptions options;
  const check::ImageReport checked = check::checkImage(out, path, options);
  report.files = FileCounts{};
  for (DiskMend& disk : report.disks) {
    const auto found =
        std::find_if(checked.disks.begin(), checked.disks.end(),
                     [&](const check::DiskReport& d) { return d.index == disk.index; });
    disk.volume = found != checked.disks.end() && found->format == check::DiskFormat::kVolume;
    if (!disk.volume) disk.missing.clear();
  }
  for (const check::DiskReport& disk : checked.disks) {
    for (const check::FileReport& file : disk.files) countFile(file, report.files);
  }
  report.status = statusOf(report);
}

std::string renderText(const MendReport& report) {
  std::string out;
  for (std::size_t k = 0; k < report.inputs.size(); ++k) {
    const InputSummary& input = report.inputs[k];
    out += "input " + std::to_string(k) + ": " + input.path + ": " +
           plural(input.disks, "disk", "disks");
    if (input.trailingDropped > 0) {
      out +=
          ", " + plural(input.trailingDropped, "byte", "bytes") + " after the last disk left out";
    }
    out += "\n";
  }
  for (const InputFinding& finding : report.findings) {
    out += "input " + std::to_string(finding.input);
    if (finding.disk >= 0) out += ", disk " + std::to_string(finding.disk);
    if (finding.track >= 0) {
      out += ", track " + std::to_string(finding.track);
      if (finding.tracks > 1) out += " and " + plural(finding.tracks - 1, "more", "more");
    }
    out += std::string(": ") + inputFindingText(finding.kind) + "\n";
  }
  out += "wrote " + report.output + "\n";
  for (const DiskMend& disk : report.disks) appendDiskText(report, disk, out);
  const FileCounts& files = report.files;
  out += "quillonfile will now extract " + plural(files.files, "file", "files") + ": " +
         std::to_string(files.ok) + " ok, " + std::to_string(files.suspect) + " suspect, " +
         std::to_string(files.damaged) + " damaged";
  if (files.other > 0) out += ", " + std::to_string(files.other) + " otherwise";
  out += "\n";
  return out;
}

std::string renderJson(const MendReport& report) {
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
    if (f.disk >= 0) json.key("disk").number(f.disk);
    if (f.track >= 0) {
      json.key("track").number(f.track);
      json.key("tracks").number(f.tracks);
    }
    json.endObject();
  }
  json.endArray();
  json.key("disks").beginArray();
  for (const DiskMend& disk : report.disks) writeDiskJson(disk, json);
  json.endArray();
  json.key("files").beginObject();
  json.key("files").number(report.files.files);
  json.key("ok").number(report.files.ok);
  json.key("suspect").number(report.files.suspect);
  json.key("damaged").number(report.files.damaged);
  json.key("other").number(report.files.other);
  json.endObject();
  json.endObject();
  return out + "\n";
}

std::string failureText(MendResult result, const std::vector<std::string>& inputs,
                        const std::string& out, int failedInput) {
  switch (result) {
    case MendResult::kNoRecords:
      return inputs.size() == 1
                 ? "'" + inputs[0] + "' holds no disk with any sector record: not a D88 image"
                 : std::string("no image holds a disk with any sector record");
    case MendResult::kTooLarge:
      return "cannot write '" + out +
             "': the mended image would pass the 2 GiB that D88 offsets reach";
    case MendResult::kReadError:
      return "cannot read '" +
             (failedInput >= 0 && static_cast<std::size_t>(failedInput) < inputs.size()
                  ? inputs[static_cast<std::size_t>(failedInput)]
                  : std::string("an input")) +
             "'";
    case MendResult::kWritten:
    case MendResult::kWriteError:
      break;
  }
  return "cannot write '" + out + "'";
}

}  // namespace mend
