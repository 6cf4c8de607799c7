#include "volume/volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "common/little_endian.h"
#include "image/disk_image.h"
#include "image_builder.h"
#include "test_support.h"

namespace {

using imagebuilder::Bytes;
using imagebuilder::Disk;
using imagebuilder::VolumeBuilder;

// Every cluster of the volume holds distinct bytes, track 0 included.
VolumeBuilder patternedVolume(unsigned seed) {
  VolumeBuilder builder;
  for (int c = 0; c < imagebuilder::kClusterCount; ++c)
    builder.setCluster(c, imagebuilder::patternBytes(1024, seed + c));
  builder.addFile("FILE", "BIN", imagebuilder::patternBytes(3000, seed));
  return builder;
}

class LoadVolume : public ::testing::Test {
 protected:
  // Loads disk after disk of `disks` into one volume, as the run does.
  // `cut` bytes are taken off the image's end; `report` tells the last load.
  void loadAll(const std::vector<Disk>& disks, LoadReport* report = nullptr, std::size_t cut = 0,
               LoadedTracks tracks = LoadedTracks::kAll) {
    Bytes bytes = imagebuilder::buildImage(disks);
    bytes.resize(bytes.size() - cut);
    const std::string path = testsupport::writeImage(dir_.path(), "image.d88", bytes);
    ASSERT_TRUE(image_.open(path.c_str()));
    ASSERT_EQ(image_.diskCount(), static_cast<int>(disks.size()));
    for (int i = 0; i < image_.diskCount(); ++i) {
      ASSERT_TRUE(image_.selectDisk(i));
      loadVolume(image_, *volume_, i + 1 == image_.diskCount() ? report : nullptr, tracks);
    }
  }
  Bytes dataArea() const {
    return Bytes(volume_->dataArea, volume_->dataArea + vol::kDataAreaBytes);
  }
  Bytes clusterBytes(int c) const {
    return Bytes(volume_->dataArea + c * 1024, volume_->dataArea + (c + 1) * 1024);
  }

  testsupport::TempDir dir_;
  DiskImage image_;
  std::unique_ptr<Volume> volume_ = std::make_unique<Volume>();
};

TEST_F(LoadVolume, ReadsDirectoryFatAndDataTracks) {
  const VolumeBuilder builder = patternedVolume(1);
  loadAll({builder.toDisk("ONE")});
  Bytes expected = builder.dataArea();
  std::fill_n(expected.begin(), 5 * 1024, 0);  // track 0 is never read
  EXPECT_EQ(dataArea(), expected);
  EXPECT_TRUE(
      std::equal(volume_->directory, volume_->directory + 3072, expected.begin() + 6 * 1024))
      << "directory is R2 to R4 of track 1";
  for (int k = 0; k < vol::kFatEntries; ++k) {
    ASSERT_EQ(volume_->fat[k], static_cast<int>(readLe16(expected.data() + 5 * 1024 + 2 * k))) << k;
  }
  EXPECT_EQ(volume_->fat[9], 10);
  EXPECT_EQ(volume_->fat[11], 0xFFFF);
}

TEST_F(LoadVolume, MissingTracksKeepThePreviousDisksBytes) {
  const VolumeBuilder first = patternedVolume(1);
  const VolumeBuilder second = patternedVolume(2);
  Disk secondDisk = second.toDisk("TWO");
  secondDisk.tracks.erase(7);                                    // a whole track gone
  secondDisk.tracks[9].erase(secondDisk.tracks[9].begin() + 2);  // R3 of track 9 gone
  secondDisk.tracks[12][1].data.resize(500);                     // R2 of track 12 short
  loadAll({first.toDisk("ONE"), secondDisk});

  for (int c = 5; c < 400; ++c) {
    SCOPED_TRACE(c);
    const int t = c / 5;
    const int r = c % 5 + 1;
    const bool keepsFirst = t == 7 || (t == 9 && r >= 3) || (t == 12 && r >= 2);
    Bytes want = keepsFirst ? first.dataArea() : second.dataArea();
    want = Bytes(want.begin() + c * 1024, want.begin() + (c + 1) * 1024);
    if (t == 12 && r == 2) {
      const Bytes fresh = second.cluster(c);
      std::copy_n(fresh.begin(), 500, want.begin());
    }
    ASSERT_EQ(clusterBytes(c), want);
  }
  for (int c = 0; c < 5; ++c) EXPECT_EQ(clusterBytes(c), Bytes(1024, 0)) << c;
}

// "fault held" for R1 to R5 of the track (R2 to R4 for the directory).
std::string runLine(const SectorOutcome* sectors, int count) {
  static const char* const kWords[] = {"read",    "absent",    "outside", "cut-off",
                                       "count-0", "not-found", "short",   "not-asked"};
  std::string line;
  for (int s = 0; s < count; ++s) {
    if (s > 0) line += ", ";
    line += std::string(kWords[static_cast<int>(sectors[s].fault)]) + " " +
            std::to_string(sectors[s].held);
  }
  return line;
}

TEST_F(LoadVolume, ReportsWhatEachSectorRunPutInPlace) {
  const VolumeBuilder first = patternedVolume(1);
  Disk disk = patternedVolume(2).toDisk("TWO");
  disk.tracks.erase(7);
  disk.tracks[9].erase(disk.tracks[9].begin() + 2);
  disk.tracks[12][1].data.resize(500);
  disk.tracks[13][0].sectorCount = 0;
  LoadReport report;
  // The last 1000 bytes of track 79's R5 are cut off.
  loadAll({first.toDisk("ONE"), disk}, &report, 1000);
  const std::string whole = "read 1024, read 1024, read 1024, read 1024, read 1024";
  EXPECT_EQ(runLine(report.directory, 3), "read 1024, read 1024, read 1024");
  EXPECT_EQ(runLine(report.tracks[1], 5), whole);
  EXPECT_EQ(runLine(report.tracks[7], 5), "absent 0, absent 0, absent 0, absent 0, absent 0");
  EXPECT_EQ(runLine(report.tracks[9], 5),
            "read 1024, read 1024, not-found 0, not-asked 0, not-asked 0");
  EXPECT_EQ(runLine(report.tracks[12], 5),
            "read 1024, short 500, not-asked 0, not-asked 0, not-asked 0");
  EXPECT_EQ(runLine(report.tracks[13], 5), "count-0 0, count-0 0, count-0 0, count-0 0, count-0 0");
  EXPECT_EQ(runLine(report.tracks[78], 5), whole);
  EXPECT_EQ(runLine(report.tracks[79], 5),
            "read 1024, read 1024, read 1024, read 1024, cut-off 24");
  for (int s = 0; s < 5; ++s) EXPECT_TRUE(report.tracks[13][s].wholeTrack) << s;
  EXPECT_FALSE(report.tracks[9][2].wholeTrack);
  // The cut sector holds its 24 bytes, then the first disk's.
  const Bytes fresh = patternedVolume(2).cluster(399);
  Bytes want = first.cluster(399);
  std::copy_n(fresh.begin(), 24, want.begin());
  EXPECT_EQ(clusterBytes(399), want);
}

// A load of the system track alone makes the same lookups: the same
// report, directory and FAT, and no other track's bytes.
TEST_F(LoadVolume, SystemTrackAloneReportsAndLinksAlike) {
  Disk disk = patternedVolume(2).toDisk("TWO");
  disk.tracks.erase(7);
  disk.tracks[9].erase(disk.tracks[9].begin() + 2);
  disk.tracks[12][1].data.resize(500);
  disk.tracks[13][0].sectorCount = 0;
  LoadReport full;
  loadAll({disk}, &full, 1000);
  const std::unique_ptr<Volume> fullVolume = std::move(volume_);
  volume_ = std::make_unique<Volume>();
  LoadReport system;
  loadAll({disk}, &system, 1000, LoadedTracks::kSystemOnly);

  const auto sameRun = [](const SectorOutcome* a, const SectorOutcome* b, int count) {
    for (int s = 0; s < count; ++s) {
      if (a[s].fault != b[s].fault || a[s].held != b[s].held || a[s].recordAt != b[s].recordAt ||
          a[s].wholeTrack != b[s].wholeTrack) {
        return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(sameRun(full.directory, system.directory, vol::kDirectorySectors));
  for (int t = 1; t < vol::kTrackCount; ++t) {
    EXPECT_TRUE(sameRun(full.tracks[t], system.tracks[t], vol::kSectorsPerTrack)) << t;
  }
  EXPECT_TRUE(std::equal(volume_->directory, volume_->directory + vol::kDirectoryBytes,
                         fullVolume->directory));
  EXPECT_TRUE(std::equal(volume_->fat, volume_->fat + vol::kFatEntries, fullVolume->fat));
  const Bytes area = dataArea();
  const auto track1 = area.begin() + vol::kTrackBytes;
  EXPECT_TRUE(
      std::equal(track1, track1 + vol::kTrackBytes, fullVolume->dataArea + vol::kTrackBytes));
  EXPECT_TRUE(std::all_of(track1 + vol::kTrackBytes, area.end(), [](unsigned char b) {
    return b == 0;
  })) << "no other track is copied";
}

TEST_F(LoadVolume, FatComesFromTheOldCopyWhenItsSectorIsMissing) {
  VolumeBuilder first = patternedVolume(1);
  VolumeBuilder second;
  second.addFile("OTHER", "TXT", imagebuilder::patternBytes(100, 9));
  second.setLink(300, 1234);
  Disk secondDisk = second.toDisk("TWO");
  secondDisk.tracks[1].erase(secondDisk.tracks[1].begin());  // no R1 on track 1
  loadAll({first.toDisk("ONE"), secondDisk});

  const Bytes secondArea = second.dataArea();
  EXPECT_TRUE(
      std::equal(volume_->directory, volume_->directory + 3072, secondArea.begin() + 6 * 1024))
      << "the directory is read afresh";
  EXPECT_EQ(volume_->fat[9], 10) << "the first disk's links stand";
  EXPECT_EQ(volume_->fat[300], static_cast<int>(first.link(300)));
  const Bytes firstArea = first.dataArea();
  EXPECT_EQ(clusterBytes(6), Bytes(firstArea.begin() + 6 * 1024, firstArea.begin() + 7 * 1024))
      << "the data-area copy of track 1 is the old one";
}

// The places that the FAT, the directory and the tracks' ends put at the
// edges of each rule.
TEST(ClusterPlace, TracksSectorsAndRolesAtTheirEdges) {
  struct Row {
    const char* name;
    int cluster;
    int track;
    int r;
    bool track0;
    bool system;
  };
  const Row rows[] = {
      {"first cluster", 0, 0, 1, true, false},
      {"last of track 0", 4, 0, 5, true, false},
      {"the FAT", 5, 1, 1, false, true},
      {"first directory sector", 6, 1, 2, false, true},
      {"last directory sector", 8, 1, 4, false, true},
      {"first data sector of track 1", 9, 1, 5, false, false},
      {"first of track 2", 10, 2, 1, false, false},
      {"last cluster", 399, 79, 5, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(vol::trackOf(row.cluster), row.track);
    EXPECT_EQ(vol::sectorIdOf(row.cluster), row.r);
    EXPECT_EQ(vol::clusterAt(row.track, row.r), row.cluster);
    EXPECT_EQ(vol::isTrack0Cluster(row.cluster), row.track0);
    EXPECT_EQ(vol::isSystemCluster(row.cluster), row.system);
  }
  EXPECT_FALSE(vol::isTrack0Cluster(-1));
}

TEST(ClusterPlace, EveryClusterIsOneSectorOfTheDataArea) {
  for (int c = 0; c < vol::kClusterCount; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(vol::trackOf(c) * vol::kTrackBytes +
                  (vol::sectorIdOf(c) - vol::kFirstSectorId) * vol::kSectorSize,
              c * vol::kClusterSize);
    EXPECT_LT(vol::trackOf(c), vol::kTrackCount);
    EXPECT_EQ(vol::clusterAt(vol::trackOf(c), vol::sectorIdOf(c)), c);
  }
}

// The IDs the volume asks for on track t, at the edges of each part of the
// rule: the data tracks, C and H, R and N.
TEST(SectorPlace, TheVolumesSectorsOfATrackAtTheirEdges) {
  struct Row {
    const char* name;
    int track;
    int c;
    int h;
    int r;
    int n;
    bool volume;
  };
  const Row rows[] = {
      {"track 1, R1", 1, 0, 1, 1, 3, true},
      {"track 1, R5", 1, 0, 1, 5, 3, true},
      {"track 2: cylinder 1, side 0", 2, 1, 0, 3, 3, true},
      {"track 3: cylinder 1, side 1", 3, 1, 1, 2, 3, true},
      {"track 79, the last", 79, 39, 1, 5, 3, true},
      {"track 0, never read", 0, 0, 0, 1, 3, false},
      {"track 80, past the volume", 80, 40, 0, 1, 3, false},
      {"a negative track", -1, -1, -1, 1, 3, false},
      {"the other side's head", 2, 1, 1, 1, 3, false},
      {"the next cylinder", 2, 2, 0, 1, 3, false},
      {"track 0's place, asked for track 1", 1, 0, 0, 1, 3, false},
      {"R0", 1, 0, 1, 0, 3, false},
      {"R6", 1, 0, 1, 6, 3, false},
      {"N 2, 512-byte sectors", 1, 0, 1, 1, 2, false},
      {"N 4", 1, 0, 1, 1, 4, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(vol::isVolumeSector(row.track, row.c, row.h, row.r, row.n), row.volume);
  }
}

// Every sector the image builder lays out for a data track is that track's,
// and no other track's.
TEST(SectorPlace, EveryBuiltSectorIsItsOwnTracksAlone) {
  const Bytes trackBytes(static_cast<std::size_t>(vol::kTrackBytes), 0);
  for (int t = 1; t < vol::kTrackCount; ++t) {
    SCOPED_TRACE(t);
    const imagebuilder::Track track = imagebuilder::volumeTrack(t, trackBytes);
    ASSERT_EQ(track.size(), static_cast<std::size_t>(vol::kSectorsPerTrack));
    for (const imagebuilder::Sector& s : track) {
      EXPECT_EQ(s.c, vol::cylinderOf(t));
      EXPECT_EQ(s.h, vol::headOf(t));
      for (int other = 0; other <= vol::kTrackCount; ++other) {
        EXPECT_EQ(vol::isVolumeSector(other, s.c, s.h, s.r, s.n), other == t) << "track " << other;
      }
    }
  }
}

TEST(ClusterPlace, LoadReportTellsTheSectorOfACluster) {
  LoadReport load{};
  load.tracks[2][3].held = 17;
  load.tracks[2][3].fault = SectorFault::kShortData;
  EXPECT_EQ(load.ofCluster(13).held, 17);
  EXPECT_EQ(load.ofCluster(13).fault, SectorFault::kShortData);
  EXPECT_EQ(load.ofCluster(12).fault, SectorFault::kNone);
}

}  // namespace
