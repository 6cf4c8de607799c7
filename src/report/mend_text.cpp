/*
 * Lays the mender's report out as text, deciding order, indentation and line ends while the
 * sentence functions supply the words. Lines gather in one string, which goes to the sink and is
 * emptied before each disk is added, so a long report is not held whole. renderText takes the same
 * path with a sink that joins the pieces.
 */
#include "report/mend_text.h"

#include "report/mend_sentences.h"

namespace report {

namespace {

void appendLine(const std::string& sentence, std::string& out) {
  out += sentence;
  out += '\n';
}

// Of a disk, under its line.
void appendDiskLine(const std::string& sentence, std::string& out) {
  out += "  ";
  appendLine(sentence, out);
}

void appendDisk(const mend::MendReport& report, const mend::DiskMend& disk, std::string& out) {
  appendLine(diskSentence(report, disk), out);
  for (const mend::DiskFinding& finding : disk.findings) {
    appendDiskLine(diskFindingSentence(finding), out);
  }
  for (const mend::Conflict& c : disk.conflicts) appendDiskLine(conflictSentence(c), out);
  for (const mend::ErrorCopy& e : disk.fromErrors) appendDiskLine(errorCopySentence(e), out);
  for (const mend::RebuiltSector& r : disk.rebuilt) appendDiskLine(rebuiltSentence(r), out);
  for (const mend::ShortCopy& s : disk.shortCopies) appendDiskLine(shortCopySentence(s), out);
  const std::string missing = missingSentence(disk);
  // Empty means no sector is missing; untested, it would leave a line of two spaces.
  if (!missing.empty()) appendDiskLine(missing, out);
}

}  // namespace

void writeText(const mend::MendReport& report, const Sink& sink) {
  std::string out;
  for (std::size_t k = 0; k < report.inputs.size(); ++k) {
    appendLine(inputSentence(k, report.inputs[k]), out);
  }
  for (const mend::InputFinding& finding : report.findings) {
    appendLine(inputFindingSentence(finding), out);
  }
  appendLine(wroteSentence(report), out);
  // Each disk's lines as a piece of their own.
  for (const mend::DiskMend& disk : report.disks) {
    // With two disks the sink is called three times: the lines before disk 0, disk 0's, then disk
    // 1's together with the closing line.
    sink(out);
    out.clear();
    appendDisk(report, disk, out);
  }
  appendLine(extractSentence(report.files), out);
  sink(out);
}

std::string renderText(const mend::MendReport& report) {
  std::string out;
  writeText(report, [&out](const std::string& piece) { out += piece; });
  return out;
}

}  // namespace report
