#include "check/render.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>

#include "check/shift_jis_text.h"
#include "check/words.h"
#include "common/cp932.h"
#include "common/terminal_text.h"
#include "volume/volume.h"

namespace check {

namespace {

constexpr std::array<FileStatus, 6> kStatusOrder = {FileStatus::kOk,       FileStatus::kDamaged,
                                                    FileStatus::kReplaced, FileStatus::kSkipped,
                                                    FileStatus::kBroken,   FileStatus::kNotReached};
// A name takes at most 12 bytes, and never more columns than bytes.
constexpr std::size_t kNameColumns = 12;
// No line of the table is longer, but one that holds a longer image path.
constexpr std::size_t kMaxLineBytes = 200;
// Where the clusters and findings column of the table starts.
constexpr std::size_t kClusterColumn = 52;
constexpr int kDataSectors = (vol::kTrackCount - 1) * vol::kSectorsPerTrack;
// The largest size code whose sector size is told in bytes.
constexpr int kLargestToldSizeCode = 7;

std::string hexByte(long long value) {
  char text[8];
  (void)std::snprintf(text, sizeof text, "0x%02llX", value);
  return text;
}

// `value` right-aligned in `width` columns.
std::string rightAligned(long long value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string plural(long long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// ---- words of the JSON, also read in the table

std::string sourceWord(int from) {
  return from == kZeros ? "zeros" : "disk " + std::to_string(from);
}

// ---- the table

// "zeros", "disk 0's bytes"
std::string sourceText(int from) {
  return from == kZeros ? "zeros" : "disk " + std::to_string(from) + "'s bytes";
}

// "(written as zeros)", "(24 bytes read, the rest written as disk 0's bytes)"
std::string writtenText(int present, int from) {
  if (present == 0) return "(written as " + sourceText(from) + ")";
  return "(" + std::to_string(present) + " bytes read, the rest written as " + sourceText(from) +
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

// "1-12,18,20-79"
std::string numberRanges(const std::vector<int>& numbers) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!out.empty()) out += ",";
    out += std::to_string(numbers[i]);
    if (j > i) out += "-" + std::to_string(numbers[j]);
    i = j + 1;
  }
  return out.empty() ? "-" : out;
}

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

// Why a sector was not put in place, and what is written instead: the
// sectors of one cause are told together, a part-read sector on its own.
struct Cause {
  SectorFault why;
  int writtenFrom;
  int present;
  bool groupsWith(const Cause& other) const {
    return present == 0 && other.present == 0 && why == other.why &&
           writtenFrom == other.writtenFrom;
  }
};

struct CauseGroup {
  Cause cause;
  std::vector<int> clusters;
};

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

std::string entryRef(const std::pair<int, int>& other, int disk) {
  if (other.first == disk) return "entry " + std::to_string(other.second);
  return "disk " + std::to_string(other.first) + " entry " + std::to_string(other.second);
}

// Missing clusters of a file, all for one cause; their sectors too when
// they follow each other.
std::string missingText(const CauseGroup& group) {
  std::string out = clustersText(group.clusters);
  if (runsOf(group.clusters).size() == 1) out += " (" + sectorList(group.clusters) + ")";
  return out + " not read: " + causeText(group.cause);
}

Cause causeOf(const Finding& missing) {
  return {missing.why, missing.writtenFrom, missing.present};
}

std::string findingText(const Finding& finding, int disk) {
  switch (finding.kind) {
    case FindingKind::kBroken:
      if (finding.broken == BrokenWay::kFirstCluster) {
        return "broken: first cluster " + std::to_string(finding.link) + " names no cluster";
      }
      if (finding.broken == BrokenWay::kLoop) {
        return "broken: cluster " + std::to_string(finding.at) + " links back to " +
               std::to_string(finding.link);
      }
      return "broken: cluster " + std::to_string(finding.at) + " links to " +
             std::to_string(finding.link) + ", no cluster";
    case FindingKind::kSkipped:
      return std::string("skipped: ") + reasonSentence(finding.problem);
    case FindingKind::kWindowsSkips:
      return std::string("Windows would skip it: ") + reasonSentence(finding.problem);
    case FindingKind::kReplaced:
      return "replaced by " + entryRef(finding.others.front(), disk);
    case FindingKind::kMissing:
      return missingText({causeOf(finding), finding.clusters});
    case FindingKind::kTrack0:
      return clustersText(finding.clusters) + " on track 0: zeros written";
    case FindingKind::kSystem:
      return clustersText(finding.clusters) + (finding.clusters.size() == 1
                                                   ? " is the FAT or directory"
                                                   : " are the FAT or directory");
    case FindingKind::kShared: {
      std::string with;
      for (const auto& other : finding.others)
        with += (with.empty() ? "" : ", ") + entryRef(other, disk);
      return clustersText(finding.clusters) + " shared with " + with;
    }
    case FindingKind::kNotReached:
      return wordOf(kFindingWords, finding.kind).sentence;
    case FindingKind::kDirectory:
      return "its directory entry holds " + sourceText(finding.writtenFrom) + ", not this disk's";
    case FindingKind::kFat:
      return finding.writtenFrom == kZeros
                 ? "its chain follows FAT links of zeros, not this disk's"
                 : "its chain follows disk " + std::to_string(finding.writtenFrom) +
                       "'s FAT links, not this disk's";
    case FindingKind::kPastEnd:
      return "the image ends " + plural(finding.bytes, "byte", "bytes") +
             " before the end of this disk";
    case FindingKind::kFormat:
      if (finding.format == DiskFormat::kEmpty) return "no sector records: not a D88 disk image?";
      if (finding.sizeCode == vol::kSizeCode) {
        return "sectors of 1024 bytes, none with the volume's IDs: not the volume format";
      }
      if (finding.sizeCode >= 0 && finding.sizeCode <= kLargestToldSizeCode) {
        return "sectors of " + std::to_string(128 << finding.sizeCode) +
               " bytes: not the volume format";
      }
      return "sector records of size code " + std::to_string(finding.sizeCode) +
             ": not the volume format";
  }
  return "";
}

// Appends `text` after `lead`, broken after its commas into lines of at most
// kMaxLineBytes, each further line indented by `indent` spaces.
void appendWrapped(std::string& out, const std::string& lead, const std::string& text,
                   std::size_t indent) {
  constexpr std::size_t kLeastRoom = 16;
  std::string line = lead;
  std::size_t at = 0;
  while (text.size() - at > kMaxLineBytes - std::min(line.size(), kMaxLineBytes - kLeastRoom)) {
    const std::size_t room = kMaxLineBytes - std::min(line.size(), kMaxLineBytes - kLeastRoom);
    std::size_t cut = text.rfind(',', at + room - 1);
    if (cut == std::string::npos || cut < at) cut = at + room - 1;
    line.append(text, at, cut + 1 - at);
    out += line + "\n";
    at = cut + 1;
    while (at < text.size() && text[at] == ' ') ++at;
    line.assign(indent, ' ');
  }
  line.append(text, at, std::string::npos);
  out += line + "\n";
}

// The bytes with control bytes shown as '?', for a terminal.
std::string masked(const std::string& bytes) {
  std::string out(bytes.size() + 1, '\0');
  maskForTerminal(bytes.c_str(), &out[0], out.size());
  out.resize(bytes.size());
  return out;
}

std::string shownName(const std::string& bytes) {
  return shiftJisToUtf8(masked(bytes));
}

// The columns a name takes as shownName() shows it.
std::size_t nameColumns(const std::string& bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t columns = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = 1;
    const std::uint32_t code = cp932::decodeCharacter(data + at, bytes.size() - at, length);
    // A control byte shows as '?', a byte of no character as U+FFFD.
    const bool narrow = code == cp932::kNoCharacter || isTerminalControlByte(data[at]);
    columns += narrow ? 1 : static_cast<std::size_t>(cp932::displayColumns(code));
    at += length;
  }
  return columns;
}

std::string paddedName(const std::string& bytes) {
  const std::size_t columns = nameColumns(bytes);
  std::string shown = shownName(bytes);
  if (columns < kNameColumns) shown.append(kNameColumns - columns, ' ');
  return shown;
}

// Some D88 writers leave every record's sector count at 0, which the run
// takes for the end of each track.
bool everyCountIsZero(const DiskReport& disk) {
  return disk.missingSectors.size() == static_cast<std::size_t>(kDataSectors) &&
         std::all_of(disk.missingSectors.begin(), disk.missingSectors.end(),
                     [](const MissingSector& s) { return s.why == SectorFault::kCountZero; });
}

// A finding of the disk itself, told with what the disk's header says.
std::string diskFindingText(const Finding& finding, const DiskReport& disk) {
  // Tracks there are, but past a size that has no room for one.
  const bool noRoom =
      disk.sizeField < D88Image::kDiskHeaderSize + D88Image::kSectorRecordSize &&
      std::any_of(disk.missingSectors.begin(), disk.missingSectors.end(),
                  [](const MissingSector& s) { return s.why == SectorFault::kTrackOutsideDisk; });
  if (finding.kind == FindingKind::kFormat && finding.format == DiskFormat::kEmpty && noRoom) {
    return "no sector records: its size field of " + std::to_string(disk.sizeField) +
           " leaves no room for a track";
  }
  return findingText(finding, disk.index);
}

// The two lines the table gives a disk whose every sector count is 0; the
// page tells them as one sentence.
constexpr const char* kCountZeroLines[] = {
    "every track's records give a sector count of 0, which quillonfile takes for the end",
    "of the track: it reads nothing of this disk"};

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

std::string whoseText(const DiskReport& disk, int from) {
  return from == disk.index ? std::string("this disk") : sourceWord(from);
}

}  // namespace

std::vector<std::string> fileFindingSentences(const FileReport& file, int disk) {
  std::vector<CauseGroup> groups;
  std::vector<std::size_t> groupOf(file.findings.size(), 0);
  for (std::size_t i = 0; i < file.findings.size(); ++i) {
    const Finding& finding = file.findings[i];
    if (finding.kind == FindingKind::kMissing) {
      groupOf[i] = addToCause(groups, causeOf(finding), finding.clusters.front());
    }
  }
  std::vector<std::string> sentences;
  std::vector<bool> told(groups.size(), false);
  for (std::size_t i = 0; i < file.findings.size(); ++i) {
    const Finding& finding = file.findings[i];
    if (finding.kind != FindingKind::kMissing) {
      sentences.push_back(findingText(finding, disk));
    } else if (!told[groupOf[i]]) {
      told[groupOf[i]] = true;
      sentences.push_back(missingText(groups[groupOf[i]]));
    }
  }
  return sentences;
}

std::vector<std::string> diskFindingSentences(const DiskReport& disk) {
  std::vector<std::string> sentences;
  for (const Finding& finding : disk.findings) sentences.push_back(diskFindingText(finding, disk));
  return sentences;
}

std::vector<std::string> missingSectorSentences(const DiskReport& disk) {
  std::vector<std::string> sentences;
  for (const CauseGroup& group : sectorCauseGroups(disk, nullptr)) {
    sentences.push_back(sectorList(group.clusters) + ": " + causeText(group.cause));
  }
  return sentences;
}

SectorCauses sectorCauses(const DiskReport& disk) {
  SectorCauses causes;
  for (const CauseGroup& group : sectorCauseGroups(disk, &causes.causeOfSector)) {
    causes.texts.push_back(causeText(group.cause));
  }
  return causes;
}

std::string countZeroSentence(const DiskReport& disk) {
  if (!everyCountIsZero(disk)) return "";
  return std::string(kCountZeroLines[0]) + " " + kCountZeroLines[1];
}

std::string sourcesSentence(const DiskReport& disk) {
  const int* from = disk.directoryFrom;
  std::string directory;
  if (from[0] == from[1] && from[1] == from[2]) {
    directory = whoseText(disk, from[0]);
  } else {
    for (int s = 0; s < vol::kDirectorySectors; ++s) {
      directory += (s == 0 ? "R" : ", R") + std::to_string(s + vol::kDirectorySectorId) + " " +
                   whoseText(disk, from[s]);
    }
  }
  return "directory from " + directory + "; FAT from " + whoseText(disk, disk.fatFrom);
}

namespace {

// Everything told of a disk after its first line.
std::string diskBody(const DiskReport& disk) {
  std::string out;
  for (const std::string& sentence : diskFindingSentences(disk)) out += "  " + sentence + "\n";
  for (const std::string& sentence : missingSectorSentences(disk)) {
    appendWrapped(out, "  not read: ", sentence, 4);
  }
  if (everyCountIsZero(disk)) {
    for (const char* line : kCountZeroLines) out += std::string("  ") + line + "\n";
  }
  out += "  " + sourcesSentence(disk) + "\n";
  if (disk.files.empty()) {
    out += "  no files\n";
    return out;
  }
  out += "  entry  name          first  bytes    status       clusters and findings\n";
  for (const FileReport& file : disk.files) {
    std::string status = statusWord(file.status);
    status.resize(11, ' ');
    const std::string lead = "  " + rightAligned(file.entry, 5) + "  " + paddedName(file.name) +
                             "  " + rightAligned(file.firstCluster, 5) + "  " +
                             rightAligned(file.bytes, 7) + "  " + status + "  ";
    appendWrapped(out, lead, numberRanges(file.clusters), kClusterColumn);
    for (const std::string& sentence : fileFindingSentences(file, disk.index)) {
      appendWrapped(out, std::string(kClusterColumn, ' '), sentence, kClusterColumn + 2);
    }
  }
  return out;
}

std::string diskHead(const DiskReport& disk) {
  return "\ndisk " + std::to_string(disk.index) +
         (disk.directory.empty() ? "" : " -> " + disk.directory) + "  [" + shownName(disk.name) +
         "]  media " + hexByte(disk.media) + ", size " + std::to_string(disk.sizeField) + "\n";
}

// Disks `first` to `last`, which the run reads again at an earlier disk's
// offset, with the same report.
std::string repeatLine(const ImageReport& report, std::size_t first, std::size_t last) {
  const DiskReport& a = report.disks[first];
  const DiskReport& b = report.disks[last];
  std::string line = first == last
                         ? "\ndisk " + std::to_string(a.index)
                         : "\ndisks " + std::to_string(a.index) + "-" + std::to_string(b.index);
  if (!a.directory.empty()) {
    line += " -> " + a.directory + (first == last ? "" : "-" + b.directory);
  }
  const bool sizeZero = report.disks[first - 1].sizeField == 0;
  return line + ": disk " + std::to_string(a.repeats) + " again, the same report (" +
         (sizeZero ? "a size field of 0 lists it again" : "the size fields lead back to it") +
         ")\n";
}

std::array<int, kStatusOrder.size()> countStatuses(const ImageReport& report, int& total) {
  std::array<int, kStatusOrder.size()> counts{};
  total = 0;
  for (const DiskReport& disk : report.disks) {
    for (const FileReport& file : disk.files) {
      ++counts[static_cast<std::size_t>(file.status)];
      ++total;
    }
  }
  return counts;
}

// What makes the status 1 outside the files, a line each.
std::string causesOutsideFiles(const ImageReport& report) {
  std::string out;
  if (report.disksPastLimit > 0) {
    out += "image: " + plural(report.disksPastLimit, "more disk", "more disks") +
           " after the 64th, which the run ignores\n";
  }
  if (report.trailingBytes > 0) {
    out += "image: " + plural(report.trailingBytes, "byte", "bytes") +
           " after the last disk, which the run ignores\n";
  }
  for (const DiskReport& disk : report.disks) {
    if (disk.repeats >= 0) continue;
    const std::string head = "disk " + std::to_string(disk.index) + ": ";
    for (const Finding& finding : disk.findings) {
      out += head + diskFindingText(finding, disk) + "\n";
    }
    // What no volume holds is no news on a disk that is no volume.
    if (disk.format != DiskFormat::kVolume) continue;
    if (everyCountIsZero(disk)) {
      out += head + "every sector count is 0: quillonfile reads nothing of this disk\n";
      continue;
    }
    if (!disk.missingSectors.empty()) {
      out += head +
             plural(static_cast<long long>(disk.missingSectors.size()), "sector", "sectors") +
             " of its data tracks not read\n";
    }
    bool foreign = disk.fatFrom != disk.index;
    for (int from : disk.directoryFrom) foreign = foreign || from != disk.index;
    if (foreign) out += head + "its directory or FAT is not its own\n";
  }
  return out;
}

// ---- the JSON

// A fixed word that needs no escaping.
void appendWord(const std::string& word, std::string& out) {
  out += '"';
  out += word;
  out += '"';
}

void appendInt(long long value, std::string& out) {
  char digits[24];
  const std::to_chars_result done = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, done.ptr);
}

// `,"key":` before a value, in one append: a key is a literal.
template <std::size_t N>
void appendKey(const char (&key)[N], std::string& out) {
  char text[N + 4] = {',', '"'};
  std::memcpy(text + 2, key, N - 1);
  text[N + 1] = '"';
  text[N + 2] = ':';
  out.append(text, N + 3);
}

void appendKey(const std::string& key, std::string& out) {
  out += ",\"";
  out += key;
  out += "\":";
}

// A JSON array of `items`, each written by `appendItem(item, out)`.
template <typename Items, typename AppendItem>
void appendArray(const Items& items, AppendItem appendItem, std::string& out) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    appendItem(item, out);
  }
  out += ']';
}

void appendInts(const std::vector<int>& values, std::string& out) {
  appendArray(
      values, [](int value, std::string& text) { appendInt(value, text); }, out);
}

void appendFindingJson(const Finding& finding, std::string& out) {
  out += "{\"kind\":";
  appendWord(findingWord(finding.kind), out);
  switch (finding.kind) {
    case FindingKind::kBroken:
      appendKey("how", out);
      appendWord(brokenWord(finding.broken), out);
      if (finding.at >= 0) {
        appendKey("after", out);
        appendInt(finding.at, out);
      }
      appendKey("link", out);
      appendInt(finding.link, out);
      break;
    case FindingKind::kSkipped:
    case FindingKind::kWindowsSkips:
      appendKey("reason", out);
      appendWord(reasonWord(finding.problem), out);
      break;
    case FindingKind::kReplaced:
      out += ",\"by\":{\"disk\":";
      appendInt(finding.others.front().first, out);
      appendKey("entry", out);
      appendInt(finding.others.front().second, out);
      out += '}';
      break;
    case FindingKind::kMissing:
      appendKey("cluster", out);
      appendInt(finding.clusters.front(), out);
      appendKey("track", out);
      appendInt(finding.track, out);
      appendKey("r", out);
      appendInt(finding.r, out);
      appendKey("written", out);
      appendWord(sourceWord(finding.writtenFrom), out);
      appendKey("present", out);
      appendInt(finding.present, out);
      appendKey("why", out);
      appendWord(whyWord(finding.why), out);
      break;
    case FindingKind::kTrack0:
    case FindingKind::kSystem:
      appendKey("clusters", out);
      appendInts(finding.clusters, out);
      break;
    case FindingKind::kShared: {
      // The other entries are always of the same disk.
      std::vector<int> entries;
      for (const auto& other : finding.others) entries.push_back(other.second);
      appendKey("clusters", out);
      appendInts(finding.clusters, out);
      appendKey("entries", out);
      appendInts(entries, out);
      break;
    }
    case FindingKind::kNotReached:
      break;
    case FindingKind::kDirectory:
    case FindingKind::kFat:
      appendKey("from", out);
      appendWord(sourceWord(finding.writtenFrom), out);
      break;
    case FindingKind::kPastEnd:
      appendKey("bytes", out);
      appendInt(finding.bytes, out);
      break;
    case FindingKind::kFormat:
      appendKey("format", out);
      appendWord(formatWord(finding.format), out);
      if (finding.format == DiskFormat::kOther) {
        appendKey("size_code", out);
        appendInt(finding.sizeCode, out);
      }
      break;
  }
  out += '}';
}

void appendFindingsJson(const std::vector<Finding>& findings, std::string& out) {
  appendArray(findings, appendFindingJson, out);
}

void appendFileJson(const FileReport& file, std::string& out) {
  out += "{\"entry\":";
  appendInt(file.entry, out);
  appendKey("name", out);
  appendJsonString(shiftJisToUtf8(file.name), out);
  appendKey("name_hex", out);
  appendWord(hexBytes(file.name), out);
  appendKey("first_cluster", out);
  appendInt(file.firstCluster, out);
  appendKey("clusters", out);
  appendInts(file.clusters, out);
  appendKey("bytes", out);
  appendInt(file.bytes, out);
  appendKey("status", out);
  appendWord(statusWord(file.status), out);
  appendKey("findings", out);
  appendFindingsJson(file.findings, out);
  out += '}';
}

void appendMissingSectorJson(const MissingSector& sector, std::string& out) {
  out += "{\"track\":";
  appendInt(sector.track, out);
  appendKey("r", out);
  appendInt(sector.r, out);
  appendKey("written", out);
  appendWord(sourceWord(sector.writtenFrom), out);
  appendKey("present", out);
  appendInt(sector.present, out);
  appendKey("why", out);
  appendWord(whyWord(sector.why), out);
  out += '}';
}

// The disk's object: a damaged image can list hundreds of thousands of
// clusters, so it is written as text, only names that need escaping
// through the library.
std::string diskJson(const DiskReport& disk) {
  // About what a file's object and a sector's take, so that the text grows
  // in few steps.
  constexpr std::size_t kFileBytes = 160;
  constexpr std::size_t kSectorBytes = 80;
  std::string out;
  out.reserve(512 + disk.files.size() * kFileBytes + disk.missingSectors.size() * kSectorBytes);
  out += "{\"index\":";
  appendInt(disk.index, out);
  appendKey("offset", out);
  appendInt(disk.offset, out);
  appendKey("directory", out);
  if (disk.directory.empty()) {
    out += "null";
  } else {
    appendWord(disk.directory, out);
  }
  appendKey("name", out);
  appendJsonString(shiftJisToUtf8(disk.name), out);
  appendKey("name_hex", out);
  appendWord(hexBytes(disk.name), out);
  appendKey("media", out);
  appendInt(disk.media, out);
  appendKey("size", out);
  appendInt(disk.sizeField, out);
  appendKey("format", out);
  appendWord(formatWord(disk.format), out);
  appendKey("directory_from", out);
  appendArray(
      disk.directoryFrom, [](int from, std::string& text) { appendWord(sourceWord(from), text); },
      out);
  appendKey("fat_from", out);
  appendWord(sourceWord(disk.fatFrom), out);
  appendKey("findings", out);
  appendFindingsJson(disk.findings, out);
  appendKey("missing_sectors", out);
  appendArray(disk.missingSectors, appendMissingSectorJson, out);
  appendKey("files", out);
  appendArray(disk.files, appendFileJson, out);
  out += '}';
  return out;
}

std::string collected(void (*write)(const ImageReport&, const Sink&), const ImageReport& report) {
  std::string out;
  write(report, [&out](const std::string& piece) { out += piece; });
  return out;
}

}  // namespace

std::vector<std::string> ignoredSentences(const ImageReport& report) {
  std::vector<std::string> sentences;
  if (report.disksPastLimit > 0) {
    sentences.push_back("ignored: " + plural(report.disksPastLimit, "more disk", "more disks") +
                        " after the 64th");
  }
  if (report.trailingBytes > 0) {
    sentences.push_back("ignored: " + plural(report.trailingBytes, "byte", "bytes") +
                        " after the last disk");
  }
  return sentences;
}

std::string summaryLine(const ImageReport& report) {
  int total = 0;
  const auto counts = countStatuses(report, total);
  std::string out = std::to_string(total) + (total == 1 ? " file: " : " files: ");
  out += std::to_string(counts[0]) + " ok";
  for (std::size_t i = 1; i < kStatusOrder.size(); ++i) {
    if (counts[i] > 0) out += ", " + std::to_string(counts[i]) + " " + statusWord(kStatusOrder[i]);
  }
  return out;
}

void writeText(const ImageReport& report, const Sink& sink) {
  // The path as it was given: it is the host's, not the disk's.
  std::string head = masked(report.image) + ": " + plural(report.diskCount, "disk", "disks") +
                     ", " + std::to_string(report.imageSize) + " bytes\n";
  for (const std::string& sentence : ignoredSentences(report)) head += "  " + sentence + "\n";
  sink(head);
  // A disk read again at an earlier one's offset is told once, where its
  // report is the same; only those earlier disks' bodies are kept.
  std::set<int> repeated;
  for (const DiskReport& disk : report.disks) {
    if (disk.repeats >= 0) repeated.insert(disk.repeats);
  }
  std::vector<std::string> bodies(report.disks.size());
  for (std::size_t i = 0; i < report.disks.size();) {
    const DiskReport& disk = report.disks[i];
    std::string body = diskBody(disk);
    const auto sameAsFirst = [&](std::size_t k, const std::string& text) {
      const int first = report.disks[k].repeats;
      return first >= 0 && first == disk.repeats && text == bodies[static_cast<std::size_t>(first)];
    };
    if (!sameAsFirst(i, body)) {
      sink(diskHead(disk) + body);
      if (repeated.count(disk.index) > 0) bodies[i] = std::move(body);
      ++i;
      continue;
    }
    std::size_t last = i;
    while (last + 1 < report.disks.size() &&
           sameAsFirst(last + 1, diskBody(report.disks[last + 1]))) {
      ++last;
    }
    sink(repeatLine(report, i, last));
    i = last + 1;
  }
  std::string summary = "\n" + summaryLine(report) + "\n";
  if (!report.ok && everyFileOk(report)) summary += causesOutsideFiles(report);
  sink(summary);
}

std::string renderText(const ImageReport& report) {
  return collected(writeText, report);
}

void writeJson(const ImageReport& report, const Sink& sink) {
  int total = 0;
  const auto counts = countStatuses(report, total);
  std::string head = "{\"image\":";
  appendJsonString(report.image, head);
  appendKey("image_size", head);
  appendInt(report.imageSize, head);
  appendKey("disk_count", head);
  appendInt(report.diskCount, head);
  appendKey("disks_past_limit", head);
  appendInt(report.disksPastLimit, head);
  appendKey("trailing_bytes", head);
  appendInt(report.trailingBytes, head);
  appendKey("ok", head);
  head += report.ok ? "true" : "false";
  head += ",\"summary\":{\"files\":";
  appendInt(total, head);
  for (std::size_t i = 0; i < kStatusOrder.size(); ++i) {
    appendKey(statusWord(kStatusOrder[i]), head);
    appendInt(counts[i], head);
  }
  sink(head + "},\"disks\":[");
  for (std::size_t i = 0; i < report.disks.size(); ++i) {
    sink((i > 0 ? "," : "") + diskJson(report.disks[i]));
  }
  sink("]}\n");
}

std::string renderJson(const ImageReport& report) {
  return collected(writeJson, report);
}

}  // namespace check
