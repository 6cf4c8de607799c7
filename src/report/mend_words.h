#ifndef QUILLONFILE_REPORT_MEND_WORDS_H
#define QUILLONFILE_REPORT_MEND_WORDS_H

// The words of the mender's report, one table for each kind of thing it
// tells: the word the JSON carries beside the sentence a person reads.

#include "common/word_table.h"
#include "d88/sector_status.h"
#include "mend/mend.h"
#include "report/words.h"

namespace report {

inline constexpr WordTable<mend::InputFindingKind> kInputFindingWords = {{
    {mend::InputFindingKind::kTooManyDisks, "too-many-disks",
     "its size fields chain on past the 64th disk; the disks after it are left out"},
    {mend::InputFindingKind::kSizePastEnd, "size-past-end",
     "the disk's size field runs past the end of the image"},
    {mend::InputFindingKind::kTrackPastDisk, "track-past-disk",
     "a track offset lies past the disk's size; the track is left out"},
    {mend::InputFindingKind::kTrackPastImage, "track-past-image",
     "a track starts at or past the end of the image; it is left out"},
    {mend::InputFindingKind::kSharedOffset, "shared-offset",
     "two tracks name the same offset; in OUT they name one copy of its records"},
    {mend::InputFindingKind::kDataPastTrack, "data-past-track",
     "a record's data runs on into the next track's bytes; kept whole"},
    {mend::InputFindingKind::kRecordPastDisk, "record-past-disk",
     "a record lies outside its disk's size; kept as the walk finds it"},
    {mend::InputFindingKind::kCutEnd, "cut-end",
     "the image ends inside a record; what is there is kept"},
    {mend::InputFindingKind::kRecordLimit, "record-limit",
     "a track holds more than 256 records; the first 256 are kept"},
    {mend::InputFindingKind::kCutFile, "cut-file",
     "the IMD image ends inside the track; the sectors the end cuts are left out"},
    {mend::InputFindingKind::kTrackTwice, "track-twice",
     "the IMD image gives the track again; only the first is kept"},
    {mend::InputFindingKind::kTrackOutOfRange, "track-out-of-range",
     "the IMD image holds a track past track 163 or on a head above 1; it is left out"},
    {mend::InputFindingKind::kUnknownValue, "unknown-value",
     "the IMD track holds a mode, size code or record type IMD has not; nothing from there "
     "on is kept"},
    {mend::InputFindingKind::kPastCopyLimit, "past-copy-limit", kPastCopyLimitSentence},
}};
static_assert(rowsInOrder(kInputFindingWords), "kInputFindingWords: a row for each kind");

// Each sentence follows the input it is about: "input 1 names the disk
// otherwise".
inline constexpr WordTable<mend::DiskFindingKind> kDiskFindingWords = {{
    {mend::DiskFindingKind::kNameDiffers, "name-differs", "names the disk otherwise"},
    {mend::DiskFindingKind::kMediaDiffers, "media-differs", "gives another media byte"},
    {mend::DiskFindingKind::kLayoutDiffers, "layout-differs", "holds records on other tracks"},
    {mend::DiskFindingKind::kDifferentDisks, "different-disks",
     "alone: most sectors clean in two inputs differ, so the dumps look like different disks "
     "and are not merged"},
    {mend::DiskFindingKind::kTrackFull, "track-full",
     "adds records to a track past the 256 a scan takes; those past it are left out"},
}};
static_assert(rowsInOrder(kDiskFindingWords), "kDiskFindingWords: a row for each kind");

// A sector of `sources` that OUT holds rebuilt, not as an input has it.
inline constexpr const char* kRebuiltSourceWord = "rebuilt";

inline const char* inputFindingWord(mend::InputFindingKind kind) {
  return wordOf(kInputFindingWords, kind).json;
}
inline const char* diskFindingWord(mend::DiskFindingKind kind) {
  return wordOf(kDiskFindingWords, kind).json;
}
// The status byte of a copy taken from errors, as the JSON and the text
// both name it: "data-crc", or "none" and "deleted-mark" for the statuses
// that are no error.
inline const char* statusMeaning(int status) {
  return d88::sectorStatusWord(status).json;
}

}  // namespace report

#endif
