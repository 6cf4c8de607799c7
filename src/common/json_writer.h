#ifndef QUILLONFILE_COMMON_JSON_WRITER_H
#define QUILLONFILE_COMMON_JSON_WRITER_H

// JSON written as it is made, into a string its caller holds, so that a
// long document can be handed on piece by piece: the writer puts in the
// commas between members and elements itself.

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Appends `text` as a JSON string: UTF-8 as it stands, the quote, the
// backslash and the control bytes escaped (\b \t \n \f \r, the others as
// \u00xx in lower-case hexadecimal). Text that is not UTF-8 shows U+FFFD
// where it fails.
void appendJsonString(std::string_view text, std::string& out);

class JsonWriter {
 public:
  // kCompact: no space or line break anywhere. An indent of n puts each
  // member and element on a line of its own, n spaces deeper than its
  // container's, a space after each key's colon, and an empty container
  // as {} or [].
  static constexpr int kCompact = 0;
  explicit JsonWriter(std::string& out, int indent = kCompact) : out_(out), indent_(indent) {}

  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  // A member's name; the value written next is its value.
  JsonWriter& key(std::string_view name);
  JsonWriter& string(std::string_view text);
  // Any integer type, in decimal: negative numbers and the whole 64-bit
  // range of both signs as they are.
  template <typename Integer>
  JsonWriter& number(Integer value) {
    static_assert(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>,
                  "a number is an integer; a truth value is boolean()");
    beforeValue();
    char digits[24];
    const std::to_chars_result done = std::to_chars(digits, digits + sizeof digits, value);
    out_.append(digits, done.ptr);
    return *this;
  }
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  // An array of the numbers, or of the strings, a range holds.
  template <typename Numbers>
  JsonWriter& numbers(const Numbers& values) {
    beginArray();
    for (const auto& value : values) number(value);
    return endArray();
  }
  template <typename Strings>
  JsonWriter& strings(const Strings& texts) {
    beginArray();
    for (const auto& text : texts) string(text);
    return endArray();
  }

 private:
  // Before a member or an element: the comma after the one before, and in
  // an indented document the line break and the indent.
  void beforeItem();
  // Before a value: nothing after a key, else as before an element.
  void beforeValue();
  void open(char bracket);
  void close(char bracket);

  std::string& out_;
  int indent_;
  // Of each open container, whether anything is written in it yet.
  std::vector<bool> empty_;
  bool afterKey_ = false;
};

#endif
