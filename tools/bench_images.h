#ifndef QUILLONFILE_TOOLS_BENCH_IMAGES_H
#define QUILLONFILE_TOOLS_BENCH_IMAGES_H

// The benchmark images, as the files of each disk, so that the image and the
// floor program (which writes the same tree straight from memory) share one
// definition.

#include <string>
#include <vector>

#include "image_builder.h"

namespace benchimages {

struct File {
  std::string name;  // host name, as the tool builds it
  std::string stem;
  std::string extension;
  imagebuilder::Bytes content;  // whole clusters
};

struct DiskFiles {
  std::string name;
  std::vector<File> files;
};

// "files": 64 disks of 192 files of 2 clusters. "large": 64 disks of one
// 391-cluster file. Empty for any other kind.
std::vector<DiskFiles> benchDisks(const std::string& kind);

std::vector<imagebuilder::Disk> benchVolumes(const std::vector<DiskFiles>& disks);
imagebuilder::Bytes benchImage(const std::vector<DiskFiles>& disks);

}  // namespace benchimages

#endif
