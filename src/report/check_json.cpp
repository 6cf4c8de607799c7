/*
 * Turns a check's report into one JSON document and hands it to a sink piece by piece. writeJson
 * owns one string and one JsonWriter over it: a piece is built in the string, given to the sink
 * and cleared, while the writer keeps its place in the objects and arrays still open. The helpers
 * write at that place, so their calls must come in document order, and those that write an object
 * or array as a value leave its key to the caller.
 */
#include "report/check_json.h"

#include "common/hashes.h"
#include "common/json_writer.h"
#include "common/shift_jis_text.h"
#include "report/check_sentences.h"
#include "report/words.h"

namespace report {

using check::DiskFormat;
using check::DiskReport;
using check::FileReport;
using check::Finding;
using check::FindingKind;
using check::ImageReport;
using check::kAfterLastDisk;
using check::MissingSector;
using check::RecordedSector;
using check::SystemRole;

namespace {

// The bytes in hexadecimal, two lowercase digits each.
std::string hexBytes(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Where plain char is signed, a byte such as 0x83 would be negative and would index outside
    // the digits. Unsigned, it gives 0x83 >> 4 = 8 and 0x83 & 0x0F = 3, so "83".
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = kDigits[byte >> 4];
    out[2 * i + 1] = kDigits[byte & 0x0F];
  }
  return out;
}

// The hashes the check was asked for, each algorithm's in lower-case
// hexadecimal; nothing when it was asked for none.
void writeHashesJson(const hashes::Digests& digests, JsonWriter& json) {
  // The key is left out too, so a reader has to take a missing "hashes" as none asked for, not
  // look for an empty object.
  if (digests.empty()) return;
  json.key("hashes").beginObject();
  for (const hashes::Digest& digest : digests) {
    json.key(hashes::algorithmName(digest.algorithm)).string(digest.hex);
  }
  json.endObject();
}

// The sector a finding of what the dump recorded, or of bytes outside the
// disk, is about, and what it says of it.
void writeMarkedSectorJson(const Finding& finding, JsonWriter& json) {
  // Without a system role the finding is about a file's cluster, and its list must hold at least
  // one for front() to be valid.
  if (finding.role == SystemRole::kNone) {
    json.key("cluster").number(finding.clusters.front());
  } else {
    json.key("role").string(roleWord(finding.role));
  }
  json.key("track").number(finding.track);
  json.key("r").number(finding.r);
  if (finding.kind == FindingKind::kRecordedError) {
    json.key("status").number(finding.recordedStatus);
    json.key("meaning").string(sectorStatusWord(finding.recordedStatus));
  }
  // kAfterLastDisk is a marker and not a disk number, so it is tested before the number is put
  // into text.
  if (finding.kind == FindingKind::kOutsideDisk) {
    json.key("in").string(finding.in == kAfterLastDisk ? "after-last-disk"
                                                       : "disk " + std::to_string(finding.in));
  }
}

// Writes "kind" first, then the fields that belong to that kind. The switch has no default: a kind
// without a case would come out as an object holding its kind alone.
void writeFindingJson(const Finding& finding, JsonWriter& json) {
  json.beginObject().key("kind").string(findingWord(finding.kind));
  switch (finding.kind) {
    case FindingKind::kBroken:
      json.key("how").string(brokenWord(finding.broken));
      // A negative `at` means that no cluster comes before the bad link, as when the directory
      // entry's first cluster is itself the bad one; "after" is then left out.
      if (finding.at >= 0) json.key("after").number(finding.at);
      json.key("link").number(finding.link);
      break;
    case FindingKind::kSkipped:
    case FindingKind::kWindowsSkips:
      json.key("reason").string(reasonWord(finding.problem));
      break;
    case FindingKind::kReplaced:
      json.key("by").beginObject();
      // The pair is disk first, entry second. A replaced file's finding must name at least one
      // other entry.
      json.key("disk").number(finding.others.front().first);
      json.key("entry").number(finding.others.front().second);
      json.endObject();
      break;
    case FindingKind::kMissing:
      // Each missing cluster keeps its own object here, whereas the sentences for people gather
      // clusters of one cause.
      json.key("cluster").number(finding.clusters.front());
      json.key("track").number(finding.track);
      json.key("r").number(finding.r);
      json.key("written").string(sourceWord(finding.writtenFrom));
      json.key("present").number(finding.present);
      json.key("why").string(whyWord(finding.why));
      break;
    case FindingKind::kTrack0:
    case FindingKind::kSystem:
      json.key("clusters").numbers(finding.clusters);
      break;
    // The braces keep `entries` local to this case; without them the later case labels would jump
    // over its initialization, which C++ does not allow.
    case FindingKind::kShared: {
      // The other entries are always of the same disk.
      std::vector<int> entries;
      for (const auto& other : finding.others) entries.push_back(other.second);
      json.key("clusters").numbers(finding.clusters);
      json.key("entries").numbers(entries);
      break;
    }
    case FindingKind::kNotReached:
      break;
    case FindingKind::kDirectory:
    case FindingKind::kFat:
      json.key("from").string(sourceWord(finding.writtenFrom));
      break;
    case FindingKind::kDeletedMark:
    case FindingKind::kRecordedError:
    case FindingKind::kOutsideDisk:
      writeMarkedSectorJson(finding, json);
      break;
    case FindingKind::kCountsZero:
    case FindingKind::kNoDisk:
      break;
    case FindingKind::kCutComment:
    case FindingKind::kCutFile:
    case FindingKind::kTrackTwice:
    case FindingKind::kTrackOutOfRange:
    case FindingKind::kUnknownValue:
    case FindingKind::kPastCopyLimit:
      json.key("offset").number(finding.offset);
      // Cylinder and head go together: when the cylinder is negative neither is known, and the
      // byte offset alone places the finding.
      if (finding.cylinder >= 0) {
        json.key("cylinder").number(finding.cylinder);
        json.key("head").number(finding.head);
      }
      break;
    case FindingKind::kPastEnd:
      json.key("bytes").number(finding.bytes);
      break;
    case FindingKind::kFormat:
      json.key("format").string(formatWord(finding.format));
      // The size code is told just for kOther, where the format's word does not settle it.
      if (finding.format == DiskFormat::kOther) json.key("size_code").number(finding.sizeCode);
      break;
    case FindingKind::kCount:
      break;
  }
  // The cases leave by break and not by return, so that each one reaches this call and its object
  // is closed.
  json.endObject();
}

// Writes the array as a value, so the key must already be written. No findings give an empty
// array, not a missing key.
void writeFindingsJson(const std::vector<Finding>& findings, JsonWriter& json) {
  json.beginArray();
  for (const Finding& finding : findings) writeFindingJson(finding, json);
  json.endArray();
}

void writeFileJson(const FileReport& file, JsonWriter& json) {
  json.beginObject();
  json.key("entry").number(file.entry);
  json.key("name").string(shiftJisToUtf8(file.name));
  json.key("name_hex").string(hexBytes(file.name));
  json.key("first_cluster").number(file.firstCluster);
  json.key("clusters").numbers(file.clusters);
  json.key("bytes").number(file.bytes);
  writeHashesJson(file.hashes, json);
  json.key("status").string(statusWord(file.status));
  // key() returns the writer, and an argument is evaluated before the called function's body runs,
  // so "findings" is in place before the array opens.
  writeFindingsJson(file.findings, json.key("findings"));
  json.endObject();
}

void writeRecordedSectorJson(const RecordedSector& sector, JsonWriter& json) {
  json.beginObject();
  json.key("track").number(sector.track);
  json.key("r").number(sector.r);
  json.key("status").number(sector.status);
  json.key("deleted").boolean(sector.deleted);
  // "meaning" is present for each recorded sector, null when the status is no error, as with a
  // sector listed for its deleted mark. A finding's object leaves the key out instead.
  if (d88::isRecordedError(sector.status)) {
    json.key("meaning").string(sectorStatusWord(sector.status));
  } else {
    json.key("meaning").null();
  }
  json.endObject();
}

void writeMissingSectorJson(const MissingSector& sector, JsonWriter& json) {
  json.beginObject();
  json.key("track").number(sector.track);
  json.key("r").number(sector.r);
  json.key("written").string(sourceWord(sector.writtenFrom));
  json.key("present").number(sector.present);
  json.key("why").string(whyWord(sector.why));
  json.endObject();
}

// The disk's object. A damaged image can list hundreds of thousands of
// clusters: `out` is made room for about what a file's object and a
// sector's take, so that it grows in few steps.
void writeDiskJson(const DiskReport& disk, JsonWriter& json, std::string& out) {
  constexpr std::size_t kFileBytes = 160;
  constexpr std::size_t kSectorBytes = 80;
  // `out` must be the string that `json` writes to. With 10 files and 100 missing sectors this
  // asks for 512 + 1600 + 8000 = 10112 bytes. It is an estimate and no limit: a longer object
  // still grows the string.
  out.reserve(512 + disk.files.size() * kFileBytes + disk.missingSectors.size() * kSectorBytes);
  json.beginObject();
  json.key("index").number(disk.index);
  json.key("offset").number(disk.offset);
  if (disk.directory.empty()) {
    json.key("directory").null();
  } else {
    json.key("directory").string(disk.directory);
  }
  json.key("name").string(shiftJisToUtf8(disk.name));
  json.key("name_hex").string(hexBytes(disk.name));
  json.key("media").number(disk.media);
  json.key("size").number(disk.sizeField);
  writeHashesJson(disk.hashes, json);
  json.key("format").string(formatWord(disk.format));
  // One word per directory sector, in sector order, even when all have the same source.
  json.key("directory_from").beginArray();
  for (int from : disk.directoryFrom) json.string(sourceWord(from));
  json.endArray();
  json.key("fat_from").string(sourceWord(disk.fatFrom));
  writeFindingsJson(disk.findings, json.key("findings"));
  json.key("missing_sectors").beginArray();
  for (const MissingSector& sector : disk.missingSectors) writeMissingSectorJson(sector, json);
  json.endArray();
  json.key("recorded").beginArray();
  for (const RecordedSector& sector : disk.recorded) writeRecordedSectorJson(sector, json);
  json.endArray();
  json.key("files").beginArray();
  for (const FileReport& file : disk.files) writeFileJson(file, json);
  json.endArray();
  json.endObject();
}

}  // namespace

void writeJson(const ImageReport& report, const Sink& sink) {
  // Counted before anything is written, because the summary stands ahead of the disks in the
  // document.
  const StatusCounts counts = countStatuses(report);
  std::string out;
  JsonWriter json(out);
  json.beginObject();
  json.key("image").string(report.image);
  json.key("container").string(containerWord(report.container));
  json.key("image_size").number(report.imageSize);
  writeHashesJson(report.hashes, json);
  json.key("disk_count").number(report.diskCount);
  json.key("disks_past_limit").number(report.disksPastLimit);
  json.key("disks_past_limit_at_least").boolean(report.disksPastLimitAtLeast);
  json.key("trailing_bytes").number(report.trailingBytes);
  json.key("trailing_bytes_read").number(report.trailingBytesRead);
  json.key("ok").boolean(report.ok);
  writeFindingsJson(report.findings, json.key("findings"));
  json.key("summary").beginObject();
  json.key("files").number(counts.total);
  // One index serves both the word and its count, so kStatusWords must keep the order of the
  // FileStatus values that countStatuses uses as indexes.
  for (std::size_t i = 0; i < kStatusWords.size(); ++i) {
    json.key(kStatusWords[i].json).number(counts.of[i]);
  }
  json.endObject();
  json.key("disks").beginArray();
  // The "disks" array is left open on purpose: the writer remembers it across pieces, and so puts
  // the comma before the second disk's object.
  sink(out);
  for (const DiskReport& disk : report.disks) {
    // Emptying the string before each disk keeps no more than one disk's text in memory. The sink
    // gets a reference to this same string, so it must use or copy a piece before it returns.
    out.clear();
    writeDiskJson(disk, json, out);
    sink(out);
  }
  out.clear();
  // Closes "disks", then the document's object. With no disks the sink is called twice, and the
  // pieces still join to a whole document.
  json.endArray().endObject();
  sink(out + "\n");
}

std::string renderJson(const ImageReport& report) {
  std::string out;
  writeJson(report, [&out](const std::string& piece) { out += piece; });
  return out;
}

}  // namespace report
