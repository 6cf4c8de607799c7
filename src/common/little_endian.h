#ifndef QUILLONFILE_COMMON_LITTLE_ENDIAN_H
#define QUILLONFILE_COMMON_LITTLE_ENDIAN_H

#include <cstdint>

// Every number in a D88 image and in the volume is stored little-endian. The
// bytes are widened to uint32_t before shifting: shifting a promoted signed
// char (or int) into the sign bit would be undefined.

inline std::uint32_t readLe16(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8;
}

inline std::uint32_t readLe32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline void writeLe16(unsigned char* bytes, std::uint32_t value) {
  bytes[0] = static_cast<unsigned char>(value);
  bytes[1] = static_cast<unsigned char>(value >> 8);
}

inline void writeLe32(unsigned char* bytes, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) bytes[b] = static_cast<unsigned char>(value >> (8 * b));
}

// The image's offsets and sizes are 32-bit signed fields: two's complement,
// whatever the host does with an out-of-range conversion to int32_t.
inline std::int32_t readLeInt32(const unsigned char* bytes) {
  const std::uint32_t value = readLe32(bytes);
  if (value <= 0x7FFFFFFFu) return static_cast<std::int32_t>(value);
  return -static_cast<std::int32_t>(~value) - 1;
}

#endif
