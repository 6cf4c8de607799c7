/*
 * Builds disk images that are damaged in known ways, for tests that need a particular kind of
 * trouble. Most start from a volume with a few files, turn it into a Disk, change its records,
 * size field or track offsets, and then serialise it; where the end of the image is to be missing,
 * the finished bytes are cut. Functions returning a Disk leave the serialising to the caller. The
 * images whose track leads into the following disk share one helper that appends that disk.
 */
#include "damaged_images.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

using imagebuilder::Bytes;
using imagebuilder::Disk;
using imagebuilder::patternBytes;
using imagebuilder::Sector;
using imagebuilder::VolumeBuilder;

// Changes only the first sector with this R, so a second copy of the same ID keeps its status. A
// track the disk lacks throws from at().
void recordSector(Disk& disk, int track, int r, std::uint8_t deletedMark, std::uint8_t status) {
  for (imagebuilder::Sector& sector : disk.tracks.at(track)) {
    if (sector.r == r) {
      sector.deletedMark = deletedMark;
      sector.status = status;
      return;
    }
  }
  // A fixture that names a sector its disk lacks is wrong in itself.
  std::fprintf(stderr, "recordSector: no sector R%d on track %d\n", r, track);
  std::abort();
}

Bytes recordedTroubleImage() {
  VolumeBuilder v;
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H", "I"})
    v.addFile(name, "", patternBytes(100, 1));
  Disk disk = v.toDisk("RECORDED");
  const std::uint8_t statuses[] = {0x00, 0x10, 0xA0, 0xB0, 0xC0, 0xE0, 0xF0, 0x01};
  for (int c = 9; c < 17; ++c) {
    recordSector(disk, c / 5, c % 5 + 1, c == 9 ? 0x10 : 0, statuses[c - 9]);
  }
  // Track 60 R1 is cluster 300, which belongs to none of the files.
  recordSector(disk, 60, 1, 0, 0xB0);
  recordSector(disk, 0, 2, 0x10, 0x10);
  return imagebuilder::buildImage({disk});
}

Disk everyHeadTheOtherSide() {
  VolumeBuilder v;
  v.addFile("A", "TXT", patternBytes(100, 1));
  return imagebuilder::withEveryRecord(v.toDisk("OTHER HEAD"), [](imagebuilder::Sector& sector) {
    // Swaps 0 and 1 in the record alone; the sector stays in its own track with its data.
    sector.h = static_cast<std::uint8_t>(1 - sector.h);
  });
}

Bytes sizeFieldShort() {
  VolumeBuilder v;
  v.addFile("FIRST", "", patternBytes(389 * 1024, 1));  // clusters 9-397
  v.addFile("LAST", "BIN", patternBytes(2048, 2));      // clusters 398-399
  Disk disk = v.toDisk("SHORT");
  // The full length is 688 + 400 * (16 + 1024) = 416688. Ending 100 bytes earlier puts the disk's
  // stated end inside the last sector's data, while the bytes themselves are all still there.
  disk.size = 416688 - 100;
  return imagebuilder::buildImage({disk});
}

Bytes scanIntoNextDisk(int track) {
  VolumeBuilder zero;
  zero.addFile("FIRST", "", patternBytes(100, 1));     // cluster 9
  zero.addFile("MINE", "BIN", patternBytes(5120, 2));  // clusters 10-14: track 2
  return scanIntoNextDisk(zero.toDisk("ZERO"), track);
}

Bytes scanIntoNextDisk(Disk own, int track) {
  VolumeBuilder one;
  one.addFile("THEIRS", "", patternBytes(6144, 3));  // clusters 9-14
  // The length of the own disk is the offset at which the next one starts, so this track's entry
  // points at the next disk's header.
  own.trackOffsets[track] = static_cast<std::int32_t>(imagebuilder::buildDisk(own).size());
  // Read as a sector record, bytes 14 and 15 of the header are the data size: 0x02A0 = 672. With
  // the 16 record bytes that makes 688, so the scan steps over the header exactly and lands on the
  // first real record of track 0.
  Disk disk1 = one.toDisk(std::string("NEXT DISK ONE.") + '\xA0' + '\x02');
  for (int t : {0, 1}) {
    // The header already counts as one record, so a count of 5 would end the scan within track 0.
    // With 200 it can pass through both tracks.
    for (imagebuilder::Sector& sector : disk1.tracks.at(t)) sector.sectorCount = 200;
  }
  return imagebuilder::buildImage({own, disk1});
}

Bytes emptyDiskScanIntoNextDisk() {
  Disk empty;
  empty.name = "EMPTY";
  return scanIntoNextDisk(empty, 1);
}

Bytes otherDiskScanIntoNextDisk() {
  Disk other;
  other.name = "OTHER";
  for (int r = 1; r <= 16; ++r) {
    imagebuilder::Sector sector;
    sector.r = static_cast<std::uint8_t>(r);
    // Sixteen sectors of 256 bytes, unlike the five of 1024 bytes that the volumes here use.
    sector.n = 1;
    sector.data = patternBytes(256, static_cast<unsigned>(r));
    other.tracks[0].push_back(sector);
  }
  return scanIntoNextDisk(other, 1);
}

Bytes countsZeroScanIntoNextDisk() {
  VolumeBuilder zero;
  zero.addFile("A", "", patternBytes(100, 1));
  Disk disk = zero.toDisk("COUNT 0");
  for (auto& [t, track] : disk.tracks) {
    // Zeroes the own disk's records only; the next disk is added afterwards and keeps its counts.
    for (imagebuilder::Sector& sector : track) sector.sectorCount = 0;
  }
  return scanIntoNextDisk(disk, 2);
}

Bytes shortRecordCutByTheEnd() {
  VolumeBuilder v;
  // The entry, data and link are set by hand because the file has to start at cluster 398, not at
  // the first free one.
  v.addEntry("LAST", "BIN", 398);  // track 79 R4
  v.setCluster(398, patternBytes(1024, 1));
  v.setLink(398, imagebuilder::kEndOfChain);
  Disk disk = v.toDisk("CUT");
  disk.tracks.at(79).at(2).data.resize(100);
  Bytes image = imagebuilder::buildImage({disk});
  // R3's data starts before R4's and R5's records and data.
  const std::size_t r3Data = image.size() - 2 * (imagebuilder::kRecordSize + 1024) - 100;
  // Leaves 40 of R3's 100 data bytes. R4, which holds the file, and R5 are cut off completely.
  image.resize(r3Data + 40);
  return image;
}

Disk longSectorDisk() {
  Disk disk = longSectorTrueDisk();
  Bytes& data = disk.tracks.at(2).at(2).data;
  const Bytes more = patternBytes(16, 5);
  // Track 2 R3 is cluster 12, inside the file. It grows to 1040 bytes while its N still stands for
  // 1024.
  data.insert(data.end(), more.begin(), more.end());
  return disk;
}

Disk longSectorTrueDisk() {
  VolumeBuilder v;
  v.addFile("LONG", "BIN", patternBytes(5 * 1024, 4));  // clusters 9-13
  return v.toDisk("LONG");
}

Disk longSectorCrcDisk() {
  Disk disk = longSectorTrueDisk();
  // The same length as in the true disk but other content, so only the bytes and the status tell
  // the two apart.
  disk.tracks.at(2).at(2).data = patternBytes(1024, 6);
  recordSector(disk, 2, 3, 0, 0xB0);
  return disk;
}

std::vector<Bytes> mapDumps() {
  constexpr std::uint8_t kMapDataCrc = 0xB0;
  VolumeBuilder volume;
  volume.addFile("MAP", "BIN", patternBytes(40 * 1024, 51));
  const Disk disk = volume.toDisk("MAP");
  // Three equal copies; the differences between the dumps all come from the edits below.
  std::vector<Disk> d(3, disk);
  // Finds the sector by position, r - 1, as cut does. Both need a track that still has its sectors
  // in order, so they must run before dropSector shifts positions in that track.
  const auto crc = [](Disk& dump, int track, int r, std::vector<std::size_t> flips) {
    Sector& sector = dump.tracks.at(track).at(static_cast<std::size_t>(r - 1));
    sector.status = kMapDataCrc;
    sector.data = imagebuilder::withBitsFlipped(sector.data, flips);
  };
  const auto cut = [](Disk& dump, int track, int r, std::size_t size) {
    dump.tracks.at(track).at(static_cast<std::size_t>(r - 1)).data.resize(size);
  };
  // Track 0, which the run never reads: R1 and R2 only in dumps 1 and 2,
  // R3 clean in those and with an error in dump 0, R4 in none, R5 only in
  // dump 2, as a 256-byte sector.
  crc(d[0], 0, 3, {1});
  // Taken by index 4, so this has to happen before R4 is dropped from the track.
  Sector track0R5 = d[2].tracks[0][4];
  track0R5.n = 1;
  track0R5.data.resize(256);
  d[2].tracks[0][4] = track0R5;
  for (Disk* dump : {&d[0], &d[1], &d[2]}) imagebuilder::dropSector(*dump, 0, 4);
  imagebuilder::dropSector(d[0], 0, 1);
  imagebuilder::dropSector(d[0], 0, 2);
  imagebuilder::dropSector(d[0], 0, 5);
  imagebuilder::dropSector(d[1], 0, 5);
  imagebuilder::dropSector(d[0], 5, 2);             // missing from dump 0
  cut(d[0], 6, 3, 512);                             // short in dump 0 alone
  d[0].tracks[7][0].data = patternBytes(1024, 52);  // a conflict, 1 2 | 0
  // Two dumps with different bits wrong and no third copy: where they disagree, neither has a
  // majority.
  crc(d[0], 8, 4, {7});                             // from errors
  crc(d[1], 8, 4, {8});
  imagebuilder::dropSector(d[2], 8, 4);
  // Each dump has another bit flipped, so every bit is still right in two of the three and a
  // majority vote restores the sector.
  crc(d[0], 9, 5, {1});  // rebuilt
  crc(d[1], 9, 5, {2});
  crc(d[2], 9, 5, {3});
  for (Disk* dump : {&d[0], &d[1], &d[2]}) imagebuilder::dropSector(*dump, 10, 1);  // missing
  imagebuilder::dropSector(d[0], 11, 2);  // short in the one dump that holds it
  imagebuilder::dropSector(d[1], 11, 2);
  cut(d[2], 11, 2, 300);
  imagebuilder::dropSector(d[0], 12, 3);  // only in dump 2
  imagebuilder::dropSector(d[1], 12, 3);
  // Dump 0 holds track 20's R4 twice, first with an error: the run reads
  // the first copy of an ID, which OUT takes from dump 1.
  Sector badFirst = d[0].tracks[20][3];
  badFirst.status = kMapDataCrc;
  // Inserted ahead of the good copy, so a scan that takes the first match meets the one with the
  // error status.
  d[0].tracks[20].insert(d[0].tracks[20].begin() + 3, badFirst);
  d[0].tracks.erase(30);  // track 30 only in dump 2
  d[1].tracks.erase(30);

  std::vector<Bytes> dumps;
  for (const Disk& dump : d) dumps.push_back(imagebuilder::buildImage({dump}));
  return dumps;
}

}  // namespace testsupport
