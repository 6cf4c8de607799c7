#include "report/check_sums.h"

#include <algorithm>

#include "common/shift_jis_text.h"

namespace report {

using check::DiskReport;
using check::FileReport;
using check::Finding;
using check::FindingKind;

namespace {

// Whether the run leaves the file in its tree: it writes it, and no later
// file of the same name takes its place.
bool leftInTree(const FileReport& file) {
  return check::runWrites(file) &&
         std::none_of(file.findings.begin(), file.findings.end(), [](const Finding& finding) {
           return finding.kind == FindingKind::kReplaced;
         });
}

// The path the run writes the file to, as the host of `rules` names it.
std::string treePath(const DiskReport& disk, const FileReport& file, PathRules rules) {
  const std::string name = rules == PathRules::kWindows ? shiftJisToUtf8(file.name) : file.name;
  return disk.directory.empty() ? name : disk.directory + "/" + name;
}

// One line as coreutils writes it, escapes and all.
void appendSumLine(const std::string& digest, const std::string& path, std::string& out) {
  const bool escaped = path.find_first_of("\\\n\r") != std::string::npos;
  if (escaped) out += '\\';
  out += digest;
  out += "  ";
  for (char c : path) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  out += '\n';
}

}  // namespace

void writeSums(const check::ImageReport& report, hashes::Algorithm algorithm, PathRules rules,
               const Sink& sink) {
  for (const DiskReport& disk : report.disks) {
    std::string lines;
    for (const FileReport& file : disk.files) {
      if (!leftInTree(file)) continue;
      const std::string* digest = hashes::digestOf(file.hashes, algorithm);
      if (digest != nullptr) appendSumLine(*digest, treePath(disk, file, rules), lines);
    }
    if (!lines.empty()) sink(lines);
  }
}

std::string renderSums(const check::ImageReport& report, hashes::Algorithm algorithm,
                       PathRules rules) {
  std::string out;
  writeSums(report, algorithm, rules, [&out](const std::string& piece) { out += piece; });
  return out;
}

}  // namespace report
