// web_images DIR: writes the images the browser tests open, each made by
// the image builder, and beside some of them an image to compare with:
//   missing-tracks.d88         disk 0 lacks tracks 3, 6 and 7 (zeros written),
//                              disk 1 tracks 4 and 5 and track 2's R4 (an
//                              earlier disk's bytes written)
//   broken-chain.d88           disk 0 has two cross-linked chains, disk 1 a
//                              chain that breaks, then entries the run stops
//                              before, and disk 2 more of them
//   broken-chain-mended.d88    the same with the break mended: what the run
//                              writes there is what the broken one's chains
//                              hold
//   names.d88                  the same names on two disks, names that do
//                              not decode, a '%', kana, a control byte,
//                              names the run passes over, '\\' and ':', a
//                              Shift_JIS text
//   directory-from-earlier.d88 disk 1 lacks track 1: its directory and FAT
//                              are disk 0's
//   cut-inside-sector.d88      the image ends 84 bytes into track 60 R1,
//                              inside a file's chain; tracks 61 to 79 are
//                              not in it
//   trailing-bytes.d88         one whole disk, then 24 bytes the run ignores
//   recorded-trouble.d88       files whose sectors the dump recorded with a
//                              deleted mark or each kind of error, and a
//                              recorded sector no file uses
//   system-marks.d88           disk 0's directory sector R2 and disk 1's FAT
//                              sector recorded with a deleted mark
//   size-field-short.d88       the disk's size field 100 bytes short of its
//                              last sector, a file's
//   scan-into-next-disk.d88    disk 0's track 2 starts at disk 1's header:
//                              its file is read from disk 1's bytes
//   empty.d88                  no bytes at all: no disk
//   why-words.d88              a sector count that ends the scan of track
//                              20, and 256 records before track 30's sectors
//   zip-over-limit.d88         64 disks whose 192 entries all share one
//                              chain of 88 clusters: the run writes 1.03 GiB
//   zip-over-limit-one-disk.d88  one such disk
//   browser-names.d88          names a browser would change when saving a
//                              file (? < > " | * and DEL anywhere; dots,
//                              '~' and the ideographic space at either
//                              end), and names the run passes over
//                              (empty, '.', '..', holding '/')
//   browser-names-renamed.d88  the same with those the run passes over
//                              renamed: what the run writes there is what
//                              the first one's chains hold
//   other-format.d88           a disk of the volume format, then one of
//                              sixteen 256-byte sectors a track
//   counts-zero.d88            a disk whose every sector record gives a
//                              sector count of 0
//   picture.png                a small PNG, no disk image at all
//   picture-large.png          a PNG large enough to hold a disk header,
//                              whose size field leaves no room for a track
//   notes.txt                  a text file that holds a disk header's bytes
//                              and no sector record
//   size-zero.d88              a disk header whose size field is 0, which
//                              lists the same disk 64 times
//   zip-names.d88              disk 0: a name of each byte 0x01 to 0x7F;
//                              disk 1: each after an A; disk 2: names
//                              with a ';' that unzip could take for the
//                              start of a version number, and DEL, beside
//                              the A they could become
//   windows-names.d88          names Windows passes over (CON, AUX.TXT, A?B,
//                              A<B>, ABC.) and names equal but for case, in
//                              one disk and across two
//   windows-broken.d88         A?B with a broken chain, then C.TXT: only
//                              the Windows build's run goes on to C.TXT
//   windows-broken-renamed.d88 A/B in its place: what the run here writes
//                              is what the Windows build writes of the first
//   read-1.d88 to read-3.d88   three dumps of one disk, to mend together:
//                              read-1 lacks track 3, lacks track 20's R1
//                              and holds garbage with a data error in track
//                              10's R2; read-2 gives every record a count
//                              of 0 and holds other bytes, without an
//                              error, in track 20's R1 (a conflict, which
//                              the first of read-2 and read-3 in the order
//                              of the inputs wins); read-3 lacks track 5's
//                              R3; none holds track 25's R5
//   map-1.d88 to map-3.d88     three dumps of one disk whose merge takes
//                              sectors from each, and holds one of each
//                              state the mend's map tells (clean, in
//                              conflict, from errors, short, missing,
//                              rebuilt), track 0 from several of them
//                              (testsupport::mapDumps)
// and words.json: what the run's exit statuses and messages mean, the
// notes the page tells of a disk where the checker's table tells nothing,
// and what the mend's exit statuses mean, from their own tables, for the
// tests to compare the page's words with.

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "damaged_images.h"
#include "hostile_images.h"
#include "image_builder.h"
#include "mend/exit_statuses.h"
#include "name_images.h"
#include "volume/run_messages.h"
#include "web/disk_notes.h"

namespace {

using imagebuilder::Bytes;
using imagebuilder::Disk;
using imagebuilder::dropSector;
using imagebuilder::patternBytes;
using imagebuilder::Sector;
using imagebuilder::Track;
using imagebuilder::VolumeBuilder;

Bytes textBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

void dropTracks(Disk& disk, std::initializer_list<int> tracks) {
  for (int t : tracks) disk.tracks.erase(t);
}

Bytes missingTracks() {
  VolumeBuilder first;
  first.addFile("A", "TXT", textBytes(std::string(3000, 'a')));
  first.addFile("B", "BIN", patternBytes(8 * 1024, 1));
  first.addFile("C", "DAT", patternBytes(20 * 1024, 2));
  Disk zero = first.toDisk("MISSING 0");
  dropTracks(zero, {3, 6, 7});

  VolumeBuilder second;
  second.addFile("D", "TXT", textBytes("the second disk\r\n"));
  second.addFile("E", "BIN", patternBytes(24 * 1024, 3));
  Disk one = second.toDisk("MISSING 1");
  dropTracks(one, {4, 5});
  one.tracks[2].erase(one.tracks[2].begin() + 3);  // R4
  return imagebuilder::buildImage({zero, one});
}

Bytes brokenChain(bool mended) {
  VolumeBuilder zero;
  zero.addFile("X", "TXT", textBytes("fine\r\n"));
  const std::vector<int> y = zero.addFile("Y", "BIN", patternBytes(4 * 1024, 4));
  const std::vector<int> z = zero.addFile("Z", "BIN", patternBytes(3 * 1024, 5));
  zero.setLink(z.back(), static_cast<std::uint16_t>(y[2]));  // Z runs on into Y's tail

  VolumeBuilder one;
  one.addFile("P", "TXT", textBytes("before the break\r\n"));
  const std::vector<int> q = one.addFile("Q", "BIN", patternBytes(5 * 1024, 6));
  one.setLink(q[2], mended ? imagebuilder::kEndOfChain : 450);
  one.addFile("R", "DAT", patternBytes(3 * 1024, 7));

  VolumeBuilder two;
  two.addFile("S", "TXT", textBytes("never reached\r\n"));
  two.addFile("T", "BIN", patternBytes(2 * 1024, 8));
  return imagebuilder::buildImage(
      {zero.toDisk("BROKEN 0"), one.toDisk("BROKEN 1"), two.toDisk("BROKEN 2")});
}

Bytes names() {
  VolumeBuilder zero;
  zero.addFile("README", "TXT", textBytes("disk 0's readme\r\n"));
  zero.addFile("\x83\x51\x81\x5B\x83\x80", "DAT", patternBytes(1500, 9));  // ゲーム
  zero.addFile("AB\x85\x40", "TXT", patternBytes(100, 10));                // an empty pair
  zero.addFile("100%", "", patternBytes(100, 11));
  zero.addFile("\x80X", "", patternBytes(100, 12));
  zero.addFile("\xB1\xB2", "", patternBytes(100, 13));  // half-width ｱｲ
  zero.addFile(
      "\x01"
      "CTL",
      "", patternBytes(100, 14));
  zero.addFile("A/B", "", patternBytes(100, 15));
  zero.addFile("..\\UP", "", patternBytes(100, 23));  // a file of its own here
  zero.addFile("C:X", "", patternBytes(100, 24));
  zero.addFile("..", "", patternBytes(100, 16));
  zero.addFile("DUP", "", patternBytes(100, 17));
  zero.addFile("DUP", "", patternBytes(2000, 18));

  VolumeBuilder one;
  one.addFile("README", "TXT", textBytes("disk 1's readme, which -d keeps\r\n"));
  one.addFile("\x83\x51\x81\x5B\x83\x80", "DAT", patternBytes(700, 19));
  one.addFile("readme", "txt", textBytes("lower case\r\n"));
  one.addFile("TEXT", "SJS", textBytes("\x83\x51\x81\x5B\x83\x80\r\n"));  // ゲーム
  return imagebuilder::buildImage({zero.toDisk("NAMES 0"), one.toDisk("NAMES 1")});
}

Bytes directoryFromEarlier() {
  VolumeBuilder zero;
  zero.addFile("FIRST", "TXT", textBytes("disk 0's first file\r\n"));
  zero.addFile("SECOND", "BIN", patternBytes(3 * 1024, 20));
  VolumeBuilder one;
  one.addFile("OTHER", "BIN", patternBytes(6 * 1024, 21));
  Disk lost = one.toDisk("NO TRACK 1");
  dropTracks(lost, {1});
  return imagebuilder::buildImage({zero.toDisk("WHOLE"), lost});
}

Bytes cutInsideSector() {
  constexpr int kLastTrack = 60;
  constexpr std::size_t kBytesOfTheSector = 84;
  constexpr std::size_t kSectorBytes = imagebuilder::kRecordSize + imagebuilder::kClusterSize;
  VolumeBuilder volume;
  volume.addFile("SHORT", "TXT", textBytes("whole\r\n"));
  volume.addFile("LONG", "BIN", patternBytes(294 * 1024, 25));  // clusters 10 to 303
  Disk disk = volume.toDisk("CUT INSIDE");
  for (int t = kLastTrack + 1; t < imagebuilder::kVolumeTracks; ++t) disk.tracks.erase(t);
  Bytes image = imagebuilder::buildImage({disk});
  // Track 60 comes last: the image keeps R1's record and its first bytes.
  image.resize(image.size() - imagebuilder::kSectorsPerTrack * kSectorBytes +
               imagebuilder::kRecordSize + kBytesOfTheSector);
  return image;
}

Bytes browserNames(bool renamed) {
  VolumeBuilder volume;
  volume.addFile("A?B", "", patternBytes(100, 30));
  volume.addFile("A<B>", "TXT", patternBytes(100, 31));
  volume.addFile("X*Y|Z\"", "", patternBytes(100, 32));
  volume.addFile(".HIDDEN", "", patternBytes(100, 33));
  volume.addFile("ABC.", "", patternBytes(100, 34));
  volume.addFile(renamed ? "EMPTY" : "", "", patternBytes(1500, 35));
  volume.addFile(renamed ? "DOT" : ".", "", patternBytes(100, 36));
  volume.addFile(renamed ? "DOTDOT" : "..", "", patternBytes(100, 37));
  volume.addFile(renamed ? "A_B" : "A/B", "", patternBytes(2500, 38));
  volume.addFile("~1", "", patternBytes(100, 39));
  volume.addFile("FOO~", "", patternBytes(100, 40));
  volume.addFile("A", "~", patternBytes(100, 41));
  volume.addFile("AB\x81\x40", "", patternBytes(100, 42));  // the ideographic space last
  volume.addFile(
      "\x81\x40"
      "AB",
      "", patternBytes(100, 43));
  volume.addFile("A\x7F", "", patternBytes(100, 44));
  volume.addFile(
      "A\x7F"
      "B",
      "", patternBytes(100, 45));
  return imagebuilder::buildImage({volume.toDisk("BROWSER NAMES")});
}

// Every byte but 0 as a name of its own and at the end of a name; then names
// unzip could shorten to "A" beside the A itself.
Bytes zipNames() {
  constexpr int kLastByte = 0x7F;
  VolumeBuilder alone;
  VolumeBuilder last;
  for (int byte = 1; byte <= kLastByte; ++byte) {
    const std::string name(1, static_cast<char>(byte));
    alone.addFile(name, "", patternBytes(64, static_cast<unsigned>(byte)));
    last.addFile("A" + name, "", patternBytes(64, static_cast<unsigned>(byte + 1)));
  }
  VolumeBuilder versions;
  const char* const kNames[][2] = {
      {"A", ""},     {"A;", ""},      {"A;1", ""},     {"A;12", ""},
      {";", ""},     {";1", ""},      {"A;B", ""},     {"A;1B", ""},
      {"A;B;1", ""}, {"A;;", ""},     {"1;2", ""},     {"A", "B;1"},
      {"A\x7F", ""}, {"\x7F", "DEL"}, {"A;1\x7F", ""}, {"A;\x81\x40", ""},
  };
  unsigned seed = 200;
  for (const auto& [name, extension] : kNames) {
    versions.addFile(name, extension, patternBytes(64, seed++));
  }
  return imagebuilder::buildImage(
      {alone.toDisk("ALONE"), last.toDisk("LAST"), versions.toDisk("VERSIONS")});
}

Bytes otherFormat() {
  constexpr int kSectors = 16;
  constexpr std::uint8_t kSizeCode256 = 1;
  constexpr std::size_t kSectorBytes = 256;
  VolumeBuilder volume;
  volume.addFile("FIRST", "TXT", textBytes("a disk of the volume format\r\n"));
  Disk other;
  other.name = "256 BYTES";
  for (int t = 0; t < imagebuilder::kVolumeTracks; ++t) {
    Track track;
    for (int r = 1; r <= kSectors; ++r) {
      Sector sector;
      sector.c = static_cast<std::uint8_t>(t / 2);
      sector.h = static_cast<std::uint8_t>(t % 2);
      sector.r = static_cast<std::uint8_t>(r);
      sector.n = kSizeCode256;
      sector.data = patternBytes(kSectorBytes, static_cast<unsigned>(40 + t));
      track.push_back(sector);
    }
    other.tracks[t] = track;
  }
  return imagebuilder::buildImage({volume.toDisk("VOLUME"), other});
}

Bytes countsZero() {
  VolumeBuilder volume;
  volume.addFile("LOST", "TXT", textBytes("never read: the counts end every track\r\n"));
  const Disk disk = imagebuilder::withEveryCount(volume.toDisk("COUNTS 0"), 0);
  return imagebuilder::buildImage({disk});
}

Disk dumpsDisk() {
  VolumeBuilder volume;
  // Clusters 9 to 128: tracks 1 to 25 up to R4; then 129 to 133.
  volume.addFile("LARGE", "BIN", patternBytes(120 * 1024, 60));
  volume.addFile("TAIL", "TXT", patternBytes(5 * 1024, 61));
  return volume.toDisk("DUMPS");
}

Sector& sectorOf(Disk& disk, int track, int r) {
  for (Sector& sector : disk.tracks[track]) {
    if (sector.r == r) return sector;
  }
  return disk.tracks[track].front();
}

Bytes dump(int which) {
  constexpr std::uint8_t kDataCrcError = 0xB0;
  Disk disk = dumpsDisk();
  dropSector(disk, 25, 5);
  if (which == 1) {
    disk.tracks.erase(3);
    dropSector(disk, 20, 1);
    Sector& garbled = sectorOf(disk, 10, 2);
    garbled.data = patternBytes(garbled.data.size(), 62);
    garbled.status = kDataCrcError;
  } else if (which == 2) {
    Sector& other = sectorOf(disk, 20, 1);
    other.data = patternBytes(other.data.size(), 63);
    disk = imagebuilder::withEveryCount(disk, 0);
  } else {
    dropSector(disk, 5, 3);
  }
  return imagebuilder::buildImage({disk});
}

Bytes trailingBytes() {
  VolumeBuilder volume;
  volume.addFile("ONLY", "TXT", textBytes("the one file\r\n"));
  Bytes image = imagebuilder::buildImage({volume.toDisk("TRAILING")});
  const Bytes tail = patternBytes(24, 26);
  image.insert(image.end(), tail.begin(), tail.end());
  return image;
}

// The directory's second sector on disk 0, the FAT's on disk 1, each
// recorded with a deleted mark (byte 7, and status 0x10 as dumpers write).
Bytes systemMarks() {
  constexpr std::uint8_t kDeleted = 0x10;
  VolumeBuilder zero;
  zero.addFile("LISTED", "TXT", textBytes("an entry of a marked sector\r\n"));
  zero.addFile("TOO", "BIN", patternBytes(2048, 27));
  Disk directory = zero.toDisk("MARKED DIR");
  testsupport::recordSector(directory, 1, 2, kDeleted, kDeleted);
  VolumeBuilder one;
  one.addFile("CHAINED", "BIN", patternBytes(3 * 1024, 28));
  Disk fat = one.toDisk("MARKED FAT");
  testsupport::recordSector(fat, 1, 1, kDeleted, kDeleted);
  return imagebuilder::buildImage({directory, fat});
}

// Track 20's R1 gives a sector count of 1, which ends every scan after it;
// track 30 starts with 256 records of no sector of the disk, the most a
// scan reads, before its own five. LONG's chain runs through both.
Bytes whyWords() {
  constexpr int kCountTrack = 20;
  constexpr int kLimitTrack = 30;
  constexpr int kRecordsPerScan = 256;
  VolumeBuilder volume;
  volume.addFile("FIRST", "TXT", textBytes("before the scans end\r\n"));
  volume.addFile("LONG", "BIN", patternBytes(160 * 1024, 29));  // clusters 10 to 169
  Disk disk = volume.toDisk("WHY WORDS");
  disk.tracks.at(kCountTrack).front().sectorCount = 1;
  imagebuilder::Track& crowded = disk.tracks.at(kLimitTrack);
  imagebuilder::Sector stranger;
  stranger.c = 0xFF;
  stranger.r = 0xFF;
  crowded.insert(crowded.begin(), kRecordsPerScan, stranger);
  return imagebuilder::buildImage({disk});
}

VolumeBuilder sharedChainVolume() {
  constexpr int kChainClusters = 88;
  VolumeBuilder volume;
  const std::vector<int> chain =
      volume.addFile("F000", "", patternBytes(kChainClusters * 1024, 22));
  for (int e = 1; e < imagebuilder::kDirEntries; ++e) {
    char name[8];
    std::snprintf(name, sizeof name, "F%03d", e);
    volume.addEntry(name, "", chain.front());
  }
  return volume;
}

// A PNG's signature and its three smallest chunks: one black pixel.
Bytes picture() {
  return Bytes{0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 'I',  'H',
               'D',  'R',  0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00,
               0x00, 0x3A, 0x7E, 0x9B, 0x55, 0x00, 0x00, 0x00, 0x0A, 'I',  'D',  'A',  'T',  0x78,
               0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x73, 0x75, 0x01, 0x18, 0x00,
               0x00, 0x00, 0x00, 'I',  'E',  'N',  'D',  0xAE, 0x42, 0x60, 0x82};
}

std::uint32_t crc32(const Bytes& bytes, std::size_t from, std::size_t to) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < to; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The small PNG with a text chunk of a kilobyte before its image data:
// large enough for a disk header, whose size field (the PNG's interlace
// byte and three bytes of its header's CRC) is past 2^31.
Bytes largePicture() {
  constexpr std::size_t kSignatureAndHeader = 33;
  constexpr std::size_t kCommentBytes = 1024;
  const Bytes small = picture();
  Bytes out(small.begin(), small.begin() + kSignatureAndHeader);
  const std::size_t start = out.size();
  const std::string keyword = "Comment";
  const std::size_t length = keyword.size() + 1 + kCommentBytes;
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(length >> shift));
  for (char c : std::string("tEXt") + keyword) out.push_back(static_cast<std::uint8_t>(c));
  out.push_back(0);
  for (std::size_t i = 0; i < kCommentBytes; ++i)
    out.push_back(static_cast<std::uint8_t>('a' + i % 26));
  const std::uint32_t crc = crc32(out, start + 4, out.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(crc >> shift));
  out.insert(out.end(), small.begin() + kSignatureAndHeader, small.end());
  return out;
}

Bytes notes() {
  std::string text;
  for (int line = 1; line <= 20; ++line) {
    text += "Line " + std::to_string(line) + " of some notes, which are no disk image at all.\n";
  }
  return textBytes(text);
}

// The tables' sentences and words are plain ASCII with no quote or
// backslash; their bytes are written as hex.
std::string wordsJson() {
  std::string out = "{\"statuses\":{";
  for (std::size_t i = 0; i < kRunStatuses.size(); ++i) {
    out += (i > 0 ? ",\"" : "\"") + std::to_string(kRunStatuses[i].status) + "\":\"" +
           kRunStatuses[i].sentence + '"';
  }
  out += "},\"messages\":[";
  for (std::size_t i = 0; i < kRunMessages.size(); ++i) {
    std::string hex;
    for (const char* at = kRunMessages[i].bytes; *at != '\0'; ++at) {
      static const char kDigits[] = "0123456789abcdef";
      const auto byte = static_cast<unsigned char>(*at);
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 0x0F];
    }
    out += std::string(i > 0 ? "," : "") + "{\"word\":\"" + kRunMessages[i].word +
           "\",\"bytes_hex\":\"" + hex + "\",\"sentence\":\"" + kRunMessages[i].sentence + "\"}";
  }
  out += "],\"disk_notes\":{";
  for (std::size_t i = 0; i < web::kDiskNoteWords.size(); ++i) {
    out += std::string(i > 0 ? "," : "") + '"' + web::kDiskNoteWords[i].json + "\":\"" +
           web::kDiskNoteWords[i].sentence + '"';
  }
  out += "},\"mend_statuses\":{";
  for (std::size_t i = 0; i < mend::kExitStatuses.size(); ++i) {
    out += std::string(i > 0 ? "," : "") + '"' + std::to_string(mend::kExitStatuses[i].status) +
           "\":\"" + mend::kExitStatuses[i].sentence + '"';
  }
  out += "}}\n";
  return out;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: web_images DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const std::vector<Bytes> maps = testsupport::mapDumps();
  const std::vector<std::pair<std::string, Bytes>> images = {
      {"missing-tracks.d88", missingTracks()},
      {"broken-chain.d88", brokenChain(false)},
      {"broken-chain-mended.d88", brokenChain(true)},
      {"names.d88", names()},
      {"browser-names.d88", browserNames(false)},
      {"browser-names-renamed.d88", browserNames(true)},
      {"directory-from-earlier.d88", directoryFromEarlier()},
      {"cut-inside-sector.d88", cutInsideSector()},
      {"trailing-bytes.d88", trailingBytes()},
      {"recorded-trouble.d88", testsupport::recordedTroubleImage()},
      {"system-marks.d88", systemMarks()},
      {"size-field-short.d88", testsupport::sizeFieldShort()},
      {"scan-into-next-disk.d88", testsupport::scanIntoNextDisk(2)},
      {"empty.d88", Bytes()},
      {"why-words.d88", whyWords()},
      {"zip-over-limit.d88", hostileimages::shuttleImage(sharedChainVolume(), 64)},
      {"zip-over-limit-one-disk.d88", hostileimages::shuttleImage(sharedChainVolume(), 1)},
      {"other-format.d88", otherFormat()},
      {"counts-zero.d88", countsZero()},
      {"picture.png", picture()},
      {"picture-large.png", largePicture()},
      {"notes.txt", notes()},
      {"size-zero.d88", Bytes(imagebuilder::kHeaderSize, 0)},
      {"zip-names.d88", zipNames()},
      {"windows-names.d88", nameimages::windowsNames()},
      {"windows-broken.d88", nameimages::windowsBrokenChain(false)},
      {"windows-broken-renamed.d88", nameimages::windowsBrokenChain(true)},
      {"read-1.d88", dump(1)},
      {"read-2.d88", dump(2)},
      {"read-3.d88", dump(3)},
      {"map-1.d88", maps[0]},
      {"map-2.d88", maps[1]},
      {"map-3.d88", maps[2]},
      {"words.json", textBytes(wordsJson())},
  };
  for (const auto& [name, bytes] : images) {
    if (!imagebuilder::writeFile(dir + "/" + name, bytes)) {
      std::fprintf(stderr, "web_images: cannot write %s/%s\n", dir.c_str(), name.c_str());
      return 1;
    }
  }
  return 0;
}
