// The run's per-disk work on any input, in a scratch directory that is
// emptied between inputs. Before each input, links to a sentinel outside it
// are planted under names the seeds' disks use. After each input the run
// must stand where it started, the sentinel must be untouched, and nothing
// may exist outside the scratch directory but the image and the sentinel.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "app/host_fs.h"
#include "app/run.h"
#include "fuzz_support.h"
#include "image/disk_image.h"
#include "volume/volume.h"

namespace {

namespace fs = std::filesystem;

fs::path sandbox;
fs::path imagePath;
fs::path scratch;
fs::path outside;
Volume volume;

const char kSentinel[] = "sentinel";

// Links a collection could carry next to its images: a file of disk 0 that
// leads to the sentinel, one that leads to nothing outside yet, and disk
// 1's directory leading outside.
struct PlantedLink {
  const char* name;
  const char* target;
  bool directory;
};
const PlantedLink kPlantedLinks[] = {
    {"000/FIRST.TXT", "../../outside/victim", false},
    {"000/SECOND.BIN", "../../outside/made", false},
    {"001", "../outside", true},
};
// Hosts without symbolic links still fuzz everything else.
void plantLinks() {
  std::error_code ignored;
  fs::create_directory(scratch / "000", ignored);
  for (const PlantedLink& link : kPlantedLinks) {
    if (link.directory) {
      fs::create_directory_symlink(link.target, scratch / link.name, ignored);
    } else {
      fs::create_symlink(link.target, scratch / link.name, ignored);
    }
  }
}

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool isPlantedLink(const fs::path& path) {
  for (const PlantedLink& link : kPlantedLinks) {
    if (path == scratch / link.name) return true;
  }
  return false;
}

// The tool makes only directories one level down and files; never a link.
// A planted link stays a link or is replaced by a regular file.
void checkScratchTree() {
  std::error_code error;
  for (fs::recursive_directory_iterator it(scratch, error), end; it != end; it.increment(error)) {
    FUZZ_CHECK(!error);
    if (it->is_symlink()) {
      FUZZ_CHECK(isPlantedLink(it->path()));
      continue;
    }
    FUZZ_CHECK(it->is_regular_file() || (it->is_directory() && it.depth() == 0));
    FUZZ_CHECK(it.depth() <= 1);
  }
}

void checkNothingOutsideScratch() {
  int entries = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(sandbox)) {
    FUZZ_CHECK(entry.path() == imagePath || entry.path() == scratch || entry.path() == outside);
    ++entries;
  }
  FUZZ_CHECK(entries == 3);
  int outsideEntries = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(outside)) {
    FUZZ_CHECK(entry.path() == outside / "victim");
    FUZZ_CHECK(!entry.is_symlink() && contentsOf(entry.path()) == kSentinel);
    ++outsideEntries;
  }
  FUZZ_CHECK(outsideEntries == 1);
}

void emptyScratch() {
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch))
    fs::remove_all(entry.path());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sandbox = makeSandbox("quillonfile-fuzz-run");
  imagePath = sandbox / "in.d88";
  scratch = sandbox / "out";
  outside = sandbox / "outside";
  fs::create_directory(scratch);
  fs::create_directory(outside);
  FUZZ_CHECK(writeInput(outside / "victim", reinterpret_cast<const std::uint8_t*>(kSentinel),
                        sizeof kSentinel - 1));
  fs::current_path(scratch);
  // The name lines would only slow the fuzzer down.
#ifdef _WIN32
  FUZZ_CHECK(std::freopen("NUL", "w", stdout) != nullptr);
#else
  FUZZ_CHECK(std::freopen("/dev/null", "w", stdout) != nullptr);
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!writeInput(imagePath, data, size)) return 0;
  plantLinks();
  {
    DiskImage image;
    FUZZ_CHECK(image.open(imagePath.string().c_str()));
    const StartDirectory start;
    const RunPlace place = describeRunPlace(image, true, start);
    for (int disk = 0; disk < image.diskCount(); ++disk) {
      if (!extractDisk(image, disk, place, volume)) break;
    }
  }
  FUZZ_CHECK(fs::current_path() == scratch);
  checkScratchTree();
  checkNothingOutsideScratch();
  emptyScratch();
  return 0;
}
