#include "volume/volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "common/little_endian.h"
#include "d88/d88_image.h"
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
  void loadAll(const std::vector<Disk>& disks) {
    const std::string path =
        testsupport::writeImage(dir_.path(), "image.d88", imagebuilder::buildImage(disks));
    ASSERT_TRUE(image_.open(path.c_str()));
    ASSERT_EQ(image_.diskCount(), static_cast<int>(disks.size()));
    for (int i = 0; i < image_.diskCount(); ++i) {
      ASSERT_TRUE(image_.selectDisk(i));
      loadVolume(image_, *volume_);
    }
  }
  Bytes dataArea() const {
    return Bytes(volume_->dataArea, volume_->dataArea + vol::kDataAreaBytes);
  }
  Bytes clusterBytes(int c) const {
    return Bytes(volume_->dataArea + c * 1024, volume_->dataArea + (c + 1) * 1024);
  }

  testsupport::TempDir dir_;
  D88Image image_;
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

}  // namespace
