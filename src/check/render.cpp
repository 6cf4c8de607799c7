#include "check/render.h"

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "check/shift_jis_text.h"
#include "common/terminal_text.h"

namespace check {

namespace {

// Keys stay in the order they are written, the order a reader expects.
using json = nlohmann::ordered_json;

constexpr std::array<FileStatus, 6> kStatusOrder = {FileStatus::kOk,       FileStatus::kDamaged,
                                                    FileStatus::kReplaced, FileStatus::kSkipped,
                                                    FileStatus::kBroken,   FileStatus::kNotReached};
// A name takes at most 12 bytes; its Shift_JIS bytes are as wide on a
// terminal as the characters they make.
constexpr std::size_t kNameColumn = 12;

std::string format(const char* pattern, long long value) {
  char text[64];
  (void)std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// `value` right-aligned in `width` columns.
std::string rightAligned(long long value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string sourceWord(int from) {
  return from == kZeros ? "zeros" : "disk " + std::to_string(from);
}

std::string reasonWord(NameProblem problem) {
  switch (problem) {
    case NameProblem::kNone:
      return "";
    case NameProblem::kEmpty:
      return "empty";
    case NameProblem::kDot:
      return "dot";
    case NameProblem::kSlash:
      return "slash";
    case NameProblem::kBackslash:
      return "backslash";
    case NameProblem::kColon:
      return "colon";
    case NameProblem::kDevice:
      return "device";
  }
  return "";
}

std::string reasonText(NameProblem problem) {
  switch (problem) {
    case NameProblem::kNone:
      return "";
    case NameProblem::kEmpty:
      return "the name is empty";
    case NameProblem::kDot:
      return "the name is . or ..";
    case NameProblem::kSlash:
      return "the name holds /";
    case NameProblem::kBackslash:
      return "the name holds \\ outside a Shift_JIS character";
    case NameProblem::kColon:
      return "the name holds :";
    case NameProblem::kDevice:
      return "the name is a device's";
  }
  return "";
}

// 9-12,15,20
std::string clusterRanges(const std::vector<int>& clusters) {
  std::string out;
  for (std::size_t i = 0; i < clusters.size();) {
    std::size_t j = i;
    while (j + 1 < clusters.size() && clusters[j + 1] == clusters[j] + 1) ++j;
    if (!out.empty()) out += ",";
    out += std::to_string(clusters[i]);
    if (j > i) out += "-" + std::to_string(clusters[j]);
    i = j + 1;
  }
  return out.empty() ? "-" : out;
}

std::string entryRef(const std::pair<int, int>& other, int disk) {
  if (other.first == disk) return "entry " + std::to_string(other.second);
  return "disk " + std::to_string(other.first) + " entry " + std::to_string(other.second);
}

std::string findingText(const Finding& finding, int disk) {
  switch (finding.kind) {
    case FindingKind::kBroken:
      if (finding.broken == BrokenWay::kFirstCluster) {
        return "broken: first cluster " + std::to_string(finding.link) + " names no cluster";
      }
      if (finding.broken == BrokenWay::kLoop) {
        return "broken: cluster " + std::to_string(finding.at) + " links back to " +
               std::to_string(finding.link);
      }
      return "broken: cluster " + std::to_string(finding.at) + " links to " +
             std::to_string(finding.link) + ", no cluster";
    case FindingKind::kSkipped:
      return "skipped: " + reasonText(finding.problem);
    case FindingKind::kWindowsSkips:
      return "Windows would skip it: " + reasonText(finding.problem);
    case FindingKind::kReplaced:
      return "replaced by " + entryRef(finding.others.front(), disk);
    case FindingKind::kMissing:
      return "cluster " + std::to_string(finding.clusters.front()) + " (track " +
             std::to_string(finding.track) + " R" + std::to_string(finding.r) +
             ") not read: " + sourceWord(finding.writtenFrom) + " written";
    case FindingKind::kTrack0:
      return "cluster " + clusterRanges(finding.clusters) + " on track 0: zeros written";
    case FindingKind::kSystem:
      return "cluster " + clusterRanges(finding.clusters) + " is the FAT or directory";
    case FindingKind::kShared: {
      std::string with;
      for (const auto& other : finding.others)
        with += (with.empty() ? "" : ", ") + entryRef(other, disk);
      return "cluster " + clusterRanges(finding.clusters) + " shared with " + with;
    }
    case FindingKind::kNotReached:
      return "not reached: the run stops at an earlier broken chain";
  }
  return "";
}

std::string shownName(const std::string& bytes) {
  std::string masked(bytes.size() + 1, '\0');
  maskForTerminal(bytes.c_str(), &masked[0], masked.size());
  masked.resize(bytes.size());
  return shiftJisToUtf8(masked);
}

std::string paddedName(const std::string& bytes) {
  std::string shown = shownName(bytes);
  if (bytes.size() < kNameColumn) shown.append(kNameColumn - bytes.size(), ' ');
  return shown;
}

std::string sectorRuns(const std::vector<MissingSector>& missing) {
  std::string out;
  for (std::size_t i = 0; i < missing.size();) {
    std::size_t j = i;
    while (j + 1 < missing.size() && missing[j + 1].track == missing[i].track &&
           missing[j + 1].writtenFrom == missing[i].writtenFrom &&
           missing[j + 1].r == missing[j].r + 1) {
      ++j;
    }
    if (!out.empty()) out += "; ";
    out += "track " + std::to_string(missing[i].track) + " R" + std::to_string(missing[i].r);
    if (j > i) out += "-R" + std::to_string(missing[j].r);
    out += " (" + sourceWord(missing[i].writtenFrom) + ")";
    i = j + 1;
  }
  return out;
}

std::string sourcesLine(const DiskReport& disk) {
  std::string directory;
  bool fromThisDisk = true;
  for (int s = 0; s < 3; ++s) {
    if (disk.directoryFrom[s] != disk.index) fromThisDisk = false;
  }
  if (fromThisDisk) {
    directory = "this disk";
  } else {
    for (int s = 0; s < 3; ++s) {
      directory +=
          (s == 0 ? "R" : ", R") + std::to_string(s + 2) + " " +
          (disk.directoryFrom[s] == disk.index ? "this disk" : sourceWord(disk.directoryFrom[s]));
    }
  }
  const std::string fat = disk.fatFrom == disk.index ? "this disk" : sourceWord(disk.fatFrom);
  return "  directory from " + directory + "; FAT from " + fat + "\n";
}

void renderDisk(const DiskReport& disk, std::string& out) {
  out += "\ndisk " + std::to_string(disk.index);
  out += disk.directory.empty() ? "" : " -> " + disk.directory;
  out += "  [" + shownName(disk.name) + "]  media " + format("0x%02llX", disk.media) + ", size " +
         std::to_string(disk.sizeField) + "\n";
  if (!disk.missingSectors.empty()) out += "  not read: " + sectorRuns(disk.missingSectors) + "\n";
  out += sourcesLine(disk);
  if (disk.files.empty()) {
    out += "  no files\n";
    return;
  }
  out += "  entry  name          first  bytes    status       clusters and findings\n";
  for (const FileReport& file : disk.files) {
    out += "  " + rightAligned(file.entry, 5) + "  " + paddedName(file.name) + "  " +
           rightAligned(file.firstCluster, 5) + "  " + rightAligned(file.bytes, 7) + "  ";
    std::string status = statusWord(file.status);
    status.resize(11, ' ');
    out += status + "  " + clusterRanges(file.clusters) + "\n";
    for (const Finding& finding : file.findings) {
      out += std::string(49, ' ') + findingText(finding, disk.index) + "\n";
    }
  }
}

json findingJson(const Finding& finding) {
  json out = {{"kind", findingWord(finding.kind)}};
  switch (finding.kind) {
    case FindingKind::kBroken:
      out["how"] = brokenWord(finding.broken);
      if (finding.at >= 0) out["after"] = finding.at;
      out["link"] = finding.link;
      break;
    case FindingKind::kSkipped:
    case FindingKind::kWindowsSkips:
      out["reason"] = reasonWord(finding.problem);
      break;
    case FindingKind::kReplaced:
      out["by"] = {{"disk", finding.others.front().first},
                   {"entry", finding.others.front().second}};
      break;
    case FindingKind::kMissing:
      out["cluster"] = finding.clusters.front();
      out["track"] = finding.track;
      out["r"] = finding.r;
      out["written"] = sourceWord(finding.writtenFrom);
      break;
    case FindingKind::kTrack0:
    case FindingKind::kSystem:
      out["clusters"] = finding.clusters;
      break;
    case FindingKind::kShared: {
      // The other entries are always of the same disk.
      out["clusters"] = finding.clusters;
      json entries = json::array();
      for (const auto& other : finding.others) entries.push_back(other.second);
      out["entries"] = entries;
      break;
    }
    case FindingKind::kNotReached:
      break;
  }
  return out;
}

json fileJson(const FileReport& file) {
  json findings = json::array();
  for (const Finding& finding : file.findings) findings.push_back(findingJson(finding));
  return {{"entry", file.entry},
          {"name", shiftJisToUtf8(file.name)},
          {"name_hex", hexBytes(file.name)},
          {"first_cluster", file.firstCluster},
          {"clusters", file.clusters},
          {"bytes", file.bytes},
          {"status", statusWord(file.status)},
          {"findings", findings}};
}

std::string dumped(const json& value) {
  // A path that is not UTF-8 is shown with U+FFFD rather than refused.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The disk's object, its files written one by one rather than built into
// one tree first: a damaged image can list hundreds of thousands of
// clusters.
void appendDiskJson(const DiskReport& disk, std::string& out) {
  json directoryFrom = json::array();
  for (int from : disk.directoryFrom) directoryFrom.push_back(sourceWord(from));
  const json head = {{"index", disk.index},
                     {"directory", disk.directory.empty() ? json(nullptr) : json(disk.directory)},
                     {"name", shiftJisToUtf8(disk.name)},
                     {"name_hex", hexBytes(disk.name)},
                     {"media", disk.media},
                     {"size", disk.sizeField},
                     {"directory_from", directoryFrom},
                     {"fat_from", sourceWord(disk.fatFrom)}};
  std::string text = dumped(head);
  text.pop_back();  // the closing brace: the sectors and files follow
  out += text + ",\"missing_sectors\":[";
  // A disk can lack every sector: these objects of numbers and fixed words
  // are many and need no escaping, so they are written as they are.
  for (std::size_t i = 0; i < disk.missingSectors.size(); ++i) {
    const MissingSector& sector = disk.missingSectors[i];
    out += (i > 0 ? ",{\"track\":" : "{\"track\":") + std::to_string(sector.track) +
           ",\"r\":" + std::to_string(sector.r) + ",\"written\":\"" +
           sourceWord(sector.writtenFrom) + "\"}";
  }
  out += "],\"files\":[";
  for (std::size_t i = 0; i < disk.files.size(); ++i) {
    if (i > 0) out += ",";
    out += dumped(fileJson(disk.files[i]));
  }
  out += "]}";
}

std::array<int, kStatusOrder.size()> countStatuses(const ImageReport& report, int& total) {
  std::array<int, kStatusOrder.size()> counts{};
  total = 0;
  for (const DiskReport& disk : report.disks) {
    for (const FileReport& file : disk.files) {
      ++counts[static_cast<std::size_t>(file.status)];
      ++total;
    }
  }
  return counts;
}

}  // namespace

std::string summaryLine(const ImageReport& report) {
  int total = 0;
  const auto counts = countStatuses(report, total);
  std::string out = std::to_string(total) + (total == 1 ? " file: " : " files: ");
  out += std::to_string(counts[0]) + " ok";
  for (std::size_t i = 1; i < kStatusOrder.size(); ++i) {
    if (counts[i] > 0) out += ", " + std::to_string(counts[i]) + " " + statusWord(kStatusOrder[i]);
  }
  return out;
}

std::string renderText(const ImageReport& report) {
  std::string out = shownName(report.image) + ": " + std::to_string(report.diskCount) +
                    (report.diskCount == 1 ? " disk, " : " disks, ") +
                    std::to_string(report.imageSize) + " bytes\n";
  if (report.disksPastLimit > 0) {
    out += "  ignored: " + std::to_string(report.disksPastLimit) + " more disks after the 64th\n";
  }
  if (report.trailingBytes > 0) {
    out += "  ignored: " + std::to_string(report.trailingBytes) + " bytes after the last disk\n";
  }
  // About a line of 80 bytes per file, and a few per disk.
  std::size_t files = 0;
  for (const DiskReport& disk : report.disks) files += disk.files.size() + 8;
  out.reserve(files * 80);
  for (const DiskReport& disk : report.disks) renderDisk(disk, out);
  out += "\n" + summaryLine(report) + "\n";
  return out;
}

std::string renderJson(const ImageReport& report) {
  int total = 0;
  const auto counts = countStatuses(report, total);
  json summary = {{"files", total}};
  for (std::size_t i = 0; i < kStatusOrder.size(); ++i) {
    summary[statusWord(kStatusOrder[i])] = counts[i];
  }
  const json head = {{"image", report.image},
                     {"image_size", report.imageSize},
                     {"disk_count", report.diskCount},
                     {"disks_past_limit", report.disksPastLimit},
                     {"trailing_bytes", report.trailingBytes},
                     {"ok", report.ok},
                     {"summary", summary}};
  std::string out = dumped(head);
  out.pop_back();  // the closing brace: the disks follow
  out += ",\"disks\":[";
  for (std::size_t i = 0; i < report.disks.size(); ++i) {
    if (i > 0) out += ",";
    appendDiskJson(report.disks[i], out);
  }
  out += "]}\n";
  return out;
}

}  // namespace check
