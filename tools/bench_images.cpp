#include "bench_images.h"

#include <cstdio>

namespace benchimages {

namespace {

constexpr int kDisks = 64;

imagebuilder::Bytes clusterData(int clusters, unsigned seed) {
  imagebuilder::Bytes out(static_cast<std::size_t>(clusters) * imagebuilder::kClusterSize);
  unsigned state = seed * 2654435761u + 1;
  for (unsigned char& byte : out) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(state >> 16);
  }
  return out;
}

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
        disk.files.push_back(
            {stem + ".BIN", stem, "BIN", clusterData(2, static_cast<unsigned>(d * 192 + f))});
      }
    } else {
      disk.files.push_back(
          {"LARGE.DAT", "LARGE", "DAT", clusterData(391, static_cast<unsigned>(d))});
    }
    disks.push_back(disk);
  }
  return disks;
}

imagebuilder::Bytes benchImage(const std::vector<DiskFiles>& disks) {
  std::vector<imagebuilder::Disk> built;
  for (const DiskFiles& disk : disks) {
    imagebuilder::VolumeBuilder volume;
    for (const File& file : disk.files) volume.addFile(file.stem, file.extension, file.content);
    built.push_back(volume.toDisk(disk.name));
  }
  return imagebuilder::buildImage(built);
}

}  // namespace benchimages
