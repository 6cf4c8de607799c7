#ifndef QUILLONFILE_REPORT_CHECK_SENTENCES_H
#define QUILLONFILE_REPORT_CHECK_SENTENCES_H

// The sentences of the checker's report, each whole on one line: the table
// lays them out, and the web page shows the same ones.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "check/check_report.h"
#include "report/words.h"

namespace report {

// Of the image: its findings ("no disk: the image is shorter than a disk
// header"), and what the run ignores of it ("ignored: 24 bytes after the
// last disk").
std::vector<std::string> imageFindingSentences(const check::ImageReport& report);
std::vector<std::string> ignoredSentences(const check::ImageReport& report);
// Of a disk and its files: a file's findings, one each; missing clusters
// one for each cause, where its first one stands.
std::vector<std::string> fileFindingSentences(const check::FileReport& file, int disk);
// Of the disk itself ("the image ends 24 bytes before the end of this disk").
std::vector<std::string> diskFindingSentences(const check::DiskReport& disk);
// Its missing sectors, one for each cause: "track 60 R1: the image ends
// inside the sector (84 bytes read, the rest written as zeros)".
std::vector<std::string> missingSectorSentences(const check::DiskReport& disk);
// The sectors whose records say more than a clean read, used or not:
// "track 2 R3 a CRC error in the data field (status 0xB0)", "track 5 R1 a
// deleted data mark".
std::vector<std::string> recordedSentences(const check::DiskReport& disk);
// For a disk of which a record's count keeps the run from sectors, the way
// to an image the run reads in full; else empty.
std::string mendSentence(const check::DiskReport& disk);
// For a disk whose every sector count is 0, which the run reads nothing of;
// else empty.
std::string countZeroSentence(const check::DiskReport& disk);
// "directory from this disk; FAT from disk 0"
std::string sourcesSentence(const check::DiskReport& disk);
// Of a disk the run reads again at an earlier disk's offset, with the same
// report: "disk 0 again, the same report (a size field of 0 lists it
// again)".
std::string repeatSentence(const check::ImageReport& report, std::size_t disk);

// The cause of each missing sector, as its sentence above ends, for telling
// one sector alone: the causes in the order they are first met, and for each
// of disk.missingSectors the index of its cause.
struct SectorCauses {
  std::vector<std::string> texts;
  std::vector<std::size_t> causeOfSector;
};
SectorCauses sectorCauses(const check::DiskReport& disk);

// How many files of the report have each status, by the status's value.
struct StatusCounts {
  std::array<int, kStatusWords.size()> of{};
  int total = 0;
};
StatusCounts countStatuses(const check::ImageReport& report);

// "12 files: 9 ok, 2 damaged, 1 broken"
std::string summaryLine(const check::ImageReport& report);
// For a report that is not ok, what makes its status 1 beside the files'
// own findings, a line each ("image: ...", "disk 2: ..."); where that is
// only names Windows would skip, the line that says so.
std::vector<std::string> statusSentences(const check::ImageReport& report);

}  // namespace report

#endif
