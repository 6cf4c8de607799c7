#ifndef QUILLONFILE_COMMON_TERMINAL_TEXT_H
#define QUILLONFILE_COMMON_TERMINAL_TEXT_H

#include <cstddef>

// A terminal takes control bytes as commands: ESC sequences retitle or clear
// it. Names shown on one have the bytes 0x01 to 0x1F and 0x7F replaced by
// '?'. No Shift_JIS second byte lies below 0x40 or is 0x7F, so this never
// touches a character.
inline bool isTerminalControlByte(unsigned char value) {
  return (value >= 0x01 && value <= 0x1F) || value == 0x7F;
}

// Copies the terminated `text` into `out` (at most size - 1 bytes and the
// terminator) with its control bytes masked.
inline void maskForTerminal(const char* text, char* out, std::size_t size) {
  std::size_t i = 0;
  for (; text[i] != '\0' && i + 1 < size; ++i) {
    out[i] = isTerminalControlByte(static_cast<unsigned char>(text[i])) ? '?' : text[i];
  }
  out[i] = '\0';
}

#endif
