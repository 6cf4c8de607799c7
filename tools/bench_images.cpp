#include "bench_images.h"

#include <cstdio>

namespace benchimages {

namespace {

constexpr int kDisks = 64;

std::string numbered(const char* format, int number) {
  char text[16];
  std::snprintf(text, sizeof text, format, number % 1000);
  return text;
}

}  // namespace

std::vector<DiskFiles> benchDisks(const std::string& kind) {
  std::vector<DiskFiles> disks;
  if (kind != "files" && kind != "large") return disks;
  for (int d = 0; d < kDisks; ++d) {
    DiskFiles disk{numbered("BENCH %02d", d), {}};
    if (kind == "files") {
      for (int f = 0; f < 192; ++f) {
        const std::string stem = numbered("F%03d", f);
        disk.files.push_back({stem + ".BIN", stem, "BIN",
                              imagebuilder::patternBytes(2 * imagebuilder::kClusterSize,
                                                         static_cast<unsigned>(d * 192 + f))});
      }
    } else {
      disk.files.push_back(
          {"LARGE.DAT", "LARGE", "DAT",
           imagebuilder::patternBytes(391 * imagebuilder::kClusterSize, static_cast<unsigned>(d))});
    }
    disks.push_back(disk);
  }
  return disks;
}

std::vector<imagebuilder::Disk> benchVolumes(const std::vector<DiskFiles>& disks) {
  std::vector<imagebuilder::Disk> built;
  for (const DiskFiles& disk : disks) {
    imagebuilder::VolumeBuilder volume;
    for (const File& file : disk.files) volume.addFile(file.stem, file.extension, file.content);
    built.push_back(volume.toDisk(disk.name));
  }
  return built;
}

imagebuilder::Bytes benchImage(const std::vector<DiskFiles>& disks) {
  return imagebuilder::buildImage(benchVolumes(disks));
}

}  // namespace benchimages
