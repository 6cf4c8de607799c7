// JSON strings as the report writes them: escapes, UTF-8 kept as it is,
// and U+FFFD for bytes that are not UTF-8, the same as the library the
// tests read reports with writes them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "check/render.h"

#if QUILLONFILE_JSON_ORACLE
#include <nlohmann/json.hpp>
#endif

namespace {

// Gives the writer an empty string to fill, so the comparison covers the whole result, both quotes
// included.
std::string jsonString(const std::string& text) {
  std::string out;
  check::appendJsonString(text, out);
  return out;
}

// The UTF-8 bytes of U+FFFD. As a std::string it joins the literals with +, which also keeps its
// hex escapes from running on into a letter that follows.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(JsonString, EscapesAndReplacements) {
  struct Row {
    const char* label;
    // Holds its own length, so a row can carry a NUL: the control bytes are given with length 3,
    // where the bare literal would end at its first byte.
    std::string text;
    std::string json;
  };
  // A cut but so far valid sequence gets one replacement, while a byte that cannot continue what
  // came before is looked at afresh. So E3 82 5A gives one U+FFFD and Z, but E0 80 80 gives three,
  // since E0 must be followed by A0 to BF.
  const std::vector<Row> rows = {
      {"empty", "", "\"\""},
      {"plain ASCII", "README.TXT", "\"README.TXT\""},
      {"a quote and a backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"the short escapes", "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {"other control bytes in lower-case hex", std::string("\x00\x01\x1F", 3),
       "\"\\u0000\\u0001\\u001f\""},
      {"DEL and the slash stand as they are", "\x7F/", "\"\x7F/\""},
      {"two, three and four bytes kept", "\xC3\xA9\xE3\x82\xB2\xF0\x9F\x98\x80",
       "\"\xC3\xA9\xE3\x82\xB2\xF0\x9F\x98\x80\""},
      {"the edges of the code space", "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
       "\"\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF\""},
      {"a lone continuation byte",
       "A\x80"
       "B",
       "\"A" + kFffd + "B\""},
      {"bytes that lead nothing", "\xC0\xC1\xF5\xFF", "\"" + kFffd + kFffd + kFffd + kFffd + "\""},
      {"overlong three bytes: the lead alone, then the rest afresh", "\xE0\x80\x80",
       "\"" + kFffd + kFffd + kFffd + "\""},
      {"a surrogate", "\xED\xA0\x80", "\"" + kFffd + kFffd + kFffd + "\""},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\"" + kFffd + kFffd + kFffd + kFffd + "\""},
      {"a cut sequence before ASCII: one replacement, the ASCII kept", "\xE3\x82Z",
       "\"" + kFffd + "Z\""},
      {"a cut sequence before a quote", "\xE3\"", "\"" + kFffd + "\\\"\""},
      {"a cut sequence before another lead", "\xE3\x82\xE3\x82\xB2",
       "\"" + kFffd + "\xE3\x82\xB2\""},
      {"a cut sequence at the end: one replacement", "A\xF0\x9F\x98", "\"A" + kFffd + "\""},
      {"Shift_JIS bytes, as an image path may hold", "\x83\x51\x81\x5B",
       "\"" + kFffd + "Q" + kFffd + "[\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(jsonString(row.text), row.json);
  }
}

#if QUILLONFILE_JSON_ORACLE
// With ensure_ascii false the library leaves valid UTF-8 unescaped, and the replace handler stands
// in for the default one, which throws on invalid bytes.
std::string oracle(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Every string of one and two bytes, and of three where the first is a
// lead byte, then strings of bytes drawn mostly from the high half.
TEST(JsonString, WritesWhatTheTestsJsonLibraryWrites) {
  for (int a = 0; a < 256; ++a) {
    // -1 stands for no second byte, so each first byte is also tried alone.
    for (int b = -1; b < 256; ++b) {
      std::string text(1, static_cast<char>(a));
      if (b >= 0) text += static_cast<char>(b);
      ASSERT_EQ(jsonString(text), oracle(text)) << "bytes " << a << " " << b;
    }
  }
  for (int a = 0xC0; a < 256; ++a) {
    // Runs past both ends of the continuation range 80 to BF, so bytes just outside it are tried
    // too.
    for (int b = 0x70; b < 0xC8; ++b) {
      for (int c = 0x20; c < 256; c += 3) {
        const std::string text{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        ASSERT_EQ(jsonString(text), oracle(text)) << "bytes " << a << " " << b << " " << c;
      }
    }
  }
  // A fixed seed draws the same strings on every run, so a failing round can be repeated.
  std::uint32_t seed = 12345;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int i = 0; i < 1 + round % 9; ++i) {
      seed = seed * 1664525 + 1013904223;
      const auto byte = static_cast<unsigned char>(seed >> 24);
      // A quarter of the byte values become ASCII and the rest get the high bit: 0x84 turns into
      // 0x04, 0x41 into 0xC1.
      text += static_cast<char>(byte % 4 == 0 ? byte % 0x80 : byte | 0x80);
    }
    ASSERT_EQ(jsonString(text), oracle(text)) << "round " << round;
  }
}
#endif

}  // namespace
