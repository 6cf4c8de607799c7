#include "check/render.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "check/shift_jis_text.h"
#include "check/words.h"
#include "common/cp932.h"
#include "common/json_writer.h"
#include "common/terminal_text.h"
#include "volume/volume.h"

namespace check {

namespace {

constexpr std::array<FileStatus, 7> kStatusOrder = {
    FileStatus::kOk,      FileStatus::kSuspect, FileStatus::kDamaged,   FileStatus::kReplaced,
    FileStatus::kSkipped, FileStatus::kBroken,  FileStatus::kNotReached};
// A name takes at most 12 bytes, and never more columns than bytes.
constexpr std::size_t kNameColumns = 12;
// No line of the table is longer, but one that holds a longer image path.
constexpr std::size_t kMaxLineBytes = 200;
// Where the clusters and findings column of the table starts.
constexpr std::size_t kClusterColumn = 52;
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

// What a recorded status byte means, as a person reads it.
std::string meaningText(int recordedStatus) {
  const std::string meaning = meaningWord(recordedStatus);
  if (meaning == "id-crc") return "a CRC error in the ID field";
  if (meaning == "data-crc") return "a CRC error in the data field";
  if (meaning == "no-data") return "no data";
  if (meaning == "no-address-mark") return "no address mark";
  if (meaning == "no-data-mark") return "no data mark";
  return "an error";
}

// "disk 1", "after the last disk": where bytes not the disk's lie.
std::string inText(int in) {
  return in == kAfterLastDisk ? "after the last disk" : "in disk " + std::to_string(in);
}

// The sector a finding of what the dump recorded, or of bytes outside the
// disk, is about: a file's cluster, or the directory or FAT sector that a
// file or the disk reads.
std::string markedSectorText(const Finding& finding, bool ofFile) {
  const std::string sector =
      "track " + std::to_string(finding.track) + " R" + std::to_string(finding.r);
  switch (finding.role) {
    case SystemRole::kNone:
      return "cluster " + std::to_string(finding.clusters.front()) + " (" + sector + ")";
    case SystemRole::kDirectory:
      return (ofFile ? "its directory entry's sector, "
                     : std::string(wordOf(kRoleWords, finding.role).sentence) + " ") +
             sector;
    case SystemRole::kFat:
      return (ofFile ? "the FAT sector its chain follows, "
                     : std::string(wordOf(kRoleWords, finding.role).sentence) + " ") +
             sector;
  }
  return sector;
}

std::string markText(const Finding& finding) {
  if (finding.kind == FindingKind::kRecordedError) {
    return "the dump recorded " + meaningText(finding.recordedStatus) + " (status " +
           hexByte(finding.recordedStatus) + ")";
  }
  if (finding.kind == FindingKind::kDeletedMark) return "the dump recorded a deleted data mark";
  return "its bytes lie " + inText(finding.in) + ", not in this disk";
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
    case FindingKind::kDeletedMark:
    case FindingKind::kRecordedError:
    case FindingKind::kOutsideDisk:
      return markedSectorText(finding, true) + ": " + markText(finding);
    case FindingKind::kCountsZero:
    case FindingKind::kNoDisk:
      return wordOf(kFindingWords, finding.kind).sentence;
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
  return std::any_of(disk.findings.begin(), disk.findings.end(),
                     [](const Finding& f) { return f.kind == FindingKind::kCountsZero; });
}

// Sectors that a record's count keeps the run from reading, which a mend
// with true counts puts in its reach.
bool countCutsOff(const DiskReport& disk) {
  return std::any_of(
      disk.missingSectors.begin(), disk.missingSectors.end(), [](const MissingSector& s) {
        return s.why == SectorFault::kCountZero || s.why == SectorFault::kCountEndsScan;
      });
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
  const bool marked = finding.kind == FindingKind::kDeletedMark ||
                      finding.kind == FindingKind::kRecordedError ||
                      finding.kind == FindingKind::kOutsideDisk;
  if (marked) return markedSectorText(finding, false) + ": " + markText(finding);
  return findingText(finding, disk.index);
}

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

// Whether some directory sector is this disk's in part only.
bool directoryPartlyOwn(const DiskReport& disk) {
  return std::any_of(std::begin(disk.directoryPresent), std::end(disk.directoryPresent),
                     [](int present) { return present > 0 && present < vol::kSectorSize; });
}

// The sectors whose records say more than a clean read, in one line.
std::string recordedList(const DiskReport& disk) {
  std::string out;
  for (const std::string& sector : recordedSentences(disk))
    out += (out.empty() ? "" : ", ") + sector;
  return out;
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

std::vector<std::string> recordedSentences(const DiskReport& disk) {
  std::vector<std::string> sentences;
  for (const RecordedSector& sector : disk.recorded) {
    std::string what;
    if (*meaningWord(sector.status) != '\0') {
      what = meaningText(sector.status) + " (status " + hexByte(sector.status) + ")";
    }
    if (sector.deleted) what += (what.empty() ? "" : " and ") + std::string("a deleted data mark");
    sentences.push_back("track " + std::to_string(sector.track) + " R" + std::to_string(sector.r) +
                        " " + what);
  }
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

std::string mendSentence(const DiskReport& disk) {
  if (!countCutsOff(disk)) return "";
  return "quillonfile-mend -o MENDED.d88 IMAGE writes an image with true counts, which "
         "quillonfile reads in full";
}

std::string countZeroSentence(const DiskReport& disk) {
  if (!everyCountIsZero(disk)) return "";
  return wordOf(kFindingWords, FindingKind::kCountsZero).sentence;
}

std::string sourcesSentence(const DiskReport& disk) {
  // This disk's load put them in place, but a scan can have found them
  // outside the disk's own bytes.
  const auto sourceOf = [&disk](SystemRole role, int r, int from) {
    for (const Finding& finding : disk.findings) {
      if (finding.kind == FindingKind::kOutsideDisk && finding.role == role && finding.r == r) {
        return finding.in == kAfterLastDisk ? std::string("bytes after the last disk")
                                            : sourceText(finding.in);
      }
    }
    return whoseText(disk, from);
  };
  std::string sectors[vol::kDirectorySectors];
  for (int s = 0; s < vol::kDirectorySectors; ++s) {
    const int present = disk.directoryPresent[s];
    const std::string whose =
        sourceOf(SystemRole::kDirectory, s + vol::kDirectorySectorId, disk.directoryFrom[s]);
    sectors[s] = present > 0 && present < vol::kSectorSize
                     ? "this disk's first " + std::to_string(present) + " bytes, then " + whose
                     : whose;
  }
  std::string directory;
  if (sectors[0] == sectors[1] && sectors[1] == sectors[2] && !directoryPartlyOwn(disk)) {
    directory = sectors[0];
  } else {
    for (int s = 0; s < vol::kDirectorySectors; ++s) {
      directory +=
          (s == 0 ? "R" : ", R") + std::to_string(s + vol::kDirectorySectorId) + " " + sectors[s];
    }
  }
  return "directory from " + directory + "; FAT from " +
         sourceOf(SystemRole::kFat, vol::kFatSectorId, disk.fatFrom);
}

namespace {

// Everything told of a disk after its first line.
std::string diskBody(const DiskReport& disk) {
  std::string out;
  for (const std::string& sentence : diskFindingSentences(disk)) out += "  " + sentence + "\n";
  for (const std::string& sentence : missingSectorSentences(disk)) {
    appendWrapped(out, "  not read: ", sentence, 4);
  }
  const std::string mend = mendSentence(disk);
  if (!mend.empty()) appendWrapped(out, "  ", mend, 2);
  if (!disk.recorded.empty()) appendWrapped(out, "  recorded by the dump: ", recordedList(disk), 4);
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

// "3 more disks after the 64th", "at least 65536 more disks ...".
std::string disksPastLimitText(const ImageReport& report) {
  return (report.disksPastLimitAtLeast ? "at least " : "") +
         plural(report.disksPastLimit, "more disk", "more disks") + " after the 64th";
}

// The bytes after the last disk, and how many of them the run reads all the
// same, as sectors of a disk whose size field falls short of them.
std::string trailingText(const ImageReport& report) {
  const std::string bytes = plural(report.trailingBytes, "byte", "bytes") + " after the last disk";
  const std::int64_t read = report.trailingBytesRead;
  if (read == 0) return bytes + ", which the run ignores";
  if (read == report.trailingBytes) return bytes + ", all of them read by the run as sectors";
  return bytes + ", " + std::to_string(read) + " of them read by the run as sectors, " +
         std::to_string(report.trailingBytes - read) + " ignored";
}

// Whether the only findings are of names Windows would skip, on files this
// host writes whole: a status of 1 for Windows' sake.
bool onlyWindowsNotes(const ImageReport& report) {
  bool any = false;
  for (const DiskReport& disk : report.disks) {
    for (const FileReport& file : disk.files) {
      if (file.status != FileStatus::kOk) return false;
      for (const Finding& finding : file.findings) {
        if (finding.kind != FindingKind::kWindowsSkips) return false;
        any = true;
      }
    }
  }
  return any;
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
  for (const Finding& finding : report.findings) {
    out += "image: " + findingText(finding, -1) + "\n";
  }
  if (report.disksPastLimit > 0) {
    out += "image: " + disksPastLimitText(report) + ", which the run ignores\n";
  }
  if (report.trailingBytes > 0) out += "image: " + trailingText(report) + "\n";
  for (const DiskReport& disk : report.disks) {
    if (disk.repeats >= 0) continue;
    const std::string head = "disk " + std::to_string(disk.index) + ": ";
    for (const Finding& finding : disk.findings) {
      out += head + diskFindingText(finding, disk) + "\n";
    }
    // What no volume holds is no news on a disk that is no volume.
    if (disk.format != DiskFormat::kVolume) continue;
    if (everyCountIsZero(disk)) continue;
    if (!disk.missingSectors.empty()) {
      out += head +
             plural(static_cast<long long>(disk.missingSectors.size()), "sector", "sectors") +
             " of its data tracks not read\n";
    }
    bool foreign = disk.fatFrom != disk.index;
    for (int from : disk.directoryFrom) foreign = foreign || from != disk.index;
    if (foreign && directoryPartlyOwn(disk)) {
      out += head + "its directory or FAT is not wholly its own\n";
    } else if (foreign) {
      out += head + "its directory or FAT is not its own\n";
    }
  }
  return out;
}

// ---- the JSON

void writeInts(const std::vector<int>& values, JsonWriter& json) {
  json.beginArray();
  for (int value : values) json.number(value);
  json.endArray();
}

// The sector a finding of what the dump recorded, or of bytes outside the
// disk, is about, and what it says of it.
void writeMarkedSectorJson(const Finding& finding, JsonWriter& json) {
  if (finding.role == SystemRole::kNone) {
    json.key("cluster").number(finding.clusters.front());
  } else {
    json.key("role").string(roleWord(finding.role));
  }
  json.key("track").number(finding.track);
  json.key("r").number(finding.r);
  if (finding.kind == FindingKind::kRecordedError) {
    json.key("status").number(finding.recordedStatus);
    json.key("meaning").string(meaningWord(finding.recordedStatus));
  }
  if (finding.kind == FindingKind::kOutsideDisk) {
    json.key("in").string(finding.in == kAfterLastDisk ? "after-last-disk"
                                                       : "disk " + std::to_string(finding.in));
  }
}

void writeFindingJson(const Finding& finding, JsonWriter& json) {
  json.beginObject().key("kind").string(findingWord(finding.kind));
  switch (finding.kind) {
    case FindingKind::kBroken:
      json.key("how").string(brokenWord(finding.broken));
      if (finding.at >= 0) json.key("after").number(finding.at);
      json.key("link").number(finding.link);
      break;
    case FindingKind::kSkipped:
    case FindingKind::kWindowsSkips:
      json.key("reason").string(reasonWord(finding.problem));
      break;
    case FindingKind::kReplaced:
      json.key("by").beginObject();
      json.key("disk").number(finding.others.front().first);
      json.key("entry").number(finding.others.front().second);
      json.endObject();
      break;
    case FindingKind::kMissing:
      json.key("cluster").number(finding.clusters.front());
      json.key("track").number(finding.track);
      json.key("r").number(finding.r);
      json.key("written").string(sourceWord(finding.writtenFrom));
      json.key("present").number(finding.present);
      json.key("why").string(whyWord(finding.why));
      break;
    case FindingKind::kTrack0:
    case FindingKind::kSystem:
      writeInts(finding.clusters, json.key("clusters"));
      break;
    case FindingKind::kShared: {
      // The other entries are always of the same disk.
      std::vector<int> entries;
      for (const auto& other : finding.others) entries.push_back(other.second);
      writeInts(finding.clusters, json.key("clusters"));
      writeInts(entries, json.key("entries"));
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
    case FindingKind::kPastEnd:
      json.key("bytes").number(finding.bytes);
      break;
    case FindingKind::kFormat:
      json.key("format").string(formatWord(finding.format));
      if (finding.format == DiskFormat::kOther) json.key("size_code").number(finding.sizeCode);
      break;
  }
  json.endObject();
}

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
  writeInts(file.clusters, json.key("clusters"));
  json.key("bytes").number(file.bytes);
  json.key("status").string(statusWord(file.status));
  writeFindingsJson(file.findings, json.key("findings"));
  json.endObject();
}

void writeRecordedSectorJson(const RecordedSector& sector, JsonWriter& json) {
  json.beginObject();
  json.key("track").number(sector.track);
  json.key("r").number(sector.r);
  json.key("status").number(sector.status);
  json.key("deleted").boolean(sector.deleted);
  const char* meaning = meaningWord(sector.status);
  if (*meaning == '\0') {
    json.key("meaning").null();
  } else {
    json.key("meaning").string(meaning);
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
  json.key("format").string(formatWord(disk.format));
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

std::string collected(void (*write)(const ImageReport&, const Sink&), const ImageReport& report) {
  std::string out;
  write(report, [&out](const std::string& piece) { out += piece; });
  return out;
}

}  // namespace

std::vector<std::string> imageFindingSentences(const ImageReport& report) {
  std::vector<std::string> sentences;
  for (const Finding& finding : report.findings) sentences.push_back(findingText(finding, -1));
  return sentences;
}

std::vector<std::string> ignoredSentences(const ImageReport& report) {
  std::vector<std::string> sentences;
  if (report.disksPastLimit > 0) sentences.push_back("ignored: " + disksPastLimitText(report));
  if (report.trailingBytes > 0 && report.trailingBytesRead == 0) {
    sentences.push_back("ignored: " + plural(report.trailingBytes, "byte", "bytes") +
                        " after the last disk");
  } else if (report.trailingBytes > 0) {
    sentences.push_back(trailingText(report));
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
  for (const std::string& sentence : imageFindingSentences(report)) head += "  " + sentence + "\n";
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
  if (!report.ok) {
    const std::string causes = causesOutsideFiles(report);
    summary += causes;
    if (causes.empty() && onlyWindowsNotes(report)) {
      summary +=
          "status 1 only because Windows would skip some names: every file is written here\n";
    }
  }
  sink(summary);
}

std::string renderText(const ImageReport& report) {
  return collected(writeText, report);
}

void writeJson(const ImageReport& report, const Sink& sink) {
  int total = 0;
  const auto counts = countStatuses(report, total);
  std::string out;
  JsonWriter json(out);
  json.beginObject();
  json.key("image").string(report.image);
  json.key("image_size").number(report.imageSize);
  json.key("disk_count").number(report.diskCount);
  json.key("disks_past_limit").number(report.disksPastLimit);
  json.key("disks_past_limit_at_least").boolean(report.disksPastLimitAtLeast);
  json.key("trailing_bytes").number(report.trailingBytes);
  json.key("trailing_bytes_read").number(report.trailingBytesRead);
  json.key("ok").boolean(report.ok);
  writeFindingsJson(report.findings, json.key("findings"));
  json.key("summary").beginObject();
  json.key("files").number(total);
  for (std::size_t i = 0; i < kStatusOrder.size(); ++i) {
    json.key(statusWord(kStatusOrder[i])).number(counts[i]);
  }
  json.endObject();
  json.key("disks").beginArray();
  sink(out);
  for (const DiskReport& disk : report.disks) {
    out.clear();
    writeDiskJson(disk, json, out);
    sink(out);
  }
  out.clear();
  json.endArray().endObject();
  sink(out + "\n");
}

std::string renderJson(const ImageReport& report) {
  return collected(writeJson, report);
}

}  // namespace check
