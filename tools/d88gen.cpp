// d88gen KIND OUT: writes one of the project's own images.
//   demo  two disks with a handful of files, one with a Shift_JIS name

#include <cstdio>
#include <cstring>
#include <string>

#include "image_builder.h"

namespace {

using imagebuilder::Bytes;

Bytes textBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes patternBytes(std::size_t size, unsigned seed) {
  Bytes out(size);
  unsigned state = seed;
  for (unsigned char& byte : out) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(state >> 16);
  }
  return out;
}

Bytes demoImage() {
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

  return imagebuilder::buildImage({first.toDisk("DEMO DISK 1"), second.toDisk("DEMO DISK 2")});
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3 || std::strcmp(argv[1], "demo") != 0) {
    std::fputs("usage: d88gen demo OUT\n", stderr);
    return 2;
  }
  if (!imagebuilder::writeFile(argv[2], demoImage())) {
    std::fprintf(stderr, "d88gen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
