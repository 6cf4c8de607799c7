#ifndef QUILLONFILE_VOLUME_VOLUME_H
#define QUILLONFILE_VOLUME_VOLUME_H

#include "image/disk_image.h"

// The volume format every disk is expected to carry: 80 tracks of five
// 1024-byte sectors (R 1 to 5, N 3), track t on cylinder t / 2, head t % 2.
// A cluster is one sector, numbered along the tracks: cluster c is sector
// R = c % 5 + 1 of track c / 5. Track 1 holds the FAT in R1 (cluster 5) and
// the directory in R2 to R4 (clusters 6 to 8).
namespace vol {

constexpr int kSectorSize = 1024;
constexpr int kSizeCode = 3;  // N of a 1024-byte sector
constexpr int kFirstSectorId = 1;
constexpr int kSectorsPerTrack = 5;
constexpr int kTrackBytes = kSectorSize * kSectorsPerTrack;
constexpr int kTrackCount = 80;
constexpr int kDataAreaBytes = kTrackBytes * kTrackCount;
constexpr int kClusterSize = kSectorSize;
constexpr int kClusterCount = kDataAreaBytes / kClusterSize;  // 400

constexpr int kSystemTrack = 1;
constexpr int kFatSectorId = 1;
constexpr int kDirectorySectorId = 2;
constexpr int kDirectorySectors = 3;
constexpr int kDirectoryBytes = kDirectorySectors * kSectorSize;

// FAT: one sector of 16-bit links; entry c names the cluster after c.
constexpr int kFatLinkSize = 2;
constexpr int kFatEntries = kSectorSize / kFatLinkSize;  // 512
constexpr int kEndOfChain = 0xFFFF;

// DirEntry: 16 bytes, 192 of them; a first byte of 0 ends the directory.
constexpr int kDirEntrySize = 16;
constexpr int kDirEntryCount = kDirectoryBytes / kDirEntrySize;  // 192
constexpr int kEntryNameOffset = 0;                              // 8 bytes, padded with spaces
constexpr int kEntryNameSize = 8;
constexpr int kEntryExtensionOffset = 8;  // 3 bytes, padded with spaces
constexpr int kEntryExtensionSize = 3;
constexpr int kEntryFirstClusterOffset = 12;  // 16-bit
constexpr int entryOffset(int index) {
  return index * kDirEntrySize;
}

// Where each cluster lies: cluster = 5 t + R - 1 for sector R of track t.
constexpr int kLastSectorId = kFirstSectorId + kSectorsPerTrack - 1;
constexpr int clusterAt(int track, int r) {
  return track * kSectorsPerTrack + r - kFirstSectorId;
}
constexpr int trackOf(int cluster) {
  return cluster / kSectorsPerTrack;
}
constexpr int sectorIdOf(int cluster) {
  return cluster % kSectorsPerTrack + kFirstSectorId;
}
// The sector's place in its track's run, 0 for R1.
constexpr int sectorIndexOf(int cluster) {
  return cluster % kSectorsPerTrack;
}

// Where track t lies: both sides of cylinder 0, then of cylinder 1, ...
constexpr int cylinderOf(int track) {
  return track / 2;
}
constexpr int headOf(int track) {
  return track % 2;
}
// Whether a sector of ID (c, h, r, n) is one of the volume's sectors of
// data track `track`: one of tracks 1 to 79 (track 0 is never read), C and
// H where that track lies, R 1 to 5, N 3.
constexpr bool isVolumeSector(int track, int c, int h, int r, int n) {
  return track >= 1 && track < kTrackCount && c == cylinderOf(track) && h == headOf(track) &&
         r >= kFirstSectorId && r <= kLastSectorId && n == kSizeCode;
}

// Track 0 is never read; track 1 begins with the FAT and the directory.
constexpr int kLastTrack0Cluster = clusterAt(0, kLastSectorId);                        // 4
constexpr int kFatCluster = clusterAt(kSystemTrack, kFatSectorId);                     // 5
constexpr int kFirstDirectoryCluster = clusterAt(kSystemTrack, kDirectorySectorId);    // 6
constexpr int kLastDirectoryCluster = kFirstDirectoryCluster + kDirectorySectors - 1;  // 8
constexpr bool isTrack0Cluster(int cluster) {
  return cluster >= 0 && cluster <= kLastTrack0Cluster;
}
// The FAT and the directory sectors, which a chain may name all the same.
constexpr bool isSystemCluster(int cluster) {
  return cluster >= kFatCluster && cluster <= kLastDirectoryCluster;
}

}  // namespace vol

// One disk's file system in memory. The run keeps a single one in static
// storage and reloads it for every disk without clearing it, so a sector the
// disk lacks keeps what an earlier disk put there.
struct Volume {
  unsigned char directory[vol::kDirectoryBytes];
  int fat[vol::kFatEntries];  // 16-bit links, zero-extended
  unsigned char dataArea[vol::kDataAreaBytes];
};

// One directory entry as the run reads it: its place in the directory, its
// 16 bytes there (the name is built from them) and its first cluster, 0 to
// 65535 as the disk holds it, which need not name a cluster.
struct DirEntry {
  int index = 0;
  const unsigned char* bytes = nullptr;
  int firstCluster = 0;
  // A first byte of 0 ends the directory: neither it nor any entry after
  // it is taken.
  bool endsDirectory() const { return bytes[0] == 0; }
};

// The entry at `index`, 0 to 191.
DirEntry readDirEntry(const Volume& volume, int index);

// The 1024 bytes of cluster `cluster`, 0 to 399, in the data area.
inline const unsigned char* clusterBytes(const Volume& volume, int cluster) {
  return volume.dataArea + cluster * vol::kClusterSize;
}

// What a load put in place, sector by sector, for the directory's run (R2
// to R4 of track 1) and each data track's run (R1 to R5): how many of the
// sector's first bytes are this disk's (`held`; all 1024 only where the
// fault is none), and why not all of them. A sector after the one that
// stopped its run is left as it was. Track 0 is never read. The extraction
// never looks at it; it tells what the extraction will write.
struct LoadReport {
  SectorOutcome directory[vol::kDirectorySectors];
  SectorOutcome tracks[vol::kTrackCount][vol::kSectorsPerTrack];
  // What the load found of the cluster's sector (track 0 stays kNone).
  const SectorOutcome& ofCluster(int cluster) const {
    return tracks[vol::trackOf(cluster)][vol::sectorIndexOf(cluster)];
  }
};

// Which data tracks a load copies into the volume's data area: all of
// them, or only the system track, whose FAT is all that the plan of a run
// reads there (a reader that follows chains and reads no file's bytes).
// The lookups, and the report, are the same either way.
enum class LoadedTracks { kAll, kSystemOnly };

// Reads the current disk's directory, data tracks 1 to 79 and FAT into
// `volume`. Track 0 is never read. Missing sectors are passed over; when
// `report` is given, it says which sectors were put in place.
void loadVolume(DiskImage& image, Volume& volume, LoadReport* report = nullptr,
                LoadedTracks tracks = LoadedTracks::kAll);

#endif
