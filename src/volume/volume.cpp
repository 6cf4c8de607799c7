#include "volume/volume.h"

#include "common/little_endian.h"
#include "d88/d88_image.h"

namespace {

int cylinderOf(int track) {
  return track / 2;
}
int headOf(int track) {
  return track % 2;
}

int readDirectory(D88Image& image, Volume& volume) {
  return image.readSectors(vol::kSystemTrack, cylinderOf(vol::kSystemTrack),
                           headOf(vol::kSystemTrack), vol::kDirectorySectorId, vol::kSizeCode,
                           volume.directory, vol::kDirectoryBytes);
}

void readDataTracks(D88Image& image, Volume& volume, LoadReport& report) {
  for (int t = 1; t < vol::kTrackCount; ++t) {
    report.trackBytes[t] =
        image.readSectors(t, cylinderOf(t), headOf(t), vol::kFirstSectorId, vol::kSizeCode,
                          volume.dataArea + t * vol::kTrackBytes, vol::kTrackBytes);
  }
}

// The FAT comes from the data-area copy of track 1, so when its sector cannot
// be read the links are those of the earlier copy.
void decodeFat(Volume& volume) {
  const unsigned char* fatSector = volume.dataArea + vol::kSystemTrack * vol::kTrackBytes +
                                   (vol::kFatSectorId - vol::kFirstSectorId) * vol::kSectorSize;
  for (int k = 0; k < vol::kFatEntries; ++k) {
    volume.fat[k] = static_cast<int>(readLe16(fatSector + k * vol::kFatLinkSize));
  }
}

}  // namespace

void loadVolume(D88Image& image, Volume& volume, LoadReport* report) {
  LoadReport counted;
  image.setSectorRange(vol::kFirstSectorId, vol::kFirstSectorId + vol::kSectorsPerTrack - 1);
  counted.directoryBytes = readDirectory(image, volume);
  readDataTracks(image, volume, counted);
  decodeFat(volume);
  if (report != nullptr) *report = counted;
}
