#include "report/check_table.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "common/cp932.h"
#include "common/shift_jis_text.h"
#include "common/terminal_text.h"
#include "report/check_sentences.h"
#include "report/phrases.h"
#include "report/words.h"

namespace report {

using check::DiskReport;
using check::FileReport;
using check::ImageReport;

namespace {

// A name takes at most 12 bytes, and never more columns than bytes.
constexpr std::size_t kNameColumns = 12;
// No line of the table is longer, but one that holds a longer image path.
constexpr std::size_t kMaxLineBytes = 200;
// Where the clusters and findings column of the table starts.
constexpr std::size_t kClusterColumn = 52;

// `value` right-aligned in `width` columns.
std::string rightAligned(long long value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// Appends `text` after `lead`, broken after its commas into lines of at most
// kMaxLineBytes, each further line indented by `indent` spaces.
void appendWrapped(std::string& out, const std::string& lead, const std::string& text,
                   std::size_t indent) {
  constexpr std::size_t kLeastRoom = 16;
  std::string line = lead;
  std::size_t at = 0;
  while (text.size() - at > kMaxLineBytes - std::min(line.size(), kMaxLineBytes - kLeastRoom)) {
    const std::size_t room = kMaxLineBytes - std::min(line.size(), kMaxLineBytes - kLeastRoom);
    std::size_t cut = text.rfind(',', at + room - 1);
    if (cut == std::string::npos || cut < at) cut = at + room - 1;
    line.append(text, at, cut + 1 - at);
    out += line + "\n";
    at = cut + 1;
    while (at < text.size() && text[at] == ' ') ++at;
    line.assign(indent, ' ');
  }
  line.append(text, at, std::string::npos);
  out += line + "\n";
}

// The bytes with control bytes shown as '?', for a terminal.
std::string masked(const std::string& bytes) {
  std::string out(bytes.size() + 1, '\0');
  maskForTerminal(bytes.c_str(), &out[0], out.size());
  out.resize(bytes.size());
  return out;
}

std::string shownName(const std::string& bytes) {
  return shiftJisToUtf8(masked(bytes));
}

// The columns a name takes as shownName() shows it.
std::size_t nameColumns(const std::string& bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t columns = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = 1;
    const std::uint32_t code = cp932::decodeCharacter(data + at, bytes.size() - at, length);
    // A control byte shows as '?', a byte of no character as U+FFFD.
    const bool narrow = code == cp932::kNoCharacter || isTerminalControlByte(data[at]);
    columns += narrow ? 1 : static_cast<std::size_t>(cp932::displayColumns(code));
    at += length;
  }
  return columns;
}

std::string paddedName(const std::string& bytes) {
  const std::size_t columns = nameColumns(bytes);
  std::string shown = shownName(bytes);
  if (columns < kNameColumns) shown.append(kNameColumns - columns, ' ');
  return shown;
}

// The sectors whose records say more than a clean read, in one line.
std::string recordedList(const DiskReport& disk) {
  std::string out;
  for (const std::string& sector : recordedSentences(disk))
    out += (out.empty() ? "" : ", ") + sector;
  return out;
}

// Everything told of a disk after its first line.
std::string diskBody(const DiskReport& disk) {
  std::string out;
  for (const std::string& sentence : diskFindingSentences(disk)) out += "  " + sentence + "\n";
  for (const std::string& sentence : missingSectorSentences(disk)) {
    appendWrapped(out, "  not read: ", sentence, 4);
  }
  const std::string mend = mendSentence(disk);
  if (!mend.empty()) appendWrapped(out, "  ", mend, 2);
  if (!disk.recorded.empty()) appendWrapped(out, "  recorded by the dump: ", recordedList(disk), 4);
  out += "  " + sourcesSentence(disk) + "\n";
  if (disk.files.empty()) {
    out += "  no files\n";
    return out;
  }
  out += "  entry  name          first  bytes    status       clusters and findings\n";
  for (const FileReport& file : disk.files) {
    std::string status = statusWord(file.status);
    status.resize(11, ' ');
    const std::string lead = "  " + rightAligned(file.entry, 5) + "  " + paddedName(file.name) +
                             "  " + rightAligned(file.firstCluster, 5) + "  " +
                             rightAligned(file.bytes, 7) + "  " + status + "  ";
    appendWrapped(out, lead, numberRanges(file.clusters), kClusterColumn);
    for (const std::string& sentence : fileFindingSentences(file, disk.index)) {
      appendWrapped(out, std::string(kClusterColumn, ' '), sentence, kClusterColumn + 2);
    }
  }
  return out;
}

std::string diskHead(const DiskReport& disk) {
  return "\ndisk " + std::to_string(disk.index) +
         (disk.directory.empty() ? "" : " -> " + disk.directory) + "  [" + shownName(disk.name) +
         "]  media " + hexByte(disk.media) + ", size " + std::to_string(disk.sizeField) + "\n";
}

// Disks `first` to `last`, which the run reads again at an earlier disk's
// offset, with the same report.
std::string repeatLine(const ImageReport& report, std::size_t first, std::size_t last) {
  const DiskReport& a = report.disks[first];
  const DiskReport& b = report.disks[last];
  std::string line = first == last
                         ? "\ndisk " + std::to_string(a.index)
                         : "\ndisks " + std::to_string(a.index) + "-" + std::to_string(b.index);
  if (!a.directory.empty()) {
    line += " -> " + a.directory + (first == last ? "" : "-" + b.directory);
  }
  return line + ": " + repeatSentence(report, first) + "\n";
}

}  // namespace

void writeText(const ImageReport& report, const Sink& sink) {
  // The path as it was given: it is the host's, not the disk's.
  std::string head = masked(report.image) + ": " +
                     wordOf(kContainerWords, report.container).sentence + ", " +
                     plural(report.diskCount, "disk", "disks") + ", " +
                     std::to_string(report.imageSize) + " bytes\n";
  for (const std::string& sentence : imageFindingSentences(report)) head += "  " + sentence + "\n";
  for (const std::string& sentence : ignoredSentences(report)) head += "  " + sentence + "\n";
  sink(head);
  // A disk read again at an earlier one's offset is told once, where its
  // report is the same; only those earlier disks' bodies are kept.
  std::set<int> repeated;
  for (const DiskReport& disk : report.disks) {
    if (disk.repeats >= 0) repeated.insert(disk.repeats);
  }
  std::vector<std::string> bodies(report.disks.size());
  for (std::size_t i = 0; i < report.disks.size();) {
    const DiskReport& disk = report.disks[i];
    std::string body = diskBody(disk);
    const auto sameAsFirst = [&](std::size_t k, const std::string& text) {
      const int first = report.disks[k].repeats;
      return first >= 0 && first == disk.repeats && text == bodies[static_cast<std::size_t>(first)];
    };
    if (!sameAsFirst(i, body)) {
      sink(diskHead(disk) + body);
      if (repeated.count(disk.index) > 0) bodies[i] = std::move(body);
      ++i;
      continue;
    }
    std::size_t last = i;
    while (last + 1 < report.disks.size() &&
           sameAsFirst(last + 1, diskBody(report.disks[last + 1]))) {
      ++last;
    }
    sink(repeatLine(report, i, last));
    i = last + 1;
  }
  std::string summary = "\n" + summaryLine(report) + "\n";
  for (const std::string& line : statusSentences(report)) summary += line + "\n";
  sink(summary);
}

std::string renderText(const ImageReport& report) {
  std::string out;
  writeText(report, [&out](const std::string& piece) { out += piece; });
  return out;
}

}  // namespace report
