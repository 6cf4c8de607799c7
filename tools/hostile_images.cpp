#include "hostile_images.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace hostileimages {

namespace {

constexpr int kTracks = 80;
constexpr std::uint8_t kUnwantedCylinder = 0xAA;
constexpr int kSizeCode = 3;
constexpr std::uint16_t kCountThatNeverEnds = 1;
constexpr std::uint16_t kFirstCount = 300;

// SectorRecord fields, as the tool reads them.
constexpr std::size_t kRecordCOffset = 0;
constexpr std::size_t kRecordNOffset = 3;
constexpr std::size_t kRecordCountOffset = 4;
constexpr std::size_t kRecordDataSizeOffset = 14;

constexpr std::size_t kRecordHOffset = 1;
constexpr std::size_t kRecordROffset = 2;
constexpr int kSectorsPerTrack = 5;

std::int64_t recordOffset(const CacheBusting& shape, int run, int record) {
  return shape.runsOffset +
         static_cast<std::int64_t>(record) * (imagebuilder::kRecordSize + shape.dataSize) +
         static_cast<std::int64_t>(imagebuilder::kRecordSize) * run;
}

void putRecord(imagebuilder::Bytes& image, std::size_t at, std::uint16_t count, int dataSize) {
  image[at + kRecordCOffset] = kUnwantedCylinder;
  image[at + kRecordNOffset] = kSizeCode;
  imagebuilder::putLe16(image, at + kRecordCountOffset, count);
  imagebuilder::putLe16(image, at + kRecordDataSizeOffset, static_cast<std::uint32_t>(dataSize));
}

// Sector R `r` of track `track`, as the volume asks for it.
void putWantedRecord(imagebuilder::Bytes& image, std::size_t at, int track, int r, int dataSize) {
  putRecord(image, at, kCountThatNeverEnds, dataSize);
  image[at + kRecordCOffset] = static_cast<unsigned char>(track / 2);
  image[at + kRecordHOffset] = static_cast<unsigned char>(track % 2);
  image[at + kRecordROffset] = static_cast<unsigned char>(r);
}

void putHeader(imagebuilder::Bytes& image, std::size_t at, const std::string& name,
               std::int64_t size) {
  for (std::size_t i = 0; i < name.size() && i < 16; ++i) {
    image[at + i] = static_cast<unsigned char>(name[i]);
  }
  imagebuilder::putLe32(image, at + imagebuilder::kHeaderDiskSizeOffset,
                        static_cast<std::uint32_t>(size));
}

void putTrackEntry(imagebuilder::Bytes& image, std::size_t header, int track, std::int64_t entry) {
  imagebuilder::putLe32(
      image, header + imagebuilder::kHeaderTrackTableOffset + static_cast<std::size_t>(track) * 4,
      static_cast<std::uint32_t>(entry));
}

}  // namespace

int runOfTrack(const CacheBusting& shape, int disk, int track) {
  return shape.sectorsAtRunEnds ? shape.runs - track : (disk * kTracks + track) % shape.runs;
}

SparseImage cacheBustingPieces(const CacheBusting& shape) {
  // The last run's last record and its data end disk 0.
  const std::int64_t firstDiskSize = recordOffset(shape, shape.runs - 1, shape.recordsPerRun - 1) +
                                     imagebuilder::kRecordSize + shape.dataSize;
  const auto runsAt = static_cast<std::size_t>(shape.runsOffset);
  imagebuilder::Bytes runs(static_cast<std::size_t>(firstDiskSize) - runsAt, 0);
  const int firstWanted = shape.recordsPerRun - kSectorsPerTrack;
  for (int run = 0; run < shape.runs; ++run) {
    for (int record = 0; record < shape.recordsPerRun; ++record) {
      const std::size_t at = static_cast<std::size_t>(recordOffset(shape, run, record)) - runsAt;
      if (shape.sectorsAtRunEnds && record >= firstWanted) {
        putWantedRecord(runs, at, shape.runs - run, record - firstWanted + 1, shape.dataSize);
      } else {
        putRecord(runs, at, record == 0 ? kFirstCount : kCountThatNeverEnds, shape.dataSize);
      }
    }
  }
  imagebuilder::Bytes first(imagebuilder::kHeaderSize, 0);
  putHeader(first, 0, "BUSTER 0", firstDiskSize);
  for (int t = 1; t < kTracks; ++t) {
    putTrackEntry(first, 0, t, recordOffset(shape, runOfTrack(shape, 0, t), 0));
  }
  imagebuilder::Bytes after(static_cast<std::size_t>(shape.disks - 1) * imagebuilder::kHeaderSize,
                            0);
  for (int d = 1; d < shape.disks; ++d) {
    const std::size_t header = static_cast<std::size_t>(d - 1) * imagebuilder::kHeaderSize;
    const std::int64_t headerAt = firstDiskSize + static_cast<std::int64_t>(header);
    putHeader(after, header, "BUSTER " + std::to_string(d), imagebuilder::kHeaderSize);
    for (int t = 1; t < kTracks; ++t) {
      putTrackEntry(after, header, t, recordOffset(shape, runOfTrack(shape, d, t), 0) - headerAt);
    }
  }
  SparseImage image;
  image.size = firstDiskSize + static_cast<std::int64_t>(after.size());
  image.pieces.emplace_back(0, std::move(first));
  image.pieces.emplace_back(shape.runsOffset, std::move(runs));
  image.pieces.emplace_back(firstDiskSize, std::move(after));
  return image;
}

imagebuilder::Bytes cacheBustingImage(const CacheBusting& shape) {
  const SparseImage sparse = cacheBustingPieces(shape);
  imagebuilder::Bytes image(static_cast<std::size_t>(sparse.size), 0);
  for (const auto& [offset, bytes] : sparse.pieces) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return image;
}

bool writeSparseImage(const std::string& path, const SparseImage& image) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  bool written = true;
  for (const auto& [offset, bytes] : image.pieces) {
    // The offsets stay below 2^31, which a long holds on every host.
    written = written && std::fseek(out, static_cast<long>(offset), SEEK_SET) == 0 &&
              std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  }
  return std::fclose(out) == 0 && written;
}

imagebuilder::Bytes shuttleImage(const imagebuilder::VolumeBuilder& volume, int disks) {
  const imagebuilder::Disk disk = volume.toDisk("SHUTTLE 0");
  imagebuilder::Bytes image(imagebuilder::kHeaderSize, 0);
  std::vector<std::int64_t> trackStart(kTracks, 0);
  for (int parity = 0; parity < 2; ++parity) {
    for (const auto& [index, track] : disk.tracks) {
      if (index % 2 != parity) continue;
      trackStart[static_cast<std::size_t>(index)] = static_cast<std::int64_t>(image.size());
      const imagebuilder::Bytes bytes = imagebuilder::buildTrack(track);
      image.insert(image.end(), bytes.begin(), bytes.end());
    }
  }
  const auto firstDiskSize = static_cast<std::int64_t>(image.size());
  putHeader(image, 0, disk.name, firstDiskSize);
  for (int t = 0; t < kTracks; ++t)
    putTrackEntry(image, 0, t, trackStart[static_cast<std::size_t>(t)]);
  for (int d = 1; d < disks; ++d) {
    const std::size_t header = image.size();
    image.resize(header + imagebuilder::kHeaderSize, 0);
    putHeader(image, header, "SHUTTLE " + std::to_string(d), imagebuilder::kHeaderSize);
    for (int t = 0; t < kTracks; ++t) {
      if (trackStart[static_cast<std::size_t>(t)] == 0) continue;
      putTrackEntry(image, header, t,
                    trackStart[static_cast<std::size_t>(t)] - static_cast<std::int64_t>(header));
    }
  }
  return image;
}

}  // namespace hostileimages
