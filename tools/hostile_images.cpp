#include "hostile_images.h"

#include <cstdint>
#include <string>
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

std::size_t recordOffset(const CacheBusting& shape, int run, int record) {
  return static_cast<std::size_t>(imagebuilder::kHeaderSize) +
         static_cast<std::size_t>(record) *
             static_cast<std::size_t>(imagebuilder::kRecordSize + shape.dataSize) +
         static_cast<std::size_t>(imagebuilder::kRecordSize) * static_cast<std::size_t>(run);
}

void putRecord(imagebuilder::Bytes& image, std::size_t at, std::uint16_t count, int dataSize) {
  image[at + kRecordCOffset] = kUnwantedCylinder;
  image[at + kRecordNOffset] = kSizeCode;
  imagebuilder::putLe16(image, at + kRecordCountOffset, count);
  imagebuilder::putLe16(image, at + kRecordDataSizeOffset, static_cast<std::uint32_t>(dataSize));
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

imagebuilder::Bytes cacheBustingImage(const CacheBusting& shape) {
  // The last run's last record and its data end disk 0.
  const std::size_t firstDiskSize = recordOffset(shape, shape.runs - 1, shape.recordsPerRun - 1) +
                                    imagebuilder::kRecordSize +
                                    static_cast<std::size_t>(shape.dataSize);
  const std::size_t total =
      firstDiskSize + static_cast<std::size_t>(shape.disks - 1) * imagebuilder::kHeaderSize;
  imagebuilder::Bytes image(total, 0);
  for (int run = 0; run < shape.runs; ++run) {
    for (int record = 0; record < shape.recordsPerRun; ++record) {
      putRecord(image, recordOffset(shape, run, record),
                record == 0 ? kFirstCount : kCountThatNeverEnds, shape.dataSize);
    }
  }
  putHeader(image, 0, "BUSTER 0", static_cast<std::int64_t>(firstDiskSize));
  for (int t = 1; t < kTracks; ++t) {
    putTrackEntry(image, 0, t, static_cast<std::int64_t>(recordOffset(shape, t % shape.runs, 0)));
  }
  for (int d = 1; d < shape.disks; ++d) {
    const std::size_t header =
        firstDiskSize + static_cast<std::size_t>(d - 1) * imagebuilder::kHeaderSize;
    putHeader(image, header, "BUSTER " + std::to_string(d), imagebuilder::kHeaderSize);
    for (int t = 1; t < kTracks; ++t) {
      const int run = (d * kTracks + t) % shape.runs;
      putTrackEntry(image, header, t,
                    static_cast<std::int64_t>(recordOffset(shape, run, 0)) -
                        static_cast<std::int64_t>(header));
    }
  }
  return image;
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
