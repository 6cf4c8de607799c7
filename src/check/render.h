#ifndef QUILLONFILE_CHECK_RENDER_H
#define QUILLONFILE_CHECK_RENDER_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "check/check_report.h"

namespace check {

// Takes a report piece after piece as it is made, so that a long one is
// never held whole.
using Sink = std::function<void(const std::string& piece)>;

// For a person: a header line per disk, an aligned table of its entries
// with names in UTF-8 (control bytes shown as '?'), and a closing summary.
// Pieces: the image's lines, each disk's (or each run of disks that repeat
// an earlier one), the summary.
void writeText(const ImageReport& report, const Sink& sink);
std::string renderText(const ImageReport& report);

// For scripts: one JSON document; names in UTF-8 with their bytes in
// hexadecimal beside them. Pieces: the document up to the opening bracket
// of "disks", each disk's object (from the second on after a comma), the
// closing brackets.
void writeJson(const ImageReport& report, const Sink& sink);
std::string renderJson(const ImageReport& report);

// The sentences of the table, each whole on one line: the web page tells
// the same ones. Of the image: its findings ("no disk: the image is shorter
// than a disk header"), and what the run ignores of it ("ignored: 24 bytes
// after the last disk").
std::vector<std::string> imageFindingSentences(const ImageReport& report);
std::vector<std::string> ignoredSentences(const ImageReport& report);
// Of a disk and its files: A file's findings, one each; missing clusters one for each
// cause, where its first one stands.
std::vector<std::string> fileFindingSentences(const FileReport& file, int disk);
// Of the disk itself ("the image ends 24 bytes before the end of this disk").
std::vector<std::string> diskFindingSentences(const DiskReport& disk);
// Its missing sectors, one for each cause: "track 60 R1: the image ends
// inside the sector (84 bytes read, the rest written as zeros)".
std::vector<std::string> missingSectorSentences(const DiskReport& disk);
// The sectors whose records say more than a clean read, used or not:
// "track 2 R3 a CRC error in the data field (status 0xB0)", "track 5 R1 a
// deleted data mark".
std::vector<std::string> recordedSentences(const DiskReport& disk);
// For a disk of which a record's count keeps the run from sectors, the way
// to an image the run reads in full; else empty.
std::string mendSentence(const DiskReport& disk);
// For a disk whose every sector count is 0, which the run reads nothing of;
// else empty.
std::string countZeroSentence(const DiskReport& disk);
// "directory from this disk; FAT from disk 0"
std::string sourcesSentence(const DiskReport& disk);

// The cause of each missing sector, as its sentence above ends, for telling
// one sector alone: the causes in the order they are first met, and for each
// of disk.missingSectors the index of its cause.
struct SectorCauses {
  std::vector<std::string> texts;
  std::vector<std::size_t> causeOfSector;
};
SectorCauses sectorCauses(const DiskReport& disk);

// "12 files: 9 ok, 2 damaged, 1 broken"
std::string summaryLine(const ImageReport& report);

}  // namespace check

#endif
