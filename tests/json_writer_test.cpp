// The JSON writer: strings with their escapes, UTF-8 kept as it is and
// U+FFFD for bytes that are not UTF-8; the commas, nesting and indents of
// objects and arrays; numbers of every integer type. Each the same as the
// library the tests read reports with writes it.

#include "common/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#if QUILLONFILE_JSON_ORACLE
#include <nlohmann/json.hpp>
#endif

namespace {

// The writer is a temporary that appends to `out`, so the finished text is already there when the
// statement ends. Taking a std::string rather than a char pointer lets the text hold zero bytes.
std::string jsonString(const std::string& text) {
  std::string out;
  JsonWriter(out).string(text);
  return out;
}

// U+FFFD in UTF-8. It is joined to its neighbours with + because a \x escape takes in every hex
// digit after it: "\xBD" followed directly by "B" in one literal would be read as a single escape.
const std::string kFffd = "\xEF\xBF\xBD";

// The rows fix how many replacements bad input gives: one for the longest start of a valid
// sequence, then decoding begins again at the byte that broke it. E3 82 Z gives one U+FFFD and Z,
// as E3 82 could have gone on. E0 80 80 gives three: 80 may not follow E0, so E0 falls alone and
// each 80 is then a stray continuation byte.
TEST(JsonString, EscapesAndReplacements) {
  struct Row {
    const char* label;
    std::string text;
    // The whole output expected, with the quotes around it.
    std::string json;
  };
  // The control byte row passes a length of 3, since a string made from the bare literal would end
  // at its leading zero byte. "A\x80" and "B" are separate literals so that B is not read as a
  // digit of the escape. In the Shift_JIS row 83 and 81 are stray bytes, while 51 and 5B are the
  // ASCII characters Q and [.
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
// The arguments ask for compact output (-1) and for non-ASCII characters to stay as UTF-8 (false).
// The replace handler is needed because the library's default throws on bytes that are not UTF-8.
std::string oracle(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Every string of one and two bytes, and of three where the first is a
// lead byte, then strings of bytes drawn mostly from the high half.
TEST(JsonString, WritesWhatTheTestsJsonLibraryWrites) {
  for (int a = 0; a < 256; ++a) {
    // -1 stands for no second byte, so each first byte is tried alone and then with all 256
    // followers: 256 * 257 = 65792 strings.
    for (int b = -1; b < 256; ++b) {
      std::string text(1, static_cast<char>(a));
      if (b >= 0) text += static_cast<char>(b);
      // ASSERT ends the test at the first difference; EXPECT could print thousands of failures
      // with one cause.
      ASSERT_EQ(jsonString(text), oracle(text)) << "bytes " << a << " " << b;
    }
  }
  for (int a = 0xC0; a < 256; ++a) {
    // 70 to C7 crosses both ends of the continuation range 80 to BF, so each lead byte meets
    // seconds that are just outside it as well as inside.
    for (int b = 0x70; b < 0xC8; ++b) {
      // Steps of 3 from 20 keep the count down and still land on both 80 and BF, the ends of the
      // continuation range.
      for (int c = 0x20; c < 256; c += 3) {
        const std::string text{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        ASSERT_EQ(jsonString(text), oracle(text)) << "bytes " << a << " " << b << " " << c;
      }
    }
  }
  // A fixed seed makes every run draw the same strings, so a failing round can be repeated. The
  // unsigned arithmetic wraps modulo 2^32.
  std::uint32_t seed = 12345;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int i = 0; i < 1 + round % 9; ++i) {
      seed = seed * 1664525 + 1013904223;
      // The top byte is used because the low bits of such a generator repeat after short periods.
      const auto byte = static_cast<unsigned char>(seed >> 24);
      // A quarter of the byte values become ASCII and the others get their high bit set: 84
      // divides by 4 and becomes 04, 41 does not and becomes C1.
      text += static_cast<char>(byte % 4 == 0 ? byte % 0x80 : byte | 0x80);
    }
    ASSERT_EQ(jsonString(text), oracle(text)) << "round " << round;
  }
}
#endif

}  // namespace

namespace {

// A document with every kind of value, nested three deep, with empty
// containers and members after them: the shape of the reports.
void writeSample(JsonWriter& json) {
  json.beginObject();
  json.key("name").string("a \"b\"\n");
  json.key("numbers").beginArray();
  json.number(0).number(-1).number(std::numeric_limits<std::int64_t>::min());
  json.number(std::numeric_limits<std::int64_t>::max());
  // This value does not fit a signed 64-bit integer; written through one it would come out as -1.
  json.number(std::numeric_limits<std::uint64_t>::max());
  // An unsigned char must come out as the number 200, not as a character.
  json.number(static_cast<unsigned char>(200)).number(static_cast<short>(-300));
  json.endArray();
  json.key("empty_object").beginObject().endObject();
  json.key("empty_array").beginArray().endArray();
  json.key("nested").beginArray();
  json.beginArray().number(1).number(2).endArray();
  json.beginArray().endArray();
  // The first endObject closes the value of "deep", the second the array element around it.
  json.beginObject().key("deep").beginObject().key("x").null().endObject().endObject();
  json.endArray();
  json.key("yes").boolean(true);
  json.key("no").boolean(false);
  json.key("nothing").null();
  json.endObject();
}

std::string sample(int indent) {
  std::string out;
  JsonWriter json(out, indent);
  writeSample(json);
  return out;
}

TEST(JsonWriter, WritesCommasOnlyBetweenItemsCompact) {
  EXPECT_EQ(sample(JsonWriter::kCompact),
            "{\"name\":\"a \\\"b\\\"\\n\",\"numbers\":[0,-1,-9223372036854775808,"
            "9223372036854775807,18446744073709551615,200,-300],\"empty_object\":{},"
            "\"empty_array\":[],\"nested\":[[1,2],[],{\"deep\":{\"x\":null}}],\"yes\":true,"
            "\"no\":false,\"nothing\":null}");
}

TEST(JsonWriter, IndentsEachItemOnALineOfItsOwn) {
  EXPECT_EQ(sample(2),
            "{\n"
            "  \"name\": \"a \\\"b\\\"\\n\",\n"
            "  \"numbers\": [\n"
            "    0,\n"
            "    -1,\n"
            "    -9223372036854775808,\n"
            "    9223372036854775807,\n"
            "    18446744073709551615,\n"
            "    200,\n"
            "    -300\n"
            "  ],\n"
            "  \"empty_object\": {},\n"
            "  \"empty_array\": [],\n"
            "  \"nested\": [\n"
            "    [\n"
            "      1,\n"
            "      2\n"
            "    ],\n"
            "    [],\n"
            "    {\n"
            "      \"deep\": {\n"
            "        \"x\": null\n"
            "      }\n"
            "    }\n"
            "  ],\n"
            "  \"yes\": true,\n"
            "  \"no\": false,\n"
            "  \"nothing\": null\n"
            "}");
}

TEST(JsonWriter, WritesAloneValuesAndEmptyContainers) {
  struct Row {
    const char* label;
    // The lambdas in the rows capture nothing, which is what lets them convert to a plain function
    // pointer.
    void (*write)(JsonWriter&);
    const char* compact;
    const char* indented;
  };
  const Row rows[] = {
      {"an empty object", [](JsonWriter& json) { json.beginObject().endObject(); }, "{}", "{}"},
      {"an empty array", [](JsonWriter& json) { json.beginArray().endArray(); }, "[]", "[]"},
      {"a number", [](JsonWriter& json) { json.number(-42); }, "-42", "-42"},
      {"null", [](JsonWriter& json) { json.null(); }, "null", "null"},
      {"a key escaped as a string is",
       [](JsonWriter& json) { json.beginObject().key("a\"\\").number(1).endObject(); },
       "{\"a\\\"\\\\\":1}", "{\n  \"a\\\"\\\\\": 1\n}"},
      {"one element", [](JsonWriter& json) { json.beginArray().boolean(true).endArray(); },
       "[true]", "[\n  true\n]"},
      {"the numbers and strings of ranges",
       [](JsonWriter& json) {
         // Each range is written as an array of its own inside the open one, so the result has
         // three elements, the last of them empty.
         json.beginArray().numbers(std::vector<int>{1, -2});
         json.strings(std::vector<std::string>{"a", "b"}).numbers(std::vector<int>{}).endArray();
       },
       "[[1,-2],[\"a\",\"b\"],[]]",
       "[\n  [\n    1,\n    -2\n  ],\n  [\n    \"a\",\n    \"b\"\n  ],\n  []\n]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    for (const int indent : {JsonWriter::kCompact, 2}) {
      // A new string and writer for each layout, so no open container or pending comma carries
      // over from the run before.
      std::string out;
      JsonWriter json(out, indent);
      row.write(json);
      EXPECT_EQ(out, indent == JsonWriter::kCompact ? row.compact : row.indented)
          << "indent " << indent;
    }
  }
}

// A document is written in pieces: what the string holds can be handed on
// and cleared between items, and the commas still fall between them.
TEST(JsonWriter, GoesOnAfterItsStringIsHandedOn) {
  std::string out;
  std::string whole;
  JsonWriter json(out);
  json.beginObject().key("items").beginArray();
  // The head {"items":[ is handed on with both containers still open.
  whole += out;
  out.clear();
  for (int i = 0; i < 3; ++i) {
    json.beginObject().key("i").number(i).endObject();
    // A comma comes with the item it precedes, not after the one before: the second piece is
    // ,{"i":1}. As `out` is empty each time, the writer has to remember that an item came before
    // instead of looking at the text.
    EXPECT_EQ(out, (i > 0 ? ",{\"i\":" : "{\"i\":") + std::to_string(i) + "}");
    whole += out;
    out.clear();
  }
  json.endArray().endObject();
  whole += out;
  EXPECT_EQ(whole, "{\"items\":[{\"i\":0},{\"i\":1},{\"i\":2}]}");
}

#if QUILLONFILE_JSON_ORACLE
// The same document as the library writes it from what it reads of ours,
// compact and indented; the library reads every number back as it was.
TEST(JsonWriter, WritesWhatTheTestsJsonLibraryWrites) {
  for (const int indent : {JsonWriter::kCompact, 2, 4}) {
    SCOPED_TRACE("indent " + std::to_string(indent));
    const std::string ours = sample(indent);
    // ordered_json keeps members in the order they were read. The plain json type sorts its keys,
    // and its dump would then differ from ours.
    const nlohmann::ordered_json read = nlohmann::ordered_json::parse(ours);
    EXPECT_EQ(read.dump(indent == JsonWriter::kCompact ? -1 : indent), ours);
    EXPECT_EQ(read["numbers"][2].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(read["numbers"][4].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  }
}
#endif

}  // namespace
