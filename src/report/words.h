#ifndef QUILLONFILE_REPORT_WORDS_H
#define QUILLONFILE_REPORT_WORDS_H

// The words of the checker's report, one table for each kind of thing it
// tells: the word the JSON carries, and the sentence a person reads, side by
// side. The text table, the JSON and the web page all take them from here,
// so that the same thing is never worded twice.

#include <string>

#include "check/check_report.h"
#include "common/word_table.h"
#include "d88/sector_status.h"
#include "image/disk_image.h"

namespace report {

inline constexpr WordTable<check::FileStatus> kStatusWords = {{
    {check::FileStatus::kOk, "ok", "written whole, as the disk holds it"},
    {check::FileStatus::kSuspect, "suspect",
     "written whole, but the dump recorded trouble with a sector of it, or its bytes lie after "
     "the last disk"},
    {check::FileStatus::kDamaged, "damaged",
     "written, but some of its bytes are not this disk's own"},
    {check::FileStatus::kReplaced, "replaced",
     "written, then replaced by a later file of the same name"},
    {check::FileStatus::kSkipped, "skipped", "not written: the name cannot be a file here"},
    {check::FileStatus::kBroken, "broken", "written up to a broken chain, where the run stops"},
    {check::FileStatus::kNotReached, "not-reached", "not written: the run stops before it"},
}};
static_assert(rowsInOrder(kStatusWords), "kStatusWords: a row for each FileStatus");

// What the checker and the mender both tell of an image whose copy stops
// at the 2^31 bytes the offsets address.
inline constexpr const char kPastCopyLimitSentence[] =
    "the standard input or pipe holds more than 2147483648 bytes (2 GiB): only the first "
    "2147483648 are read";
static_assert(DiskImage::kCopyLimit == 2147483648, "kPastCopyLimitSentence tells the limit");

// A finding's sentence tells its clusters, sectors and entries, so it is
// made from its fields where the table is written; its word stands here.
inline constexpr WordTable<check::FindingKind> kFindingWords = {{
    {check::FindingKind::kBroken, "broken", ""},
    {check::FindingKind::kSkipped, "skipped", ""},
    {check::FindingKind::kWindowsSkips, "skipped-on-windows", ""},
    {check::FindingKind::kReplaced, "replaced", ""},
    {check::FindingKind::kMissing, "missing", ""},
    {check::FindingKind::kTrack0, "track0", ""},
    {check::FindingKind::kSystem, "system", ""},
    {check::FindingKind::kShared, "shared", ""},
    {check::FindingKind::kNotReached, "not-reached",
     "not reached: the run stops at an earlier broken chain"},
    {check::FindingKind::kDirectory, "directory", ""},
    {check::FindingKind::kFat, "fat", ""},
    {check::FindingKind::kDeletedMark, "deleted-mark", ""},
    {check::FindingKind::kRecordedError, "recorded-error", ""},
    {check::FindingKind::kOutsideDisk, "outside-disk", ""},
    {check::FindingKind::kPastEnd, "past-end", ""},
    {check::FindingKind::kFormat, "format", ""},
    {check::FindingKind::kCountsZero, "counts-zero",
     "every record gives a sector count of 0, which quillonfile takes for the end of each "
     "track: it reads nothing of this disk"},
    {check::FindingKind::kNoDisk, "no-disk", "no disk: the image is shorter than a disk header"},
    {check::FindingKind::kCutComment, "cut-comment",
     "the IMD image's comment never ends (no byte 0x1A): nothing in it can be read"},
    {check::FindingKind::kCutFile, "cut-file", ""},
    {check::FindingKind::kTrackTwice, "track-twice", ""},
    {check::FindingKind::kTrackOutOfRange, "track-out-of-range", ""},
    {check::FindingKind::kUnknownValue, "unknown-value", ""},
    {check::FindingKind::kPastCopyLimit, "past-copy-limit", kPastCopyLimitSentence},
}};
static_assert(rowsInOrder(kFindingWords), "kFindingWords: a row for each FindingKind");

// The system sector a finding of a sector's record or bytes is about.
inline constexpr WordTable<check::SystemRole> kRoleWords = {{
    {check::SystemRole::kNone, "", ""},
    {check::SystemRole::kDirectory, "directory", "directory sector"},
    {check::SystemRole::kFat, "fat", "FAT sector"},
}};
static_assert(rowsInOrder(kRoleWords), "kRoleWords: a row for each SystemRole");

inline constexpr WordTable<check::BrokenWay> kBrokenWords = {{
    {check::BrokenWay::kFirstCluster, "first-cluster", ""},
    {check::BrokenWay::kLink, "link", ""},
    {check::BrokenWay::kLoop, "loop", ""},
}};
static_assert(rowsInOrder(kBrokenWords), "kBrokenWords: a row for each BrokenWay");

// Why the load did not put a sector in place. A sector the image cuts off
// after some of its bytes is told apart from one it cuts off before.
inline constexpr WordTable<SectorFault> kWhyWords = {{
    {SectorFault::kNone, "", ""},
    {SectorFault::kAbsentTrack, "absent-track", "the track's offset is 0"},
    {SectorFault::kTrackOutsideDisk, "track-beyond-disk", "the track lies outside the disk"},
    {SectorFault::kCutOff, "cut-off", "the image ends before the sector"},
    {SectorFault::kCountZero, "count-zero", "a sector count of 0 ends the scan"},
    {SectorFault::kNotFound, "not-found", "no sector with this ID"},
    {SectorFault::kShortData, "short-data", "the sector holds fewer than 1024 bytes"},
    {SectorFault::kNotAsked, "after-missing", "after a sector that was not read"},
    {SectorFault::kCountEndsScan, "count-ends-scan",
     "a record's sector count ends the scan before the sector"},
    {SectorFault::kScanLimit, "scan-limit", "the scan ends after 256 records, before the sector"},
    {SectorFault::kUnavailable, "unavailable", "the dump could not read this sector"},
    {SectorFault::kNoTrack, "no-track", "the image holds no such track"},
}};
static_assert(rowsInOrder(kWhyWords), "kWhyWords: a row for each SectorFault");
inline constexpr const char kCutInsideSentence[] = "the image ends inside the sector";

inline constexpr WordTable<NameProblem> kReasonWords = {{
    {NameProblem::kNone, "", ""},
    {NameProblem::kEmpty, "empty", "the name is empty"},
    {NameProblem::kDot, "dot", "the name is . or .."},
    {NameProblem::kSlash, "slash", "the name holds /"},
    {NameProblem::kBackslash, "backslash", "the name holds \\ outside a Shift_JIS character"},
    {NameProblem::kColon, "colon", "the name holds :"},
    {NameProblem::kDevice, "device", "the name is a device's"},
    {NameProblem::kNotShiftJis, "not-shift-jis",
     "the name holds bytes that are no Shift_JIS character"},
    {NameProblem::kReservedCharacter, "reserved-character", "the name holds one of < > \" | ? *"},
    {NameProblem::kControl, "control", "the name holds a control character"},
    {NameProblem::kTrailingDotOrSpace, "trailing-dot-or-space",
     "the name ends in a dot or a space"},
}};
static_assert(rowsInOrder(kReasonWords), "kReasonWords: a row for each NameProblem");

inline constexpr WordTable<check::DiskFormat> kFormatWords = {{
    {check::DiskFormat::kVolume, "volume", "the volume format"},
    {check::DiskFormat::kOther, "other", "sectors of another format: not the volume format"},
    {check::DiskFormat::kEmpty, "empty", "no sector records: not a D88 disk image?"},
}};
static_assert(rowsInOrder(kFormatWords), "kFormatWords: a row for each DiskFormat");

// The container an image comes in: its JSON word, and how the table's
// first line names it.
inline constexpr WordTable<Container> kContainerWords = {{
    {Container::kD88, "d88", "D88 image"},
    {Container::kImd, "imd", "IMD image"},
    {Container::kRaw, "raw", "raw sector image"},
}};
static_assert(rowsInOrder(kContainerWords), "kContainerWords: a row for each Container");

// The JSON's words.
inline const char* containerWord(Container container) {
  return wordOf(kContainerWords, container).json;
}
inline const char* statusWord(check::FileStatus status) {
  return wordOf(kStatusWords, status).json;
}
inline const char* findingWord(check::FindingKind kind) {
  return wordOf(kFindingWords, kind).json;
}
inline const char* whyWord(SectorFault why) {
  return wordOf(kWhyWords, why).json;
}
inline const char* roleWord(check::SystemRole role) {
  return wordOf(kRoleWords, role).json;
}
inline const char* formatWord(check::DiskFormat format) {
  return wordOf(kFormatWords, format).json;
}
inline const char* brokenWord(check::BrokenWay way) {
  return wordOf(kBrokenWords, way).json;
}
// Whose bytes a sector holds: "zeros", "disk 0". The table reads it too.
inline std::string sourceWord(int from) {
  return from == check::kZeros ? "zeros" : "disk " + std::to_string(from);
}

// The sentences.
inline const char* statusSentence(check::FileStatus status) {
  return wordOf(kStatusWords, status).sentence;
}
inline const char* reasonWord(NameProblem problem) {
  return wordOf(kReasonWords, problem).json;
}
inline const char* reasonSentence(NameProblem problem) {
  return wordOf(kReasonWords, problem).sentence;
}
inline const char* formatSentence(check::DiskFormat format) {
  return wordOf(kFormatWords, format).sentence;
}
// What the dump recorded of a sector, by its status byte: "data-crc"; the
// sentence "a CRC error in the data field".
inline const char* sectorStatusWord(int status) {
  return d88::sectorStatusWord(status).json;
}
inline const char* sectorStatusSentence(int status) {
  return d88::sectorStatusWord(status).sentence;
}
// `present`: how many of the sector's first bytes were read all the same.
inline const char* whySentence(SectorFault why, int present) {
  if (why == SectorFault::kCutOff && present > 0) return kCutInsideSentence;
  return wordOf(kWhyWords, why).sentence;
}

}  // namespace report

#endif
