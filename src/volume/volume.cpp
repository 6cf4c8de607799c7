#include "volume/volume.h"

#include "common/little_endian.h"

namespace {

// Copies the outcomes of a run's first `count` sectors.
void noteRun(const SectorRun& run, SectorOutcome* sectors, int count) {
  for (int s = 0; s < count && s < run.sectors; ++s) sectors[s] = run.sector[s];
}

void readDirectory(DiskImage& image, Volume& volume, LoadReport* report) {
  SectorRun run;
  (void)image.readSectors(vol::kSystemTrack, vol::cylinderOf(vol::kSystemTrack),
                          vol::headOf(vol::kSystemTrack), vol::kDirectorySectorId, vol::kSizeCode,
                          volume.directory, vol::kDirectoryBytes,
                          report != nullptr ? &run : nullptr);
  if (report != nullptr) noteRun(run, report->directory, vol::kDirectorySectors);
}

void readDataTracks(DiskImage& image, Volume& volume, LoadReport* report, LoadedTracks tracks) {
  SectorRun run;
  for (int t = 1; t < vol::kTrackCount; ++t) {
    const bool copied = tracks == LoadedTracks::kAll || t == vol::kSystemTrack;
    (void)image.readSectors(t, vol::cylinderOf(t), vol::headOf(t), vol::kFirstSectorId,
                            vol::kSizeCode,
                            copied ? volume.dataArea + t * vol::kTrackBytes : nullptr,
                            vol::kTrackBytes, report != nullptr ? &run : nullptr);
    if (report != nullptr) noteRun(run, report->tracks[t], vol::kSectorsPerTrack);
  }
}

// The FAT comes from the data-area copy of track 1, so when its sector cannot
// be read the links are those of the earlier copy.
void decodeFat(Volume& volume) {
  const unsigned char* fatSector = volume.dataArea + vol::kFatCluster * vol::kClusterSize;
  for (int k = 0; k < vol::kFatEntries; ++k) {
    volume.fat[k] = static_cast<int>(readLe16(fatSector + k * vol::kFatLinkSize));
  }
}

}  // namespace

DirEntry readDirEntry(const Volume& volume, int index) {
  DirEntry entry;
  entry.index = index;
  entry.bytes = volume.directory + vol::entryOffset(index);
  entry.firstCluster = static_cast<int>(readLe16(entry.bytes + vol::kEntryFirstClusterOffset));
  return entry;
}

void loadVolume(DiskImage& image, Volume& volume, LoadReport* report, LoadedTracks tracks) {
  if (report != nullptr) *report = LoadReport{};
  image.setSectorRange(vol::kFirstSectorId, vol::kLastSectorId);
  readDirectory(image, volume, report);
  readDataTracks(image, volume, report, tracks);
  decodeFat(volume);
}
