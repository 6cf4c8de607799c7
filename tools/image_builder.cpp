#include "image_builder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace imagebuilder {

namespace {

constexpr int kHeaderNameSize = 16;
constexpr int kHeaderMediaOffset = 27;
constexpr int kRecordSectorCountOffset = 4;
constexpr int kRecordDensityOffset = 6;
constexpr int kRecordDeletedMarkOffset = 7;
constexpr int kRecordStatusOffset = 8;
constexpr int kRecordDataSizeOffset = 14;
constexpr int kEntryNameSize = 8;
constexpr int kEntryExtensionSize = 3;
constexpr int kEntryFirstClusterOffset = 12;
constexpr int kTrackBytes = kClusterSize * kSectorsPerTrack;

Bytes padded(const std::string& text, std::size_t size) {
  Bytes out(size, ' ');
  std::copy_n(text.begin(), std::min(text.size(), size), out.begin());
  return out;
}

}  // namespace

void putLe16(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  bytes[offset] = static_cast<unsigned char>(value & 0xFF);
  bytes[offset + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

void putLe32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  putLe16(bytes, offset, value & 0xFFFF);
  putLe16(bytes, offset + 2, value >> 16);
}

Sector withCount(Sector sector, std::uint16_t count) {
  sector.sectorCount = count;
  return sector;
}

Sector withDataSize(Sector sector, std::uint16_t size) {
  sector.dataSize = size;
  return sector;
}

Disk withEveryRecord(Disk disk, const std::function<void(Sector&)>& change) {
  for (auto& [index, track] : disk.tracks) {
    for (Sector& sector : track) change(sector);
  }
  return disk;
}

Disk withEveryCount(Disk disk, std::uint16_t count) {
  return withEveryRecord(std::move(disk), [count](Sector& sector) { sector.sectorCount = count; });
}

void dropSector(Disk& disk, int track, int r) {
  Track& sectors = disk.tracks.at(track);
  const auto it =
      std::find_if(sectors.begin(), sectors.end(), [r](const Sector& s) { return s.r == r; });
  if (it == sectors.end()) {
    throw std::out_of_range("no sector R" + std::to_string(r) + " on track " +
                            std::to_string(track));
  }
  sectors.erase(it);
}

Bytes buildTrack(const Track& track) {
  Bytes out;
  for (const Sector& sector : track) {
    Bytes record(kRecordSize, 0);
    record[0] = sector.c;
    record[1] = sector.h;
    record[2] = sector.r;
    record[3] = sector.n;
    record[kRecordDensityOffset] = sector.density;
    record[kRecordDeletedMarkOffset] = sector.deletedMark;
    record[kRecordStatusOffset] = sector.status;
    putLe16(record, kRecordSectorCountOffset,
            sector.sectorCount.value_or(static_cast<std::uint16_t>(track.size())));
    putLe16(record, kRecordDataSizeOffset,
            sector.dataSize.value_or(static_cast<std::uint16_t>(sector.data.size())));
    out.insert(out.end(), record.begin(), record.end());
    out.insert(out.end(), sector.data.begin(), sector.data.end());
  }
  return out;
}

Bytes buildDisk(const Disk& disk) {
  Bytes out(kHeaderSize, 0);
  std::copy_n(disk.name.begin(), std::min<std::size_t>(disk.name.size(), kHeaderNameSize),
              out.begin());
  out[kHeaderMediaOffset] = disk.media;
  for (const auto& [index, track] : disk.tracks) {
    putLe32(out, kHeaderTrackTableOffset + 4 * static_cast<std::size_t>(index),
            static_cast<std::uint32_t>(out.size()));
    const Bytes bytes = buildTrack(track);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  for (const auto& [index, offset] : disk.trackOffsets) {
    putLe32(out, kHeaderTrackTableOffset + 4 * static_cast<std::size_t>(index),
            static_cast<std::uint32_t>(offset));
  }
  putLe32(out, kHeaderDiskSizeOffset,
          static_cast<std::uint32_t>(disk.size.value_or(static_cast<std::int32_t>(out.size()))));
  return out;
}

Bytes buildImage(const std::vector<Disk>& disks) {
  Bytes out;
  for (const Disk& disk : disks) {
    const Bytes bytes = buildDisk(disk);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

Bytes patternBytes(std::size_t size, unsigned seed) {
  Bytes out(size);
  std::uint32_t state = seed * 2654435761u + 1;
  for (unsigned char& byte : out) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(state >> 16);
  }
  return out;
}

Bytes withBitsFlipped(Bytes data, const std::vector<std::size_t>& bits) {
  for (const std::size_t bit : bits) {
    data.at(bit / 8) = static_cast<unsigned char>(data.at(bit / 8) ^ (1u << (bit % 8)));
  }
  return data;
}

Bytes padToClusters(const Bytes& content) {
  const std::size_t clusters =
      std::max<std::size_t>(1, (content.size() + kClusterSize - 1) / kClusterSize);
  Bytes out(content);
  out.resize(clusters * kClusterSize, 0);
  return out;
}

Track volumeTrack(int track, const Bytes& trackBytes) {
  Track out;
  for (int s = 0; s < kSectorsPerTrack; ++s) {
    Sector sector;
    sector.c = static_cast<std::uint8_t>(track / 2);
    sector.h = static_cast<std::uint8_t>(track % 2);
    sector.r = static_cast<std::uint8_t>(s + 1);
    sector.n = 3;
    const auto begin = trackBytes.begin() + s * kClusterSize;
    sector.data.assign(begin, begin + kClusterSize);
    out.push_back(sector);
  }
  return out;
}

VolumeBuilder::VolumeBuilder()
    : clusters_(static_cast<std::size_t>(kClusterCount) * kClusterSize, 0), fat_(kFatEntries, 0) {}

Bytes VolumeBuilder::entryBytes(const std::string& name, const std::string& extension,
                                int firstCluster) const {
  Bytes entry(kDirEntrySize, 0);
  const Bytes namePart = padded(name, kEntryNameSize);
  const Bytes extensionPart = padded(extension, kEntryExtensionSize);
  std::copy(namePart.begin(), namePart.end(), entry.begin());
  std::copy(extensionPart.begin(), extensionPart.end(), entry.begin() + kEntryNameSize);
  putLe16(entry, kEntryFirstClusterOffset, static_cast<std::uint32_t>(firstCluster));
  return entry;
}

std::vector<int> VolumeBuilder::addFile(const std::string& name, const std::string& extension,
                                        const Bytes& content) {
  const Bytes data = padToClusters(content);
  std::vector<int> chain;
  for (std::size_t offset = 0; offset < data.size(); offset += kClusterSize) {
    const int c = nextFree_++;
    setCluster(c, Bytes(data.begin() + static_cast<std::ptrdiff_t>(offset),
                        data.begin() + static_cast<std::ptrdiff_t>(offset) + kClusterSize));
    if (!chain.empty()) setLink(chain.back(), static_cast<std::uint16_t>(c));
    chain.push_back(c);
  }
  setLink(chain.back(), kEndOfChain);
  entries_.push_back(entryBytes(name, extension, chain.front()));
  return chain;
}

void VolumeBuilder::addEntry(const std::string& name, const std::string& extension,
                             int firstCluster) {
  entries_.push_back(entryBytes(name, extension, firstCluster));
}

void VolumeBuilder::setEntry(int index, const Bytes& entry) {
  if (entries_.size() <= static_cast<std::size_t>(index)) {
    entries_.resize(static_cast<std::size_t>(index) + 1, Bytes(kDirEntrySize, 0));
  }
  Bytes& slot = entries_[static_cast<std::size_t>(index)];
  slot.assign(kDirEntrySize, 0);
  std::copy_n(entry.begin(), std::min<std::size_t>(entry.size(), kDirEntrySize), slot.begin());
}

void VolumeBuilder::setCluster(int cluster, const Bytes& data) {
  Bytes block = data;
  block.resize(kClusterSize, 0);
  std::copy(block.begin(), block.end(),
            clusters_.begin() + static_cast<std::ptrdiff_t>(cluster) * kClusterSize);
}

Bytes VolumeBuilder::cluster(int cluster) const {
  const auto begin = clusters_.begin() + static_cast<std::ptrdiff_t>(cluster) * kClusterSize;
  return Bytes(begin, begin + kClusterSize);
}

Bytes VolumeBuilder::dataArea() const {
  Bytes area = clusters_;
  for (int k = 0; k < kFatEntries; ++k) {
    putLe16(area,
            static_cast<std::size_t>(kFatCluster) * kClusterSize + 2 * static_cast<std::size_t>(k),
            fat_[static_cast<std::size_t>(k)]);
  }
  const std::size_t directoryStart = static_cast<std::size_t>(kDirectoryCluster) * kClusterSize;
  std::fill_n(area.begin() + static_cast<std::ptrdiff_t>(directoryStart),
              kDirEntries * kDirEntrySize, 0);
  for (std::size_t i = 0; i < entries_.size() && i < kDirEntries; ++i) {
    std::copy(entries_[i].begin(), entries_[i].end(),
              area.begin() + static_cast<std::ptrdiff_t>(directoryStart + i * kDirEntrySize));
  }
  return area;
}

Disk VolumeBuilder::toDisk(const std::string& diskName) const {
  const Bytes area = dataArea();
  Disk disk;
  disk.name = diskName;
  for (int t = 0; t < kVolumeTracks; ++t) {
    const auto begin = area.begin() + static_cast<std::ptrdiff_t>(t) * kTrackBytes;
    disk.tracks[t] = volumeTrack(t, Bytes(begin, begin + kTrackBytes));
  }
  return disk;
}

}  // namespace imagebuilder
