#include "volume/extract.h"

#include <bitset>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/little_endian.h"

namespace {

// "ファイルを書き込めません. " and "クラスタが破損しています." in Shift_JIS.
const char kWriteErrorMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9"
    "\x82\xF1\x2E\x20\n";
const char kBrokenChainMessage[] =
    "\n\x83\x4E\x83\x89\x83\x58\x83\x5E\x82\xAA\x94\x6A\x91\xB9\x82\xB5\x82\xC4\x82\xA2\x82\xDC"
    "\x82\xB7\x2E\n";

constexpr char kPad = ' ';

// Large enough for the longest chain that can end (every cluster once), so a
// file goes to the host in one write when it is closed.
char outputBuffer[vol::kDataAreaBytes];

enum class ChainResult { kWritten, kWriteError, kBroken };

// Appends the bytes of `field` up to its first space.
char* appendField(char* out, const unsigned char* field, int size) {
  for (int i = 0; i < size && field[i] != kPad; ++i) *out++ = static_cast<char>(field[i]);
  return out;
}

// Shift_JIS lead bytes: each takes the byte after it as its second byte.
bool isShiftJisLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool hasWindowsSeparator(const char* name) {
  for (const char* p = name; *p != '\0'; ++p) {
    if (isShiftJisLead(static_cast<unsigned char>(*p))) {
      if (*++p == '\0') break;
    } else if (*p == '\\') {
      return true;
    }
  }
  return false;
}

// CON, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9, in any case, before the
// first dot: Windows opens the device, whatever the extension.
bool isDeviceName(const char* name) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  static const char* const kNumbered[] = {"COM", "LPT"};
  const std::size_t stem = std::strcspn(name, ".");
  auto sameLetters = [name](const char* device, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      if (std::toupper(static_cast<unsigned char>(name[i])) != device[i]) return false;
    }
    return true;
  };
  for (const char* device : kDevices) {
    if (stem == 3 && sameLetters(device, 3)) return true;
  }
  for (const char* device : kNumbered) {
    if (stem == 4 && sameLetters(device, 3) && name[3] >= '0' && name[3] <= '9') return true;
  }
  return false;
}

int firstClusterOf(const unsigned char* entry) {
  return static_cast<int>(readLe16(entry + vol::kEntryFirstClusterOffset));
}

// A chain is broken when a link (or the first cluster) names no cluster, or
// comes back to one already written: such a chain would never end.
ChainResult writeChain(const Volume& volume, int cluster, std::FILE* out) {
  std::bitset<vol::kClusterCount> written;
  for (;;) {
    if (cluster >= vol::kClusterCount || written.test(static_cast<std::size_t>(cluster))) {
      return ChainResult::kBroken;
    }
    written.set(static_cast<std::size_t>(cluster));
    (void)std::fwrite(volume.dataArea + cluster * vol::kClusterSize, 1, vol::kClusterSize, out);
    if (std::ferror(out)) return ChainResult::kWriteError;
    const int next = volume.fat[cluster];
    if (next == vol::kEndOfChain) return ChainResult::kWritten;
    cluster = next;
  }
}

// Creates the file and writes its chain. The file is closed on every path, so
// whatever is buffered reaches the host; a failure to do that at closing is
// a write error like any other.
// A file that cannot be created is passed over without a report.
ChainResult extractFile(const Volume& volume, const unsigned char* entry, const char* name) {
  std::FILE* out = std::fopen(name, "wb");
  if (out == nullptr) return ChainResult::kWritten;
  (void)std::setvbuf(out, outputBuffer, _IOFBF, sizeof outputBuffer);
  ChainResult result = writeChain(volume, firstClusterOf(entry), out);
  if (std::fclose(out) != 0 && result == ChainResult::kWritten) result = ChainResult::kWriteError;
  return result;
}

}  // namespace

FileName buildFileName(const unsigned char* entry) {
  FileName name{};
  char* end = appendField(name.data(), entry + vol::kEntryNameOffset, vol::kEntryNameSize);
  const unsigned char* extension = entry + vol::kEntryExtensionOffset;
  if (extension[0] != kPad) {
    *end++ = '.';
    end = appendField(end, extension, vol::kEntryExtensionSize);
  }
  *end = '\0';
  return name;
}

bool isSafeFileName(const char* name, PathRules rules) {
  if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  if (std::strchr(name, '/') != nullptr) return false;
  if (rules == PathRules::kPosix) return true;
  return std::strchr(name, ':') == nullptr && !hasWindowsSeparator(name) && !isDeviceName(name);
}

bool extractFiles(const Volume& volume) {
  for (int i = 0; i < vol::kDirEntryCount; ++i) {
    const unsigned char* entry = volume.directory + i * vol::kDirEntrySize;
    if (entry[0] == 0) break;
    const FileName name = buildFileName(entry);
    // The line comes first, so every entry is listed even when its file
    // cannot be made.
    (void)std::printf("%-12s\n", name.data());
    if (!isSafeFileName(name.data())) continue;
    switch (extractFile(volume, entry, name.data())) {
      case ChainResult::kWritten:
        break;
      case ChainResult::kWriteError:
        (void)std::fputs(kWriteErrorMessage, stderr);
        return false;
      case ChainResult::kBroken:
        (void)std::fputs(kBrokenChainMessage, stderr);
        return false;
    }
  }
  return true;
}
