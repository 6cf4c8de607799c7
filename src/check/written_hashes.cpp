#include "check/written_hashes.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "volume/volume.h"

namespace check {

namespace {

// What a short sector leaves of a data area of zeros.
const unsigned char kZeroSector[vol::kSectorSize] = {};

// The clusters of a file, as the run writes them one after another: a
// chain's clusters often follow each other in the data area, and are
// handed over as one run.
void hashClusters(const Volume& volume, const std::vector<int>& clusters, hashes::Hasher& hasher) {
  for (std::size_t i = 0; i < clusters.size();) {
    std::size_t next = i + 1;
    while (next < clusters.size() && clusters[next] == clusters[next - 1] + 1) ++next;
    hasher.update(clusterBytes(volume, clusters[i]), (next - i) * vol::kClusterSize);
    i = next;
  }
}

// Tracks 1 to 79 as this disk's load puts them into a data area of zeros:
// of each sector, the first bytes it put in place are in the run's volume
// now; the rest, which an earlier disk or the zeros of the start left
// there, would be zeros.
void hashVolumeData(const Volume& volume, const LoadReport& load, hashes::Hasher& hasher) {
  const unsigned char* run = nullptr;
  std::size_t runBytes = 0;
  for (int c = vol::clusterAt(1, vol::kFirstSectorId); c < vol::kClusterCount; ++c) {
    const int held = std::clamp(load.ofCluster(c).held, 0, vol::kSectorSize);
    if (runBytes == 0) run = clusterBytes(volume, c);
    runBytes += static_cast<std::size_t>(held);
    if (held == vol::kSectorSize) continue;
    if (runBytes > 0) hasher.update(run, runBytes);
    runBytes = 0;
    hasher.update(kZeroSector, static_cast<std::size_t>(vol::kSectorSize - held));
  }
  if (runBytes > 0) hasher.update(run, runBytes);
}

// The image is read for its hash in pieces of this size.
constexpr int kImagePiece = 1 << 20;

}  // namespace

void hashWrittenBytes(hashes::AlgorithmSet algorithms, CheckOptions& options) {
  // One hasher for the whole check, started afresh by each digest.
  const auto hasher = std::make_shared<hashes::Hasher>(algorithms);
  options.readWrittenBytes = [hasher](const Volume& volume, const LoadReport& load,
                                      DiskReport& disk) {
    for (FileReport& file : disk.files) {
      if (!runWrites(file)) continue;
      hashClusters(volume, file.clusters, *hasher);
      file.hashes = hasher->finish();
    }
    hashVolumeData(volume, load, *hasher);
    disk.hashes = hasher->finish();
  };
}

void hashImageBytes(DiskImage& image, hashes::AlgorithmSet algorithms, ImageReport& report) {
  hashes::Hasher hasher(algorithms);
  std::vector<unsigned char> piece(kImagePiece);
  const std::int64_t size = image.imageSize();
  for (std::int64_t at = 0; at < size;) {
    const int want = static_cast<int>(std::min<std::int64_t>(kImagePiece, size - at));
    const int got = image.readImageBytes(at, piece.data(), want);
    if (got <= 0) break;
    hasher.update(piece.data(), static_cast<std::size_t>(got));
    at += got;
  }
  report.hashes = hasher.finish();
}

}  // namespace check
