/*
 * Builds disk images in memory from short name lists, giving the listed files contents that a test
 * can recompute from disk and entry number alone.
 */
#include "name_images.h"

#include <utility>

namespace nameimages {

using imagebuilder::Bytes;

Bytes windowsNames() {
  imagebuilder::VolumeBuilder zero, one;
  const std::pair<const char*, const char*> names[] = {
      {"CON", ""},  {"AUX", "TXT"},    {"A?B", ""},       {"A<B>", ""},
      {"ABC.", ""}, {"README", "TXT"}, {"readme", "txt"}, {"KEEP", "BIN"},
  };
  int entry = 0;
  for (const auto& [name, extension] : names) {
    // The row's index is its entry number, README.TXT 5 and KEEP.BIN 7, so reordering rows changes
    // which bytes belong to which name.
    zero.addFile(name, extension, windowsNamesContent(0, entry++));
  }
  one.addFile("keep", "bin", windowsNamesContent(1, 0));
  return imagebuilder::buildImage({zero.toDisk("NAMES"), one.toDisk("MORE")});
}

Bytes windowsBrokenChain(bool renamed) {
  constexpr int kNoCluster = 400;
  imagebuilder::VolumeBuilder volume;
  // Added ahead of C.TXT, so a run that ends at this entry leaves C.TXT unwritten.
  volume.addEntry(renamed ? "A/B" : "A?B", "", kNoCluster);
  volume.addFile("C", "TXT", imagebuilder::patternBytes(100, 1));
  return imagebuilder::buildImage({volume.toDisk("BROKEN")});
}

Bytes windowsNamesContent(int disk, int entry) {
  // Numbers stay distinct while a disk has at most eight entries: disk 0 uses 1 to 8, and disk 1
  // starts at 1 * 8 + 0 + 1 = 9.
  return imagebuilder::patternBytes(100, static_cast<unsigned>(disk * 8 + entry + 1));
}

}  // namespace nameimages
