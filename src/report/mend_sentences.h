#ifndef QUILLONFILE_REPORT_MEND_SENTENCES_H
#define QUILLONFILE_REPORT_MEND_SENTENCES_H

// The sentences of the mender's report, a line each: its text lays them
// out.

#include <cstddef>
#include <string>

#include "mend/mend.h"

namespace report {

// "input 0: a.d88: 2 disks, 24 bytes after the last disk left out"
std::string inputSentence(std::size_t k, const mend::InputSummary& input);
// "input 0, disk 1, track 3 and 2 more: a track offset lies past ..."
std::string inputFindingSentence(const mend::InputFinding& finding);
// "wrote OUT"
std::string wroteSentence(const mend::MendReport& report);
// "disk 0: 400 sectors (397 from input 0, 2 from input 1, 1 rebuilt), 0
// sector counts rewritten, size 416688 (was 416688 416688 416688)"
std::string diskSentence(const mend::MendReport& report, const mend::DiskMend& disk);
// Of what was taken for a disk, and from where: each is told under its
// disk's line.
std::string diskFindingSentence(const mend::DiskFinding& finding);
std::string conflictSentence(const mend::Conflict& conflict);
std::string errorCopySentence(const mend::ErrorCopy& copy);
std::string rebuiltSentence(const mend::RebuiltSector& rebuilt);
std::string shortCopySentence(const mend::ShortCopy& copy);
// How an input's copy of a sector of the map read: "clean", "a CRC error
// in the data field (status 0xB0)", "a deleted data mark", "short: 84
// bytes", "no copy".
std::string readingSentence(const mend::SectorReading& reading);
// The sectors of the volume's geometry no input holds; empty for none.
std::string missingSentence(const mend::DiskMend& disk);
// "quillonfile will now extract 7 files: 7 ok, 0 suspect, 0 damaged"
std::string extractSentence(const mend::FileCounts& files);

}  // namespace report

#endif
