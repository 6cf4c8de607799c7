/*
 * Rates a mended image and words the failure when a mend wrote none. judgeOutput() has the checker
 * read the image, marks in the report which disks carry the volume format, tallies the files and
 * derives the status last, because statusOf() reads those marks and the missing lists.
 * failureText() stands apart from this: it needs no report, only the result and the paths.
 */
#include "mend/outcome.h"

#include <algorithm>

#include "check/check_report.h"
#include "volume/volume.h"

namespace mend {

namespace {

void countFile(const check::FileReport& file, FileCounts& counts) {
  ++counts.files;
  switch (file.status) {
    case check::FileStatus::kOk:
      ++counts.ok;
      break;
    case check::FileStatus::kSuspect:
      ++counts.suspect;
      break;
    case check::FileStatus::kDamaged:
      ++counts.damaged;
      break;
    default:
      ++counts.other;
      break;
  }
}

// A flaw in a sector outside the volume's geometry stays in the report but leaves the status at 0.
bool decidesStatus(const SectorKey& key, const DiskMend& disk) {
  return disk.volume && isVolumeSector(key);
}

int statusOf(const MendReport& report) {
  for (const DiskMend& disk : report.disks) {
    if (!disk.volume) continue;
    if (!disk.missing.empty()) return 1;
    for (const auto& c : disk.conflicts) {
      if (decidesStatus(c.sector, disk)) return 1;
    }
    for (const auto& e : disk.fromErrors) {
      if (decidesStatus(e.sector, disk)) return 1;
    }
    for (const auto& r : disk.rebuilt) {
      if (decidesStatus(r.sector, disk)) return 1;
    }
    for (const auto& s : disk.shortCopies) {
      if (decidesStatus(s.sector, disk)) return 1;
    }
  }
  return 0;
}

}  // namespace

void judgeOutput(DiskImage& out, const std::string& path, MendReport& report) {
  check::CheckOptions options;
  const check::ImageReport checked = check::checkImage(out, path, options);
  // Starting from zero keeps a second call on the same report from adding to the first one's
  // counts.
  report.files = FileCounts{};
  for (DiskMend& disk : report.disks) {
    const auto found =
        std::find_if(checked.disks.begin(), checked.disks.end(),
                     [&](const check::DiskReport& d) { return d.index == disk.index; });
    disk.volume = found != checked.disks.end() && found->format == check::DiskFormat::kVolume;
    // Must come before statusOf(), which returns 1 for any entry left in a volume disk's missing
    // list.
    if (!disk.volume) disk.missing.clear();
  }
  for (const check::DiskReport& disk : checked.disks) {
    for (const check::FileReport& file : disk.files) countFile(file, report.files);
  }
  report.status = statusOf(report);
}

std::string failureText(MendResult result, const std::vector<std::string>& inputs,
                        const std::string& out, int failedInput) {
  switch (result) {
    case MendResult::kNoRecords:
      return inputs.size() == 1
                 ? "'" + inputs[0] + "' holds no disk with any sector record: not a D88 image"
                 : std::string("no image holds a disk with any sector record");
    case MendResult::kTooLarge:
      return "cannot write '" + out +
             "': the mended image would pass the 2 GiB that D88 offsets reach";
    case MendResult::kReadError:
      // The index is checked against both ends before use: -1, or one past the list, gives "an
      // input" in place of a path.
      return "cannot read '" +
             (failedInput >= 0 && static_cast<std::size_t>(failedInput) < inputs.size()
                  ? inputs[static_cast<std::size_t>(failedInput)]
                  : std::string("an input")) +
             "'";
    case MendResult::kWritten:
    case MendResult::kWriteError:
      break;
  }
  return "cannot write '" + out + "'";
}

}  // namespace mend
