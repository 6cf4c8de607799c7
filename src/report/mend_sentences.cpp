/*
 * Words the facts of a mend report as English, one function for each kind of fact. Each builds and
 * returns a string of its own without a line break and keeps no state, so they can be called in
 * any order and the caller lays the lines out. The small helpers at the top give sectors and lists
 * of inputs the same form throughout, and the fixed phrases come from the shared word tables.
 */
#include "report/mend_sentences.h"

#include <cstdio>
#include <vector>

#include "d88/sector_status.h"
#include "report/mend_words.h"
#include "report/phrases.h"

namespace report {

using mend::Conflict;
using mend::DiskFinding;
using mend::DiskMend;
using mend::ErrorCopy;
using mend::FileCounts;
using mend::InputFinding;
using mend::InputSummary;
using mend::MendReport;
using mend::Missing;
using mend::RebuiltSector;
using mend::SectorKey;
using mend::ShortCopy;

namespace {

// "track 3 C1 H1 R2 N3"
std::string sectorText(const SectorKey& s) {
  // snprintf cuts a text that would not fit and still ends it with a null. Each %d needs an
  // argument that arrives as an int, so a SectorKey field made wider than int needs another
  // format.
  char text[64];
  (void)std::snprintf(text, sizeof text, "track %d C%d H%d R%d N%d", s.track, s.c, s.h, s.r, s.n);
  return text;
}

// "0 1 2"
std::string inputsText(const std::vector<int>& inputs) {
  std::string out;
  for (const int input : inputs) out += (out.empty() ? "" : " ") + std::to_string(input);
  return out;
}

// "0 2 | 1": the inputs of each agreeing group of clean copies.
std::string groupsText(const std::vector<std::vector<int>>& groups) {
  std::string out;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (g > 0) out += " | ";
    out += inputsText(groups[g]);
  }
  return out;
}

}  // namespace

std::string inputSentence(std::size_t k, const InputSummary& input) {
  std::string out = "input " + std::to_string(k) + ": " + input.path + ": " +
                    plural(input.disks, "disk", "disks");
  if (input.trailingDropped > 0) {
    out += ", " + plural(input.trailingDropped, "byte", "bytes") + " after the last disk left out";
  }
  return out;
}

std::string inputFindingSentence(const InputFinding& finding) {
  std::string out = "input " + std::to_string(finding.input);
  if (finding.disk >= 0) out += ", disk " + std::to_string(finding.disk);
  // The named track is one of those counted, so one is taken off: track 3 with tracks 3 reads
  // "track 3 and 2 more".
  if (finding.track >= 0) {
    out += ", track " + std::to_string(finding.track);
    if (finding.tracks > 1) out += " and " + plural(finding.tracks - 1, "more", "more");
  }
  return out + ": " + wordOf(kInputFindingWords, finding.kind).sentence;
}

std::string wroteSentence(const MendReport& report) {
  return "wrote " + report.output;
}

std::string diskSentence(const MendReport& report, const DiskMend& disk) {
  std::string out =
      "disk " + std::to_string(disk.index) + ": " + plural(disk.sectors, "sector", "sectors");
  std::string from;
  // Inputs that gave nothing are skipped but still counted by k, so the numbers stay true: 1200, 0
  // and 80 with 2 rebuilt gives "1200 from input 0, 80 from input 2, 2 rebuilt".
  for (std::size_t k = 0; k < disk.from.size(); ++k) {
    if (disk.from[k] == 0) continue;
    from += (from.empty() ? "" : ", ") + std::to_string(disk.from[k]) + " from input " +
            std::to_string(k);
  }
  if (!disk.rebuilt.empty()) {
    from += (from.empty() ? "" : ", ") + std::to_string(disk.rebuilt.size()) + " rebuilt";
  }
  // With a single input the breakdown is left out, the rebuilt count included.
  if (report.inputs.size() > 1 && !from.empty()) out += " (" + from + ")";
  out += ", " + std::to_string(disk.countsRewritten) + " sector counts rewritten, size " +
         std::to_string(disk.newSize) + " (was";
  // Each entry brings its own leading space, and one without a value shows as a dash: 1000 and
  // none gives "(was 1000 -)".
  for (const auto& old : disk.oldSize) out += " " + (old ? std::to_string(*old) : "-");
  return out + ")";
}

std::string diskFindingSentence(const DiskFinding& finding) {
  return "input " + std::to_string(finding.input) + " " +
         wordOf(kDiskFindingWords, finding.kind).sentence;
}

std::string conflictSentence(const Conflict& conflict) {
  return "conflict: " + sectorText(conflict.sector) + ": clean copies differ (inputs " +
         groupsText(conflict.groups) + "); taken from input " + std::to_string(conflict.taken);
}

std::string errorCopySentence(const ErrorCopy& copy) {
  return "from errors: " + sectorText(copy.sector) + ": no clean copy; taken with status " +
         hexByte(copy.status) + " (" + statusMeaning(copy.status) + ")" +
         (copy.deleted != 0 ? ", deleted mark" : "") + " from input " + std::to_string(copy.taken);
}

std::string rebuiltSentence(const RebuiltSector& rebuilt) {
  // The order of this list matters: ties are told as settled by its first input, so it must not be
  // empty when ties is above 0. Copies of inputs 1 and 2 with 3 ties end in "3 bits tied, taken as
  // input 1 reads them".
  const std::vector<int> voters = mend::inputsOf(rebuilt.copies);
  std::string out = "rebuilt: " + sectorText(rebuilt.sector) +
                    ": no clean copy; each bit as most copies with a data CRC error hold (inputs " +
                    inputsText(voters) + ", which ";
  out +=
      rebuilt.differing == 0 ? "agree" : "differ in " + plural(rebuilt.differing, "byte", "bytes");
  // The bracket opened before the list of inputs is still open here, so both returns have to close
  // it.
  if (rebuilt.ties == 0) return out + "), no bit tied";
  return out + "), " + plural(rebuilt.ties, "bit", "bits") + " tied, taken as input " +
         std::to_string(voters.front()) + " reads them";
}

std::string shortCopySentence(const ShortCopy& copy) {
  return "short: " + sectorText(copy.sector) + ": no full copy; taken with " +
         plural(copy.bytes, "byte", "bytes") + " from input " + std::to_string(copy.taken);
}

// The first two answers stand alone; past them, shortness, a recorded error and a deleted mark are
// independent and can all appear, joined by commas in that order. A reading with none of the three
// gives an empty string.
std::string readingSentence(const mend::SectorReading& reading) {
  if (!reading.held) return "no copy";
  if (reading.clean) return "clean";
  std::string out;
  const auto add = [&out](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
  if (!reading.full) add("short: " + plural(reading.bytes, "byte", "bytes"));
  if (d88::isRecordedError(reading.status)) {
    add(std::string(d88::sectorStatusWord(reading.status).sentence) + " (status " +
        hexByte(reading.status) + ")");
  }
  // The mark can come from the sector's own flag or from its status, and is told once even when
  // both say so. Its words are looked up by the fixed deleted-data status, because reading.status
  // may hold something else when only the flag is set.
  const bool deletedStatus = d88::sectorStatusOf(reading.status) == d88::SectorStatus::kDeletedData;
  if (reading.deleted != 0 || deletedStatus) {
    add(d88::sectorStatusWord(d88::kStatusDeletedData).sentence);
  }
  return out;
}

std::string missingSentence(const DiskMend& disk) {
  // An empty string means there is nothing to tell, so callers should test for it before adding a
  // line.
  if (disk.missing.empty()) return "";
  std::string list;
  for (const Missing& m : disk.missing) {
    list += (list.empty() ? "" : ", ") + std::to_string(m.track) + "/R" + std::to_string(m.r);
  }
  return "missing: " + plural(static_cast<long long>(disk.missing.size()), "sector", "sectors") +
         " no input holds (track/R): " + list;
}

// The total is the report's own count, not a sum made here. Zeros are shown for the first three
// kinds, while the last appears only when it is above 0.
std::string extractSentence(const FileCounts& files) {
  std::string out = "quillonfile will now extract " + plural(files.files, "file", "files") + ": " +
                    std::to_string(files.ok) + " ok, " + std::to_string(files.suspect) +
                    " suspect, " + std::to_string(files.damaged) + " damaged";
  if (files.other > 0) out += ", " + std::to_string(files.other) + " otherwise";
  return out;
}

}  // namespace report
