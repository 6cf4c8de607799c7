/*
 * Puts what a check found into English sentences for files, disks and the whole image. findingText
 * holds the wording by kind; diskFindingText handles the cases that need the disk's own header or
 * another wording, and falls back on it for the rest. The public functions walk the report and
 * collect such texts, gathering missing clusters and sectors by cause so that one sentence covers
 * many. They only read the report and keep nothing between calls, so they can be called in any
 * order. An empty string or list means there is nothing to say.
 */
#include "report/check_sentences.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "report/phrases.h"
#include "report/sector_text.h"
#include "volume/volume.h"

namespace report {

using check::BrokenWay;
using check::DiskFormat;
using check::DiskReport;
using check::FileReport;
using check::FileStatus;
using check::Finding;
using check::FindingKind;
using check::ImageReport;
using check::kAfterLastDisk;
using check::kZeros;
using check::MissingSector;
using check::RecordedSector;
using check::SystemRole;

namespace {

// The IMD track a finding of the image is about, as the file gives it:
// "the track at byte 4012 (cylinder 3, head 1)".
std::string imdTrackText(const Finding& finding) {
  std::string text = "the track at byte " + std::to_string(finding.offset);
  // A negative cylinder means that cylinder and head are not known, and the byte offset has to do
  // alone.
  if (finding.cylinder >= 0) {
    text += " (cylinder " + std::to_string(finding.cylinder) + ", head " +
            std::to_string(finding.head) + ")";
  }
  return text;
}

// The largest size code whose sector size is told in bytes.
constexpr int kLargestToldSizeCode = 7;

// Names the disk only where it differs from the one being told about: the pair (2, 5) is "entry 5"
// for disk 2 and "disk 2 entry 5" for disk 1.
std::string entryRef(const std::pair<int, int>& other, int disk) {
  if (other.first == disk) return "entry " + std::to_string(other.second);
  return "disk " + std::to_string(other.first) + " entry " + std::to_string(other.second);
}

// These three values decide which missing clusters share a sentence. A detail left out here could
// not keep two groups apart.
Cause causeOf(const Finding& missing) {
  return {missing.why, missing.writtenFrom, missing.present};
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
  // `ofFile` changes the wording for directory and FAT sectors alone: a file is told of "its"
  // sector, a disk gets the role's word from the table. A cluster reads the same for both.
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
    case SystemRole::kCount:
      break;
  }
  return sector;
}

// What the dump says of the sector that markedSectorText names. Whatever is neither a recorded
// error nor a deleted mark is taken to be kOutsideDisk, so callers must pass one of these three
// kinds.
std::string markText(const Finding& finding) {
  if (finding.kind == FindingKind::kRecordedError) {
    return "the dump recorded " + std::string(sectorStatusSentence(finding.recordedStatus)) +
           " (status " + hexByte(finding.recordedStatus) + ")";
  }
  if (finding.kind == FindingKind::kDeletedMark) return "the dump recorded a deleted data mark";
  return "its bytes lie " + inText(finding.in) + ", not in this disk";
}

// `disk` is the number of the disk the finding belongs to and serves to shorten references to
// other entries. Findings of the image itself have no disk and come with -1.
std::string findingText(const Finding& finding, int disk) {
  switch (finding.kind) {
    case FindingKind::kBroken:
      // Here no cluster holds the bad link, since it comes from the directory entry, so `at` is
      // not told.
      if (finding.broken == BrokenWay::kFirstCluster) {
        return "broken: first cluster " + std::to_string(finding.link) + " names no cluster";
      }
      // With `at` 12 and `link` 9 this reads "cluster 12 links back to 9". The link is a real
      // cluster, but one the chain has already passed.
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
      // Tells a single finding as a group of its own. fileFindingSentences does not come here for
      // missing clusters, because it joins them first.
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
      // kZeros stands for no disk at all, so it must be caught before the value is worded as a
      // disk number.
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
    case FindingKind::kCutComment:
    case FindingKind::kPastCopyLimit:
      return wordOf(kFindingWords, finding.kind).sentence;
    case FindingKind::kCutFile:
      return "the file ends inside " + imdTrackText(finding) +
             ": its sectors after the end are missing, and no track follows it";
    case FindingKind::kTrackTwice:
      return imdTrackText(finding) + " is given again: only the first is read";
    case FindingKind::kTrackOutOfRange:
      return imdTrackText(finding) + " lies past track 163 or on a head above 1: not read";
    case FindingKind::kUnknownValue:
      return "byte " + std::to_string(finding.offset) +
             " holds a mode, size code or record type that IMD has not: nothing after it is "
             "read";
    case FindingKind::kPastEnd:
      return "the image ends " + plural(finding.bytes, "byte", "bytes") +
             " before the end of this disk";
    case FindingKind::kFormat:
      // The order matters: an empty disk has no sector size to tell, and the volume's own size
      // code must be caught before the general wording, which would blame a size that is right.
      if (finding.format == DiskFormat::kEmpty) return "no sector records: not a D88 disk image?";
      if (finding.sizeCode == vol::kSizeCode) {
        return "sectors of 1024 bytes, none with the volume's IDs: not the volume format";
      }
      // The size is 128 << code: code 2 gives 512 bytes, code 7 gives 16384. The check for a
      // negative code also guards the shift, which is undefined for one. Codes outside the range
      // are told as bare numbers below.
      if (finding.sizeCode >= 0 && finding.sizeCode <= kLargestToldSizeCode) {
        return "sectors of " + std::to_string(128 << finding.sizeCode) +
               " bytes: not the volume format";
      }
      return "sector records of size code " + std::to_string(finding.sizeCode) +
             ": not the volume format";
    case FindingKind::kCount:
      break;
  }
  return "";
}

// Some D88 writers leave every record's sector count at 0, which the run
// takes for the end of each track.
bool everyCountIsZero(const DiskReport& disk) {
  // Goes by the finding that the check has already made and does not count the records again.
  return std::any_of(disk.findings.begin(), disk.findings.end(),
                     [](const Finding& f) { return f.kind == FindingKind::kCountsZero; });
}

// Sectors that a record's count keeps the run from reading, which a mend
// with true counts puts in its reach.
bool countCutsOff(const DiskReport& disk) {
  // These two faults are the ones that true counts cure. Sectors missing for another reason do not
  // make this true.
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
  // Replaces the wording that asks whether this is a D88 image at all, since here the size field
  // explains why no record was found.
  if (finding.kind == FindingKind::kFormat && finding.format == DiskFormat::kEmpty && noRoom) {
    return "no sector records: its size field of " + std::to_string(disk.sizeField) +
           " leaves no room for a track";
  }
  const bool marked = finding.kind == FindingKind::kDeletedMark ||
                      finding.kind == FindingKind::kRecordedError ||
                      finding.kind == FindingKind::kOutsideDisk;
  // These kinds go round findingText, which would word the sector as a file's.
  if (marked) return markedSectorText(finding, false) + ": " + markText(finding);
  return findingText(finding, disk.index);
}

// Whether some directory sector is this disk's in part only.
bool directoryPartlyOwn(const DiskReport& disk) {
  // The bounds are strict: 0 bytes present means none of the sector is the disk's, and kSectorSize
  // means all of it is.
  return std::any_of(std::begin(disk.directoryPresent), std::end(disk.directoryPresent),
                     [](int present) { return present > 0 && present < vol::kSectorSize; });
}

std::string whoseText(const DiskReport& disk, int from) {
  return from == disk.index ? std::string("this disk") : sourceWord(from);
}

// "3 more disks after the 64th", "at least 65536 more disks ...".
std::string disksPastLimitText(const ImageReport& report) {
  // The 64 is spelled out in the text, so it has to follow if the limit on disks changes.
  return (report.disksPastLimitAtLeast ? "at least " : "") +
         plural(report.disksPastLimit, "more disk", "more disks") + " after the 64th";
}

// The bytes after the last disk, and how many of them the run reads all the
// same, as sectors of a disk whose size field falls short of them.
std::string trailingText(const ImageReport& report) {
  const std::string bytes = plural(report.trailingBytes, "byte", "bytes") + " after the last disk";
  const std::int64_t read = report.trailingBytesRead;
  // Three wordings: none read, all read, or a split. With 1000 bytes of which 256 are read, the
  // last one tells 256 read and 1000 - 256 = 744 ignored.
  if (read == 0) return bytes + ", which the run ignores";
  if (read == report.trailingBytes) return bytes + ", all of them read by the run as sectors";
  return bytes + ", " + std::to_string(read) + " of them read by the run as sectors, " +
         std::to_string(report.trailingBytes - read) + " ignored";
}

// Whether the only findings are of names Windows would skip, on files this
// host writes whole: a status of 1 for Windows' sake.
bool onlyWindowsNotes(const ImageReport& report) {
  // Stays false until a Windows finding is seen, so a report without file findings does not pass.
  // Findings of the disks and the image are not looked at here; statusSentences calls this only
  // when they have given no line.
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

}  // namespace

// Works in two passes, since a group's sentence needs its full list of clusters. The first pass
// puts each missing cluster in the group of its cause; the second makes the sentences in the order
// of the findings, a group's where its first member stands. Missing 5, replaced, missing 6 with
// one cause gives a sentence for 5 and 6, then the replacement.
std::vector<std::string> fileFindingSentences(const FileReport& file, int disk) {
  std::vector<CauseGroup> groups;
  // Findings of other kinds keep the 0, which is never used: the second pass looks at the kind
  // before it looks up a group.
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
      // Marked at the first member, so that later clusters of the group do not repeat the
      // sentence.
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
    if (d88::isRecordedError(sector.status)) {
      what = sectorStatusSentence(sector.status) + std::string(" (status ") +
             hexByte(sector.status) + ")";
    }
    // Error and deleted mark are independent, and a sector with both has them joined by "and".
    if (sector.deleted) what += (what.empty() ? "" : " and ") + std::string("a deleted data mark");
    sentences.push_back("track " + std::to_string(sector.track) + " R" + std::to_string(sector.r) +
                        " " + what);
  }
  return sentences;
}

std::vector<std::string> missingSectorSentences(const DiskReport& disk) {
  std::vector<std::string> sentences;
  // Null because the cause of each single sector is not wanted here; sectorCauses asks for it.
  for (const CauseGroup& group : sectorCauseGroups(disk, nullptr)) {
    sentences.push_back(sectorList(group.clusters) + ": " + causeText(group.cause));
  }
  return sentences;
}

SectorCauses sectorCauses(const DiskReport& disk) {
  SectorCauses causes;
  // The call fills causeOfSector and returns the groups that go with it, so the texts must be
  // added in the order of the groups, one for each.
  for (const CauseGroup& group : sectorCauseGroups(disk, &causes.causeOfSector)) {
    causes.texts.push_back(causeText(group.cause));
  }
  return causes;
}

std::string mendSentence(const DiskReport& disk) {
  // Offered only where true counts would bring back sectors; on other damage the advice would not
  // help.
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
    // Looks for a finding that places this very sector, by role and R number, outside the disk.
    // The first match wins over `from`, which would otherwise name this disk as the source.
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
    // A sector that is the disk's in part names both sources: with 256 bytes present, "this disk's
    // first 256 bytes, then" the source of the rest. With 0 or a full sector, one source says it
    // all.
    sectors[s] = present > 0 && present < vol::kSectorSize
                     ? "this disk's first " + std::to_string(present) + " bytes, then " + whose
                     : whose;
  }
  std::string directory;
  // Three sectors of one source are told once. Partly own sectors are listed one by one even when
  // their texts agree, because the byte count holds for each sector and not for the directory as a
  // whole. The comparison is written for exactly three sectors.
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

// `disk` is a position in report.disks, counted from 0, and must be at least 1, since the disk
// before it is read. That disk's size field led here: a field of 0 does not move on, so the same
// disk is met again.
std::string repeatSentence(const ImageReport& report, std::size_t disk) {
  const bool sizeZero = report.disks[disk - 1].sizeField == 0;
  return "disk " + std::to_string(report.disks[disk].repeats) + " again, the same report (" +
         (sizeZero ? "a size field of 0 lists it again" : "the size fields lead back to it") + ")";
}

std::vector<std::string> imageFindingSentences(const ImageReport& report) {
  std::vector<std::string> sentences;
  // With -1 for the disk, a reference to an entry would name its disk in full.
  for (const Finding& finding : report.findings) sentences.push_back(findingText(finding, -1));
  return sentences;
}

std::vector<std::string> ignoredSentences(const ImageReport& report) {
  std::vector<std::string> sentences;
  if (report.disksPastLimit > 0) sentences.push_back("ignored: " + disksPastLimitText(report));
  // Bytes ignored as a whole get the "ignored:" form like the disks above. trailingText is used
  // only when some are read, as its own wording already says what is ignored.
  if (report.trailingBytes > 0 && report.trailingBytesRead == 0) {
    sentences.push_back("ignored: " + plural(report.trailingBytes, "byte", "bytes") +
                        " after the last disk");
  } else if (report.trailingBytes > 0) {
    sentences.push_back(trailingText(report));
  }
  return sentences;
}

StatusCounts countStatuses(const ImageReport& report) {
  StatusCounts counts;
  for (const DiskReport& disk : report.disks) {
    for (const FileReport& file : disk.files) {
      // The status value is the index, so `of` needs a place for each FileStatus, in the order of
      // kStatusWords.
      ++counts.of[static_cast<std::size_t>(file.status)];
      ++counts.total;
    }
  }
  return counts;
}

std::string summaryLine(const ImageReport& report) {
  const StatusCounts counts = countStatuses(report);
  std::string out = std::to_string(counts.total) + (counts.total == 1 ? " file: " : " files: ");
  // The ok count is told even when it is 0, the others only when they are not. Five files with one
  // not ok read "5 files: 4 ok, 1" and that status's word. Index 0 must therefore be the ok
  // status.
  out += std::to_string(counts.of[0]) + " ok";
  for (std::size_t i = 1; i < kStatusWords.size(); ++i) {
    if (counts.of[i] > 0) out += ", " + std::to_string(counts.of[i]) + " " + kStatusWords[i].json;
  }
  return out;
}

// Explains why a report is not ok, from the outside in: findings of the image, disks past the
// limit, trailing bytes, then each disk. An ok report gives no lines, even if it has something
// that ignoredSentences would tell.
std::vector<std::string> statusSentences(const ImageReport& report) {
  std::vector<std::string> lines;
  if (report.ok) return lines;
  for (const Finding& finding : report.findings)
    lines.push_back("image: " + findingText(finding, -1));
  if (report.disksPastLimit > 0) {
    lines.push_back("image: " + disksPastLimitText(report) + ", which the run ignores");
  }
  if (report.trailingBytes > 0) lines.push_back("image: " + trailingText(report));
  for (const DiskReport& disk : report.disks) {
    // A repeated disk has the same report as an earlier one, so its lines would only be said
    // twice.
    if (disk.repeats >= 0) continue;
    const std::string head = "disk " + std::to_string(disk.index) + ": ";
    for (const Finding& finding : disk.findings) {
      lines.push_back(head + diskFindingText(finding, disk));
    }
    // What no volume holds is no news on a disk that is no volume.
    if (disk.format != DiskFormat::kVolume) continue;
    // The finding told just above already accounts for the unread sectors, and a count of them
    // would add nothing.
    if (everyCountIsZero(disk)) continue;
    if (!disk.missingSectors.empty()) {
      lines.push_back(
          head + plural(static_cast<long long>(disk.missingSectors.size()), "sector", "sectors") +
          " of its data tracks not read");
    }
    // One directory sector or the FAT from elsewhere is enough. When a directory sector is also
    // partly the disk's own, the milder "not wholly its own" is used.
    bool foreign = disk.fatFrom != disk.index;
    for (int from : disk.directoryFrom) foreign = foreign || from != disk.index;
    if (foreign && directoryPartlyOwn(disk)) {
      lines.push_back(head + "its directory or FAT is not wholly its own");
    } else if (foreign) {
      lines.push_back(head + "its directory or FAT is not its own");
    }
  }
  // Without this line a status that is not ok would stand unexplained although every file was
  // written. If files have other findings, the list can stay empty, and those files' own sentences
  // give the reason.
  if (lines.empty() && onlyWindowsNotes(report)) {
    lines.push_back(
        "status 1 only because Windows would skip some names: every file is written here");
  }
  return lines;
}

}  // namespace report
