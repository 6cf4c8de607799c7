#include "container_images.h"

#include <algorithm>
#include <stdexcept>

namespace imagebuilder {

namespace imdformat {

std::uint8_t recordCode(bool compressed, bool deleted, bool error) {
  for (const RecordType& type : kRecordTypes) {
    if (type.compressed == compressed && type.deleted == deleted && type.error == error) {
      return type.code;
    }
  }
  return kUnavailable;
}

}  // namespace imdformat

namespace {

constexpr int kRawTracks = 80;
constexpr int kRawSectors = 5;
constexpr int kRawSectorSize = 1024;
constexpr std::uint8_t kStatusDeletedData = 0x10;
constexpr std::uint8_t kDeletedMark = 0x10;
constexpr std::uint8_t kSingleDensity = 0x40;

bool allOneByte(const Bytes& data) {
  return !data.empty() && std::all_of(data.begin(), data.end(),
                                      [&data](unsigned char byte) { return byte == data[0]; });
}

void appendTrack(const ImdTrack& track, Bytes& out) {
  const bool cylinderMap =
      track.cylinderMap || std::any_of(track.sectors.begin(), track.sectors.end(),
                                       [&](const ImdSector& s) { return s.c != track.cylinder; });
  const bool headMap =
      track.headMap || std::any_of(track.sectors.begin(), track.sectors.end(),
                                   [&](const ImdSector& s) { return s.h != track.head; });
  out.push_back(track.modeByte.value_or(static_cast<std::uint8_t>(track.mode)));
  out.push_back(track.cylinder);
  out.push_back(static_cast<std::uint8_t>(track.head |
                                          (cylinderMap ? imdformat::kCylinderMapFlag : 0) |
                                          (headMap ? imdformat::kHeadMapFlag : 0)));
  out.push_back(track.sectorCount.value_or(static_cast<std::uint8_t>(track.sectors.size())));
  out.push_back(track.sizeCode);
  for (const ImdSector& sector : track.sectors) out.push_back(sector.r);
  if (cylinderMap) {
    for (const ImdSector& sector : track.sectors) out.push_back(sector.c);
  }
  if (headMap) {
    for (const ImdSector& sector : track.sectors) out.push_back(sector.h);
  }
  if (track.sizeCode == imdformat::kSizeTableCode) {
    for (std::uint16_t size : track.sizes) {
      out.push_back(static_cast<std::uint8_t>(size & 0xFF));
      out.push_back(static_cast<std::uint8_t>(size >> 8));
    }
  }
  for (const ImdSector& sector : track.sectors) {
    const std::uint8_t code =
        sector.unavailable ? imdformat::kUnavailable
                           : imdformat::recordCode(sector.compressed, sector.deleted, sector.error);
    out.push_back(sector.type.value_or(code));
    if (sector.unavailable) continue;
    if (sector.compressed) {
      out.push_back(sector.data.empty() ? 0 : sector.data[0]);
    } else {
      out.insert(out.end(), sector.data.begin(), sector.data.end());
    }
  }
}

}  // namespace

Bytes buildImd(const ImdImage& image) {
  Bytes out(image.header.begin(), image.header.end());
  out.insert(out.end(), image.lineEnd.begin(), image.lineEnd.end());
  out.insert(out.end(), image.comment.begin(), image.comment.end());
  if (!image.commentEnd) return out;
  out.push_back(imdformat::kCommentEnd);
  for (const ImdTrack& track : image.tracks) appendTrack(track, out);
  return out;
}

ImdImage imdOf(const Disk& disk, bool compress) {
  ImdImage image;
  image.comment = disk.name + "\r\n";
  for (const auto& [index, records] : disk.tracks) {
    if (records.empty()) continue;
    ImdTrack track;
    track.cylinder = static_cast<std::uint8_t>(index / 2);
    track.head = static_cast<std::uint8_t>(index % 2);
    track.sizeCode = records.front().n;
    track.mode = records.front().density == kSingleDensity ? imdformat::Mode::kFm250
                                                           : imdformat::Mode::kMfm250;
    for (const Sector& record : records) {
      if (record.n != track.sizeCode || record.data.size() != (std::size_t{128} << record.n)) {
        throw std::invalid_argument("an IMD track holds sectors of one size");
      }
      ImdSector sector;
      sector.c = record.c;
      sector.h = record.h;
      sector.r = record.r;
      sector.data = record.data;
      sector.deleted = record.deletedMark == kDeletedMark || record.status == kStatusDeletedData;
      sector.error = record.status != 0 && record.status != kStatusDeletedData;
      sector.compressed = compress && allOneByte(record.data);
      track.sectors.push_back(sector);
    }
    image.tracks.push_back(track);
  }
  return image;
}

Bytes buildRaw(const Disk& disk) {
  Bytes out(static_cast<std::size_t>(kRawTracks) * kRawSectors * kRawSectorSize, 0);
  for (const auto& [index, records] : disk.tracks) {
    if (index >= kRawTracks) continue;
    const int t = index;
    for (int r = 1; r <= kRawSectors; ++r) {
      const auto found = std::find_if(records.begin(), records.end(), [t, r](const Sector& s) {
        return s.c == t / 2 && s.h == t % 2 && s.r == r && s.n == 3;
      });
      if (found == records.end()) continue;
      const std::size_t at =
          (static_cast<std::size_t>(index) * kRawSectors + r - 1) * kRawSectorSize;
      std::copy_n(found->data.begin(), std::min<std::size_t>(found->data.size(), kRawSectorSize),
                  out.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  return out;
}

}  // namespace imagebuilder
