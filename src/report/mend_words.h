#ifndef QUILLONFILE_REPORT_MEND_WORDS_H
#define QUILLONFILE_REPORT_MEND_WORDS_H

// The words of the mender's report: the JSON's, and the sentences a person
// reads.

#include "check/check_report.h"
#include "mend/mend.h"

namespace report {

// The drive's status byte by its high nibble: the checker's word for a read
// error; a clean read and a read that met a deleted mark are no error, but
// the report names them too.
inline const char* statusMeaning(int status) {
  const char* error = check::meaningWord(status);
  if (*error != '\0') return error;
  return (status >> 4) == (check::kStatusDeletedData >> 4) ? "deleted-mark" : "none";
}

inline const char* inputFindingText(mend::InputFindingKind kind) {
  switch (kind) {
    case mend::InputFindingKind::kTooManyDisks:
      return "its size fields chain on past the 64th disk; the disks after it are left out";
    case mend::InputFindingKind::kSizePastEnd:
      return "the disk's size field runs past the end of the image";
    case mend::InputFindingKind::kTrackPastDisk:
      return "a track offset lies past the disk's size; the track is left out";
    case mend::InputFindingKind::kTrackPastImage:
      return "a track starts at or past the end of the image; it is left out";
    case mend::InputFindingKind::kSharedOffset:
      return "two tracks name the same offset; in OUT they name one copy of its records";
    case mend::InputFindingKind::kDataPastTrack:
      return "a record's data runs on into the next track's bytes; kept whole";
    case mend::InputFindingKind::kRecordPastDisk:
      return "a record lies outside its disk's size; kept as the walk finds it";
    case mend::InputFindingKind::kCutEnd:
      return "the image ends inside a record; what is there is kept";
    case mend::InputFindingKind::kRecordLimit:
      return "a track holds more than 256 records; the first 256 are kept";
  }
  return "";
}

inline const char* diskFindingText(mend::DiskFindingKind kind) {
  switch (kind) {
    case mend::DiskFindingKind::kNameDiffers:
      return "names the disk otherwise";
    case mend::DiskFindingKind::kMediaDiffers:
      return "gives another media byte";
    case mend::DiskFindingKind::kLayoutDiffers:
      return "holds records on other tracks";
    case mend::DiskFindingKind::kDifferentDisks:
      return "alone: most sectors clean in two inputs differ, so the dumps look like different "
             "disks and are not merged";
    case mend::DiskFindingKind::kTrackFull:
      return "adds records to a track past the 256 a scan takes; those past it are left out";
  }
  return "";
}

}  // namespace report

#endif
