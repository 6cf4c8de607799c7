// The container and the loader on any input: index the image, make every disk
// current, load its volume and list the sector IDs of every track.

#include <array>
#include <cstddef>
#include <cstdint>

#include "d88/d88_image.h"
#include "fuzz_support.h"
#include "image/disk_image.h"
#include "volume/volume.h"

namespace {

std::filesystem::path imagePath;
Volume volume;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imagePath = makeSandbox("quillonfile-fuzz-image") / "in.d88";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!writeInput(imagePath, data, size)) return 0;
  D88Image image;
  FUZZ_CHECK(image.open(imagePath.string().c_str()));
  FUZZ_CHECK(image.diskCount() >= 0 && image.diskCount() <= D88Image::kMaxDisks);
  std::array<unsigned char, 4 * D88Image::kMaxRecordsPerScan + 4> ids;
  for (int disk = -1; disk <= image.diskCount(); ++disk) {
    const bool selected = image.selectDisk(disk);
    FUZZ_CHECK(selected == (disk >= 0 && disk < image.diskCount()));
    for (int track = -1; track <= D88Image::kTrackCount; ++track) {
      const int written = image.readSectorIds(track, ids.data(), static_cast<int>(ids.size()));
      FUZZ_CHECK(written % 4 == 0 && written <= 4 * D88Image::kMaxRecordsPerScan);
      FUZZ_CHECK(selected || written == 0);
    }
  }
  // The same bytes as the run reads them, whatever container they are.
  DiskImage disks;
  FUZZ_CHECK(disks.open(imagePath.string().c_str()));
  FUZZ_CHECK(disks.diskCount() >= 0 && disks.diskCount() <= DiskImage::kMaxDisks);
  TrackRecords records;
  for (int disk = 0; disk < disks.diskCount(); ++disk) {
    FUZZ_CHECK(disks.selectDisk(disk));
    loadVolume(disks, volume);
    for (int track = 0; track < DiskImage::kTrackCount; ++track) {
      disks.readTrackRecords(track, records);
      FUZZ_CHECK(records.records.size() <= TrackRecords::kMaxRecordsPerWalk);
    }
  }
  return 0;
}
