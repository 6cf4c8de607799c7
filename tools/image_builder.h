#ifndef QUILLONFILE_TOOLS_IMAGE_BUILDER_H
#define QUILLONFILE_TOOLS_IMAGE_BUILDER_H

// Composes D88 images in memory for tests, fuzz seeds and benchmarks: disks of
// tracks of sector records at the bottom, and one level up a volume (files,
// FAT, directory) laid out on a disk's tracks. Every field can be set to a
// value a well-formed image would never hold.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace imagebuilder {

using Bytes = std::vector<unsigned char>;

struct Sector {
  std::uint8_t c = 0;
  std::uint8_t h = 0;
  std::uint8_t r = 1;
  std::uint8_t n = 3;
  // What the dump recorded about the sector: density (0x00 double, 0x40
  // single), the deleted data mark (0x10) and the drive's status.
  std::uint8_t density = 0;
  std::uint8_t deletedMark = 0;
  std::uint8_t status = 0;
  Bytes data;
  std::optional<std::uint16_t> sectorCount;  // default: sectors in its track
  std::optional<std::uint16_t> dataSize;     // default: data.size()
};

using Track = std::vector<Sector>;

struct Disk {
  std::string name;  // at most 16 bytes are stored
  std::uint8_t media = 0;
  std::map<int, Track> tracks;               // by track index, 0 to 163
  std::map<int, std::int32_t> trackOffsets;  // overrides the computed entries
  std::optional<std::int32_t> size;          // overrides the computed disk size
};

constexpr int kHeaderSize = 688;
constexpr int kRecordSize = 16;
constexpr int kTrackTableEntries = 164;
constexpr int kHeaderDiskSizeOffset = 28;
constexpr int kHeaderTrackTableOffset = 32;

Bytes buildTrack(const Track& track);
Bytes buildDisk(const Disk& disk);
Bytes buildImage(const std::vector<Disk>& disks);
bool writeFile(const std::string& path, const Bytes& bytes);

// Little-endian stores into a byte vector at `offset`.
void putLe16(Bytes& bytes, std::size_t offset, std::uint32_t value);
void putLe32(Bytes& bytes, std::size_t offset, std::uint32_t value);

// Sectors and disks with fields a well-formed image would not hold, for
// the tests that damage one: a sector count, or a data size whatever data
// the sector holds; `change` made to every record of the disk, or the same
// sector count in every one.
Sector withCount(Sector sector, std::uint16_t count);
Sector withDataSize(Sector sector, std::uint16_t size);
Disk withEveryRecord(Disk disk, const std::function<void(Sector&)>& change);
Disk withEveryCount(Disk disk, std::uint16_t count);
// Takes the first sector of R `r` off track `track`. A disk without that
// track, or a track without that sector, throws std::out_of_range: a test
// that means to drop a sector never keeps it unawares.
void dropSector(Disk& disk, int track, int r);

// The volume format: 400 clusters of 1024 bytes on 80 tracks of five sectors,
// FAT in cluster 5, a directory of 192 16-byte entries in clusters 6 to 8.
constexpr int kClusterSize = 1024;
constexpr int kClusterCount = 400;
constexpr int kSectorsPerTrack = 5;
constexpr int kVolumeTracks = 80;
constexpr int kFatCluster = 5;
constexpr int kDirectoryCluster = 6;
constexpr int kFirstFreeCluster = 9;
constexpr int kDirEntrySize = 16;
constexpr int kDirEntries = 192;
constexpr int kFatEntries = 512;
constexpr std::uint16_t kEndOfChain = 0xFFFF;

// Bytes that differ from place to place and from seed to seed, to tell one
// sector, cluster or file from another.
Bytes patternBytes(std::size_t size, unsigned seed);

// `data` as a weak read gives it back: each of `bits` flipped, bit b being
// bit b % 8 (from the lowest) of byte b / 8. A bit past the end throws
// std::out_of_range.
Bytes withBitsFlipped(Bytes data, const std::vector<std::size_t>& bits);

// A file's content as the tool writes it: padded with zeros to whole clusters.
Bytes padToClusters(const Bytes& content);

class VolumeBuilder {
 public:
  VolumeBuilder();

  // Adds a directory entry and a chain of fresh clusters holding `content`
  // (at least one cluster). Name and extension are padded with spaces.
  // Returns the clusters used, in chain order.
  std::vector<int> addFile(const std::string& name, const std::string& extension,
                           const Bytes& content);
  // Adds a directory entry naming `firstCluster`, with no chain of its own.
  void addEntry(const std::string& name, const std::string& extension, int firstCluster);
  // Sets the 16 raw bytes of directory entry `index` (grows the directory).
  void setEntry(int index, const Bytes& entry);

  void setLink(int cluster, std::uint16_t link) { fat_[static_cast<std::size_t>(cluster)] = link; }
  std::uint16_t link(int cluster) const { return fat_[static_cast<std::size_t>(cluster)]; }
  void setCluster(int cluster, const Bytes& data);
  Bytes cluster(int cluster) const;

  // The 80 tracks of the volume, FAT and directory in place.
  Disk toDisk(const std::string& diskName) const;
  // The 409,600 bytes of the data area as the disk holds them.
  Bytes dataArea() const;

 private:
  Bytes entryBytes(const std::string& name, const std::string& extension, int firstCluster) const;

  Bytes clusters_;
  std::vector<std::uint16_t> fat_;
  std::vector<Bytes> entries_;
  int nextFree_ = kFirstFreeCluster;
};

// A track of the volume format: sectors R1 to R5 of `track` (C track/2,
// H track%2, N 3), holding the given 5120 bytes.
Track volumeTrack(int track, const Bytes& trackBytes);

}  // namespace imagebuilder

#endif
