// d88gen KIND OUT: writes one of the project's own images.
//   demo        two disks with a handful of files, one with a Shift_JIS name
//   counts-zero the demo image with every record's sector count 0
//   demo-imd    the demo image's first disk as an IMD image; demo-imd-packed
//               the same with its sectors of one repeated byte compressed
//   demo-raw    the demo image's first disk as a raw sector image
//   large-d88, large-imd, large-imd-packed, large-raw
//               one disk of one 391-cluster file, every other sector of it
//               one repeated byte, in each container (the containers'
//               benchmark; IMD compresses those sectors when packed)
//   dumps       OUT is a directory: read1.d88 to read3.d88, three damaged
//               reads of the demo image that hold each sector clean twice
//   bench-dumps the same of the bench-files image (the merge benchmark)
//   bench-weak  OUT is a directory: weak1.d88 to weak3.d88, three reads of
//               the bench-files image that hold every sector of tracks 1
//               to 79 with a data CRC error and a few bits read wrong, each
//               in its own place (the rebuild benchmark)
//   names       one disk whose names hold ~ and \, characters of code page
//               932's row 13 and 85 40, a pair that it leaves undefined
//   broken      one disk with a file whose chain names no cluster: a run
//               writes the file before it, then stops
//   worst-scan  64 disks whose tracks all point at one long run of records
//               that disagree on their counts (about 1 MiB)
//   worst-skip  the same, but each record before the wanted ones carries
//               65,535 bytes of data, so a scan skips far (about 16 MiB)
//   cache-bust  64 disks whose tracks point at 4096 runs of 256 records that
//               lie 16 bytes from the next run's and 65,551 bytes from their
//               own next one, so no two scans share a record (about 16 MiB)
//   shuttle     64 disks that all read one empty volume whose tracks are
//               stored even ones first, so reading them in order jumps back
//               and forth (about 450 KiB)
//   far-runs    64 disks whose tracks point at 80 interleaved runs of 256
//               such records that end in the track's five sectors, placed
//               past the first 300 MiB of a sparse file (about 316 MiB)
//   seeds       OUT is a directory: fuzzing seeds, well-formed and damaged
//   bench-files 64 disks of 192 files of 2 clusters (the file-creation benchmark)
//   bench-large 64 disks of one 391-cluster file (the data benchmark)

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bench_images.h"
#include "container_images.h"
#include "hostile_images.h"
#include "image_builder.h"

namespace {

using imagebuilder::Bytes;
using imagebuilder::patternBytes;

Bytes textBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::vector<imagebuilder::Disk> demoDisks() {
  imagebuilder::VolumeBuilder first;
  first.addFile("README", "TXT",
                textBytes("This is the first disk of the quillonfile demo image.\r\n"
                          "Every file comes out as whole 1024-byte clusters.\r\n"));
  first.addFile("HELLO", "BAS", textBytes("10 PRINT \"HELLO\"\r\n20 GOTO 10\r\n"));
  first.addFile("DATA", "BIN", patternBytes(5000, 1));
  // "ゲーム" in Shift_JIS.
  first.addFile("\x83\x51\x81\x5B\x83\x80", "DAT", patternBytes(2048, 2));

  imagebuilder::VolumeBuilder second;
  second.addFile("NOTES", "TXT", textBytes("Second disk.\r\n"));
  second.addFile("BIG", "", patternBytes(40 * 1024, 3));
  second.addFile("EMPTY", "", Bytes());

  return {first.toDisk("DEMO DISK 1"), second.toDisk("DEMO DISK 2")};
}

Bytes demoImage() {
  return imagebuilder::buildImage(demoDisks());
}

// The demo image as a writer that leaves every sector count at 0 stores it.
Bytes countsZeroImage() {
  std::vector<imagebuilder::Disk> disks = demoDisks();
  for (imagebuilder::Disk& disk : disks) disk = imagebuilder::withEveryCount(disk, 0);
  return imagebuilder::buildImage(disks);
}

// Read `which` (0 to 2) of three reads of `disks`: each sector of tracks 1
// to 79 is lost by one read, either missing or stored as garbage with a
// data CRC error, and is clean in the other two; the second read leaves the
// counts at 0.
Bytes damagedRead(std::vector<imagebuilder::Disk> disks, int which) {
  constexpr std::uint8_t kDataCrc = 0xB0;
  for (imagebuilder::Disk& disk : disks) {
    for (auto& [index, track] : disk.tracks) {
      if (index == 0) continue;
      imagebuilder::Track kept;
      for (imagebuilder::Sector& sector : track) {
        const int position = index * imagebuilder::kSectorsPerTrack + sector.r;
        if (position % 3 != which) {
          kept.push_back(sector);
        } else if (position / 3 % 2 == 1) {
          sector.data = patternBytes(sector.data.size(), static_cast<unsigned>(position));
          sector.status = kDataCrc;
          kept.push_back(sector);
        }
      }
      track = kept;
    }
    if (which == 1) disk = imagebuilder::withEveryCount(disk, 0);
  }
  return imagebuilder::buildImage(disks);
}

// Read `which` (0 to 2) of three weak reads of `disks`: each sector of
// tracks 1 to 79 recorded with a data CRC error, three of its bits read
// wrong, none of them wrong in another read, so that the three rebuild it.
Bytes weakRead(std::vector<imagebuilder::Disk> disks, int which) {
  constexpr std::uint8_t kDataCrc = 0xB0;
  for (imagebuilder::Disk& disk : disks) {
    for (auto& [index, track] : disk.tracks) {
      if (index == 0) continue;
      for (imagebuilder::Sector& sector : track) {
        const auto bits = sector.data.size() * 8;
        const auto at = static_cast<std::size_t>(index * 97 + sector.r * 13 + which * 1000);
        sector.data = imagebuilder::withBitsFlipped(
            sector.data, {at % bits, (at + 3001) % bits, (at + 5) % bits});
        sector.status = kDataCrc;
      }
    }
  }
  return imagebuilder::buildImage(disks);
}

// Names as a UTF-8 conversion meets them: ASCII 0x7E and 0x5C, which plain
// Shift_JIS decoders take for an overline and a yen sign; characters of
// code page 932's row 13 (circled and Roman numerals, units, and two that
// JIS X 0208 also holds, so that both codes decode to one character); and
// 85 40, which decodes to nothing.
Bytes namesImage() {
  imagebuilder::VolumeBuilder volume;
  volume.addFile("A~1\\B", "TXT", textBytes("tilde and backslash\r\n"));
  // "①番"
  volume.addFile("\x87\x40\x94\xD4", "DAT", patternBytes(1500, 4));
  // "Ⅲ㈱№㍻": the last one's second byte is 0x7E.
  volume.addFile("\x87\x56\x87\x8A\x87\x82\x87\x7E", "TXT", patternBytes(100, 5));
  // "≒∵", the row-13 codes of two JIS X 0208 characters.
  volume.addFile("\x87\x90\x87\x9A", "TXT", patternBytes(100, 6));
  volume.addFile("X\x85\x40Y", "DAT", patternBytes(3000, 7));
  return imagebuilder::buildImage({volume.toDisk("NAMES")});
}

Bytes brokenChainImage() {
  imagebuilder::VolumeBuilder volume;
  volume.addFile("BEFORE", "TXT", textBytes("written before the broken chain\r\n"));
  const std::vector<int> chain = volume.addFile("BROKEN", "BIN", patternBytes(3000, 8));
  volume.setLink(chain[1], 0x1234);
  volume.addFile("AFTER", "TXT", textBytes("never reached\r\n"));
  return imagebuilder::buildImage({volume.toDisk("BROKEN")});
}

// A record the loader never asks for. A scan stops after position count - 1,
// so a count of 1 stops it only at position 0: from position 1 on, records
// that say 1 never end it.
imagebuilder::Sector decoyRecord(std::uint16_t count = 1) {
  imagebuilder::Sector decoy;
  decoy.c = 0xAA;
  decoy.sectorCount = count;
  return decoy;
}

// Every disk points tracks 1 to 79 at one run of records whose counts never
// end a scan. Only track 1's five sectors are there, at positions 251 to 255,
// just inside the scan's bound of 256 records, with an empty directory; every
// other lookup scans the full 256. Without the bound each lookup would read on through the whole
// run.
Bytes worstScanImage(bool longData) {
  imagebuilder::Track run(251, decoyRecord());
  run[0] = decoyRecord(300);
  if (longData) {
    for (imagebuilder::Sector& decoy : run) decoy.data.assign(0xFFFF, 0xE5);
  }
  for (int r = 1; r <= 5; ++r) {
    imagebuilder::Sector wanted;
    wanted.c = 0;
    wanted.h = 1;
    wanted.r = static_cast<std::uint8_t>(r);
    // R2 to R4 are the directory: left empty, so every disk is read in full.
    wanted.data = r >= 2 && r <= 4 ? Bytes(1024, 0) : patternBytes(1024, static_cast<unsigned>(r));
    wanted.sectorCount = 1;
    run.push_back(wanted);
  }
  if (!longData) run.insert(run.end(), 64000, decoyRecord());

  imagebuilder::Disk first;
  first.name = "WORST 0";
  first.tracks[1] = run;
  for (int t = 2; t < 80; ++t) first.trackOffsets[t] = imagebuilder::kHeaderSize;
  Bytes image = imagebuilder::buildDisk(first);
  for (int disk = 1; disk < 64; ++disk) {
    imagebuilder::Disk next;
    next.name = "WORST " + std::to_string(disk);
    const auto offset = static_cast<std::int32_t>(image.size());
    for (int t = 1; t < 80; ++t) next.trackOffsets[t] = imagebuilder::kHeaderSize - offset;
    const Bytes bytes = imagebuilder::buildDisk(next);
    image.insert(image.end(), bytes.begin(), bytes.end());
  }
  return image;
}

// Only the tracks that hold the FAT, the directory and the files: small
// inputs fuzz faster.
imagebuilder::Disk sparseDisk(const imagebuilder::VolumeBuilder& volume, const std::string& name,
                              int lastTrack) {
  imagebuilder::Disk disk = volume.toDisk(name);
  for (auto it = disk.tracks.begin(); it != disk.tracks.end();) {
    it = (it->first == 0 || it->first > lastTrack) ? disk.tracks.erase(it) : std::next(it);
  }
  return disk;
}

imagebuilder::VolumeBuilder smallVolume(unsigned seed) {
  imagebuilder::VolumeBuilder volume;
  volume.addFile("FIRST", "TXT", patternBytes(700, seed));
  volume.addFile("SECOND", "BIN", patternBytes(2100, seed + 1));
  volume.addFile("\x83\x5C\x83\x74\x83\x67", "", patternBytes(10, seed + 2));
  return volume;
}

std::vector<std::pair<std::string, Bytes>> seedImages() {
  using imagebuilder::buildImage;
  std::vector<std::pair<std::string, Bytes>> seeds;
  const imagebuilder::VolumeBuilder one = smallVolume(1);
  const imagebuilder::VolumeBuilder two = smallVolume(7);
  seeds.emplace_back("one-disk", buildImage({sparseDisk(one, "ONE", 3)}));
  seeds.emplace_back("two-disks",
                     buildImage({sparseDisk(one, "ONE", 3), sparseDisk(two, "TWO", 3)}));
  seeds.emplace_back("full-disk", buildImage({one.toDisk("FULL")}));

  imagebuilder::VolumeBuilder loop = smallVolume(3);
  loop.setLink(11, 10);
  seeds.emplace_back("chain-loop", buildImage({sparseDisk(loop, "LOOP", 3)}));
  imagebuilder::VolumeBuilder badFirst;
  badFirst.addEntry("NOWHERE", "", 0xFFFF);
  badFirst.addFile("OK", "", patternBytes(10, 4));
  seeds.emplace_back("first-cluster-ffff", buildImage({sparseDisk(badFirst, "BAD", 2)}));
  imagebuilder::VolumeBuilder names;
  for (const char* name : {"A/B", "..", ".", "", "\x01\x7F", "CON", "A:B", "\x83\x5C"}) {
    names.addFile(name, "", patternBytes(10, 5));
  }
  seeds.emplace_back("odd-names", buildImage({sparseDisk(names, "NAMES", 2)}));

  imagebuilder::Disk counts = sparseDisk(one, "COUNTS", 3);
  counts.tracks[1][0].sectorCount = 1;
  counts.tracks[1][2].sectorCount = 0;
  counts.tracks[2][1].sectorCount = 300;
  counts.tracks[2][3].dataSize = 0xFFFF;
  seeds.emplace_back("disagreeing-counts", buildImage({counts}));

  imagebuilder::Disk offsets = sparseDisk(two, "OFFSETS", 3);
  offsets.trackOffsets[4] = -688;
  offsets.trackOffsets[5] = 1;
  offsets.trackOffsets[6] = 0x7FFFFFFF;
  offsets.size = 0x7FFFFFFF;
  seeds.emplace_back("odd-offsets", buildImage({sparseDisk(one, "ONE", 3), offsets}));

  Bytes truncated = buildImage({sparseDisk(one, "ONE", 3), sparseDisk(two, "TWO", 3)});
  truncated.resize(truncated.size() - 3000);
  seeds.emplace_back("truncated", truncated);
  imagebuilder::Disk zero = sparseDisk(one, "ZERO", 2);
  zero.size = 0;
  seeds.emplace_back("size-zero", buildImage({zero}));

  // Three dumps of one disk for the mender's target, which splits its input
  // at "=DUMP=": one with a sector missing, one with a data CRC error and
  // every count 0, one cut short.
  {
    const std::string marker = "=DUMP=";
    imagebuilder::Disk lost = sparseDisk(one, "DUMPS", 3);
    lost.tracks[1].erase(lost.tracks[1].begin() + 1);
    imagebuilder::Disk crc = sparseDisk(one, "DUMPS", 3);
    crc.tracks[2][0].status = 0xB0;
    crc.tracks[2][0].data = patternBytes(crc.tracks[2][0].data.size(), 9);
    crc = imagebuilder::withEveryCount(crc, 0);
    Bytes cut = buildImage({sparseDisk(one, "DUMPS", 3)});
    cut.resize(cut.size() - 700);
    Bytes dumps = buildImage({lost});
    for (const Bytes& next : {buildImage({crc}), cut}) {
      dumps.insert(dumps.end(), marker.begin(), marker.end());
      dumps.insert(dumps.end(), next.begin(), next.end());
    }
    seeds.emplace_back("three-dumps", dumps);

    // Three weak reads: track 2's R1 with a data CRC error in each, a few
    // bits read wrong, which the mender rebuilds; R2 with one in two of
    // them and a missing mark in the third, which it does not.
    Bytes weak;
    for (std::size_t k = 0; k < 3; ++k) {
      imagebuilder::Disk read = sparseDisk(one, "WEAK", 3);
      imagebuilder::Sector& voted = read.tracks[2][0];
      voted.status = 0xB0;
      voted.data = imagebuilder::withBitsFlipped(voted.data, {k, 8 * k + 100, 4000 + k});
      read.tracks[2][1].status = k < 2 ? 0xB0 : 0xE0;
      if (k > 0) weak.insert(weak.end(), marker.begin(), marker.end());
      const Bytes bytes = buildImage({read});
      weak.insert(weak.end(), bytes.begin(), bytes.end());
    }
    seeds.emplace_back("weak-reads", weak);
  }

  // The second disk's size and track entry each overflow a 32-bit sum.
  imagebuilder::Disk plain;
  plain.name = "PLAIN";
  imagebuilder::Disk huge;
  huge.name = "HUGE";
  huge.size = 0x7FFFFFFF;
  huge.trackOffsets[1] = 0x7FFFFF00;
  seeds.emplace_back("offset-overflow", buildImage({plain, huge, plain}));

  // The first disk of the worst-case scan image, cut to 64 KiB.
  Bytes scan = worstScanImage(false);
  scan.resize(64 * 1024);
  seeds.emplace_back("scan-runs-on", scan);

  // The cache-busting shape, small enough to fuzz.
  hostileimages::CacheBusting busting;
  busting.runs = 96;
  busting.recordsPerRun = 12;
  busting.dataSize = 3000;
  busting.disks = 8;
  seeds.emplace_back("cache-busting", hostileimages::cacheBustingImage(busting));
  return seeds;
}

// Runs far into the file, beyond where a reader could keep a copy of every
// block below them, each scan reading 256 records to find its sector.
hostileimages::CacheBusting farRuns() {
  hostileimages::CacheBusting shape;
  shape.runs = 80;
  shape.runsOffset = std::int64_t{300} << 20;
  shape.sectorsAtRunEnds = true;
  return shape;
}

// Seeds in the other containers: IMD images of a small volume, plain,
// compressed, with every record type, with maps and a size table, cut in
// a track; a raw image of it.
std::vector<std::pair<std::string, Bytes>> containerSeedImages() {
  using imagebuilder::ImdImage;
  const imagebuilder::Disk disk = sparseDisk(smallVolume(11), "IMD SEED", 3);
  std::vector<std::pair<std::string, Bytes>> seeds;
  seeds.emplace_back("imd-plain.imd", imagebuilder::buildImd(imagebuilder::imdOf(disk, false)));
  ImdImage packed = imagebuilder::imdOf(disk, true);
  seeds.emplace_back("imd-packed.imd", imagebuilder::buildImd(packed));
  ImdImage typed = packed;
  int type = 0;
  for (imagebuilder::ImdTrack& track : typed.tracks) {
    for (imagebuilder::ImdSector& sector : track.sectors) {
      sector.type = static_cast<std::uint8_t>(type++ % 9);
      if (sector.type == 0) sector.unavailable = true;
      sector.compressed = *sector.type % 2 == 0;
    }
  }
  seeds.emplace_back("imd-every-type.imd", imagebuilder::buildImd(typed));
  ImdImage mapped = packed;
  for (imagebuilder::ImdTrack& track : mapped.tracks) {
    track.cylinderMap = true;
    track.headMap = true;
  }
  mapped.tracks.front().sizeCode = imagebuilder::imdformat::kSizeTableCode;
  mapped.tracks.front().sizes.assign(mapped.tracks.front().sectors.size(), 1024);
  seeds.emplace_back("imd-maps.imd", imagebuilder::buildImd(mapped));
  const Bytes whole = imagebuilder::buildImd(packed);
  seeds.emplace_back("imd-cut.imd", Bytes(whole.begin(), whole.begin() + whole.size() / 2));
  seeds.emplace_back("raw.img", imagebuilder::buildRaw(disk));
  return seeds;
}

// The first disk of bench-large with every other sector of its file one
// repeated byte.
imagebuilder::Disk halfRepeatedDisk() {
  imagebuilder::Disk disk = benchimages::benchVolumes(benchimages::benchDisks("large")).front();
  for (auto& [t, track] : disk.tracks) {
    for (imagebuilder::Sector& sector : track) {
      if (t >= 2 && sector.r % 2 == 1) std::fill(sector.data.begin(), sector.data.end(), sector.r);
    }
  }
  return disk;
}

int usage() {
  std::fputs(
      "usage: d88gen demo|names|broken|worst-scan|worst-skip|cache-bust|shuttle|far-runs OUT\n"
      "       d88gen bench-files|bench-large|counts-zero|demo-imd|demo-imd-packed|demo-raw OUT\n"
      "       d88gen large-d88|large-imd|large-imd-packed|large-raw OUT\n"
      "       d88gen seeds|dumps|bench-dumps|bench-weak DIR\n",
      stderr);
  return 2;
}

bool write(const std::string& path, const Bytes& bytes) {
  if (imagebuilder::writeFile(path, bytes)) return true;
  std::fprintf(stderr, "d88gen: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) return usage();
  const std::string kind = argv[1];
  const std::string out = argv[2];
  if (kind == "demo") return write(out, demoImage()) ? 0 : 1;
  if (kind == "counts-zero") return write(out, countsZeroImage()) ? 0 : 1;
  if (kind == "demo-imd" || kind == "demo-imd-packed") {
    const bool packed = kind == "demo-imd-packed";
    return write(out, imagebuilder::buildImd(imagebuilder::imdOf(demoDisks().front(), packed))) ? 0
                                                                                                : 1;
  }
  if (kind == "demo-raw") return write(out, imagebuilder::buildRaw(demoDisks().front())) ? 0 : 1;
  if (kind.rfind("large-", 0) == 0) {
    const imagebuilder::Disk disk = halfRepeatedDisk();
    const std::string container = kind.substr(6);
    if (container == "d88") return write(out, imagebuilder::buildImage({disk})) ? 0 : 1;
    if (container == "raw") return write(out, imagebuilder::buildRaw(disk)) ? 0 : 1;
    if (container == "imd" || container == "imd-packed") {
      const bool packed = container == "imd-packed";
      return write(out, imagebuilder::buildImd(imagebuilder::imdOf(disk, packed))) ? 0 : 1;
    }
  }
  if (kind == "dumps" || kind == "bench-dumps") {
    const std::vector<imagebuilder::Disk> disks =
        kind == "dumps" ? demoDisks() : benchimages::benchVolumes(benchimages::benchDisks("files"));
    for (int which = 0; which < 3; ++which) {
      const std::string path = out + "/read" + std::to_string(which + 1) + ".d88";
      if (!write(path, damagedRead(disks, which))) return 1;
    }
    return 0;
  }
  if (kind == "bench-weak") {
    const std::vector<imagebuilder::Disk> disks =
        benchimages::benchVolumes(benchimages::benchDisks("files"));
    for (int which = 0; which < 3; ++which) {
      const std::string path = out + "/weak" + std::to_string(which + 1) + ".d88";
      if (!write(path, weakRead(disks, which))) return 1;
    }
    return 0;
  }
  if (kind == "names") return write(out, namesImage()) ? 0 : 1;
  if (kind == "broken") return write(out, brokenChainImage()) ? 0 : 1;
  if (kind == "worst-scan") return write(out, worstScanImage(false)) ? 0 : 1;
  if (kind == "worst-skip") return write(out, worstScanImage(true)) ? 0 : 1;
  if (kind == "shuttle") {
    // No files, so that the run is all reading.
    return write(out, hostileimages::shuttleImage(imagebuilder::VolumeBuilder(), 64)) ? 0 : 1;
  }
  if (kind == "cache-bust") {
    return write(out, hostileimages::cacheBustingImage(hostileimages::CacheBusting{})) ? 0 : 1;
  }
  if (kind == "far-runs") {
    if (hostileimages::writeSparseImage(out, hostileimages::cacheBustingPieces(farRuns()))) {
      return 0;
    }
    std::fprintf(stderr, "d88gen: cannot write %s\n", out.c_str());
    return 1;
  }
  if (kind == "bench-files" || kind == "bench-large") {
    return write(out, benchimages::benchImage(benchimages::benchDisks(kind.substr(6)))) ? 0 : 1;
  }
  if (kind == "seeds") {
    for (const auto& [name, bytes] : seedImages()) {
      if (!write(out + "/" + name + ".d88", bytes)) return 1;
    }
    for (const auto& [name, bytes] : containerSeedImages()) {
      if (!write(out + "/" + name, bytes)) return 1;
    }
    return 0;
  }
  return usage();
}
