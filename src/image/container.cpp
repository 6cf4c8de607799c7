/*
 * Tells an image's container from its first bytes and the file's size: IMD by its signature and
 * first line, raw by exact size unless the bytes pass as a D88 header, and D88 for everything
 * left, recognized or not.
 */
#include "image/container.h"

#include <algorithm>
#include <cstring>

#include "common/little_endian.h"
#include "d88/d88_layout.h"

namespace container {

namespace {

bool isLineEnd(unsigned char byte) {
  return byte == '\r' || byte == '\n';
}

}  // namespace

bool startsImd(const unsigned char* bytes, int size) {
  if (size < kImdSignatureSize || std::memcmp(bytes, kImdSignature, kImdSignatureSize) != 0) {
    return false;
  }
  const unsigned char* end = bytes + std::min(size, kImdLineLimit);
  const unsigned char* lineEnd = std::find_if(bytes, end, isLineEnd);
  // The line must end within both the bytes given and the limit; the signature alone is not
  // enough.
  if (lineEnd == end) return false;
  return std::all_of(bytes, lineEnd, [](unsigned char byte) {
    return byte >= kLowestLineByte && byte <= kHighestLineByte;
  });
}

bool startsPlausibleD88(const unsigned char* bytes, int size) {
  if (size < d88::kHeaderSize) return false;
  const std::int32_t diskSize = readLeInt32(bytes + d88::kHeaderDiskSizeOffset);
  if (diskSize < d88::kHeaderSize) return false;
  for (int t = 0; t < d88::kTrackTableEntries; ++t) {
    const std::int32_t offset =
        readLeInt32(bytes + d88::kHeaderTrackTableOffset + t * d88::kTrackTableEntrySize);
    // Zero is an unused entry, and a negative offset fails the first comparison. An offset equal
    // to the disk size fails here, though readTrackRecords() lets it pass.
    if (offset != 0 && (offset < d88::kHeaderSize || offset >= diskSize)) return false;
  }
  return true;
}

Container detect(const unsigned char* bytes, int size, std::int64_t fileSize) {
  if (startsImd(bytes, size)) return Container::kImd;
  if (fileSize == kRawImageSize && !startsPlausibleD88(bytes, size)) return Container::kRaw;
  return Container::kD88;
}

}  // namespace container
