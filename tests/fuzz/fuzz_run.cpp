// The run's per-disk work on any input, in a scratch directory that is
// emptied between inputs. After each input the run must stand where it
// started and nothing may exist outside the scratch directory but the image.

#include <cstddef>
#include <cstdint>
#include <system_error>

#include "app/run.h"
#include "d88/d88_image.h"
#include "fuzz_support.h"
#include "volume/volume.h"

namespace {

namespace fs = std::filesystem;

fs::path sandbox;
fs::path imagePath;
fs::path scratch;
Volume volume;

// The tool makes only directories one level down and files; never a link.
void checkScratchTree() {
  std::error_code error;
  for (fs::recursive_directory_iterator it(scratch, error), end; it != end; it.increment(error)) {
    FUZZ_CHECK(!error);
    FUZZ_CHECK(!it->is_symlink());
    FUZZ_CHECK(it->is_regular_file() || (it->is_directory() && it.depth() == 0));
    FUZZ_CHECK(it.depth() <= 1);
  }
}

void checkNothingOutsideScratch() {
  int entries = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(sandbox)) {
    FUZZ_CHECK(entry.path() == imagePath || entry.path() == scratch);
    ++entries;
  }
  FUZZ_CHECK(entries == 2);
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
  fs::create_directory(scratch);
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
  {
    D88Image image;
    FUZZ_CHECK(image.open(imagePath.string().c_str()));
    for (int disk = 0; disk < image.diskCount(); ++disk) {
      if (!extractDisk(image, disk, true, volume)) break;
    }
  }
  FUZZ_CHECK(fs::current_path() == scratch);
  checkScratchTree();
  checkNothingOutsideScratch();
  emptyScratch();
  return 0;
}
