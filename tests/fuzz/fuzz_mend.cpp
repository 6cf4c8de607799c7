// The mender on any input, split into one to three dumps at the marker
// "=DUMP=": mended into memory, never past a bound; what it writes must be a
// clean image, one that mends again to the very same bytes with nothing to
// say (but for tracks that share an offset, as they did), and its report
// must render, the JSON as a valid document.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "image/disk_image.h"
#include "mend/mend.h"
#include "mend/outcome.h"
#include "report/mend_json.h"
#include "report/mend_text.h"

namespace {

std::filesystem::path sandbox;

constexpr int kMaxDumps = 3;
// A few tracks that share their offsets make a large image of a small
// input; past this the mend is stopped, as a full disk would stop it.
constexpr std::size_t kMaxOutBytes = std::size_t{8} << 20;
const std::string kMarker = "=DUMP=";

std::vector<std::string> splitDumps(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> dumps;
  std::size_t from = 0;
  while (static_cast<int>(dumps.size()) < kMaxDumps - 1) {
    const std::size_t at = input.find(kMarker, from);
    if (at == std::string::npos) break;
    dumps.push_back(input.substr(from, at - from));
    from = at + kMarker.size();
  }
  dumps.push_back(input.substr(from));
  return dumps;
}

struct Mended {
  mend::MendResult result = mend::MendResult::kNoRecords;
  mend::MendReport report;
  std::vector<unsigned char> bytes;
};

Mended mendFiles(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::unique_ptr<DiskImage>> images;
  std::vector<DiskImage*> inputs;
  for (const auto& path : paths) {
    images.push_back(std::make_unique<DiskImage>());
    FUZZ_CHECK(images.back()->open(path.string().c_str()));
    inputs.push_back(images.back().get());
  }
  Mended out;
  int failedInput = -1;
  mend::ByteSink sink;
  sink.write = [&out](const unsigned char* bytes, std::size_t size) {
    if (out.bytes.size() + size > kMaxOutBytes) return false;
    out.bytes.insert(out.bytes.end(), bytes, bytes + size);
    return true;
  };
  sink.patch = [&out](std::int64_t at, const unsigned char* bytes, std::size_t size) {
    FUZZ_CHECK(at >= 0 && static_cast<std::size_t>(at) + size <= out.bytes.size());
    std::copy(bytes, bytes + size, out.bytes.begin() + at);
    return true;
  };
  sink.truncate = [&out](std::int64_t size) {
    FUZZ_CHECK(size >= 0 && static_cast<std::size_t>(size) <= out.bytes.size());
    out.bytes.resize(static_cast<std::size_t>(size));
    return true;
  };
  out.result = mend::mendImages(inputs, sink, out.report, failedInput);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sandbox = makeSandbox("quillonfile-fuzz-mend");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> dumps = splitDumps(data, size);
  std::vector<std::filesystem::path> paths;
  for (std::size_t k = 0; k < dumps.size(); ++k) {
    paths.push_back(sandbox / ("dump" + std::to_string(k) + ".d88"));
    FUZZ_CHECK(writeInput(paths.back(), reinterpret_cast<const std::uint8_t*>(dumps[k].data()),
                          dumps[k].size()));
  }
  Mended first = mendFiles(paths);
  if (first.result != mend::MendResult::kWritten) return 0;
  const std::filesystem::path out = sandbox / "out.d88";
  FUZZ_CHECK(writeInput(out, first.bytes.data(), first.bytes.size()));
  {
    DiskImage written;
    FUZZ_CHECK(written.open(out.string().c_str()));
    mend::judgeOutput(written, "out.d88", first.report);
  }
  // Each sector OUT holds is one input's or rebuilt from three or more.
  for (const mend::DiskMend& disk : first.report.disks) {
    long taken = static_cast<long>(disk.rebuilt.size());
    for (const int count : disk.from) taken += count;
    FUZZ_CHECK(taken == disk.sectors);
    for (const mend::RebuiltSector& rebuilt : disk.rebuilt) {
      FUZZ_CHECK(mend::inputsOf(rebuilt.copies).size() >=
                 static_cast<std::size_t>(mend::kMinRebuildCopies));
    }
    for (const auto& track : disk.sources) {
      for (const int source : track) {
        FUZZ_CHECK(source >= mend::kRebuiltSource && source < static_cast<int>(paths.size()));
      }
    }
  }
  FUZZ_CHECK(!report::renderText(first.report).empty());
  FUZZ_CHECK(nlohmann::json::accept(report::renderJson(first.report)));

  const Mended again = mendFiles({out});
  FUZZ_CHECK(again.result == mend::MendResult::kWritten);
  FUZZ_CHECK(again.bytes == first.bytes);
  // Tracks that shared an offset still do; nothing else is left to say.
  for (const mend::InputFinding& finding : again.report.findings) {
    FUZZ_CHECK(finding.kind == mend::InputFindingKind::kSharedOffset);
  }
  FUZZ_CHECK(again.report.inputs[0].trailingDropped == 0);
  for (const mend::DiskMend& disk : again.report.disks) {
    FUZZ_CHECK(disk.countsRewritten == 0);
    FUZZ_CHECK(disk.sectors == disk.from[0]);
    FUZZ_CHECK(disk.rebuilt.empty());
  }
  return 0;
}
