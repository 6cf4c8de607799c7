// The IMD reader on any input: the input is an IMD image's bytes after its
// header line (one is put in front of an input that has none), read as the
// run, the checker and the mender read it: its findings, every track's
// walk and every record's data, the volume's load.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "image/disk_image.h"
#include "volume/volume.h"

namespace {

std::filesystem::path imagePath;
Volume volume;
constexpr char kHeaderLine[] = "IMD 1.18: 01/01/2000 00:00:00\r\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imagePath = makeSandbox("quillonfile-fuzz-imd") / "in.imd";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes;
  if (size < 4 || std::memcmp(data, "IMD ", 4) != 0) {
    bytes.assign(kHeaderLine, kHeaderLine + sizeof kHeaderLine - 1);
  }
  bytes.insert(bytes.end(), data, data + size);
  if (!writeInput(imagePath, bytes.data(), bytes.size())) return 0;
  DiskImage image;
  FUZZ_CHECK(image.open(imagePath.string().c_str()));
  if (image.container() != Container::kImd) return 0;
  FUZZ_CHECK(image.diskCount() == (image.holdsNothing() ? 0 : 1));
  for (const ContainerFinding& finding : image.containerFindings()) {
    FUZZ_CHECK(finding.at >= 0 && finding.at <= image.imageSize());
  }
  if (image.diskCount() == 0) return 0;
  FUZZ_CHECK(image.selectDisk(0));
  FUZZ_CHECK(image.currentDiskOffset() == 0 && image.diskSizeField() == image.imageSize());
  loadVolume(image, volume);
  TrackRecords walked;
  std::array<unsigned char, 8192> room;
  for (int track = -1; track <= DiskImage::kTrackCount; ++track) {
    image.readTrackRecords(track, walked);
    FUZZ_CHECK(walked.records.size() <= 255);
    for (const TrackRecord& record : walked.records) {
      // Every record the walk gives lies whole in the file, with a true count.
      FUZZ_CHECK(record.position >= 0 && record.end() <= image.imageSize());
      FUZZ_CHECK(record.sectorCount == static_cast<int>(walked.records.size()));
      const int wanted = std::min<int>(record.dataSize, static_cast<int>(room.size()));
      FUZZ_CHECK(image.readRecordData(record, 0, room.data(), wanted) == wanted);
      SectorOutcome outcome;
      (void)image.readSector(track, record.c, record.h, record.r, record.n, room.data(),
                             static_cast<int>(room.size()), &outcome);
      FUZZ_CHECK(outcome.recordAt >= 0 && outcome.recordEnd <= image.imageSize());
    }
  }
  return 0;
}
