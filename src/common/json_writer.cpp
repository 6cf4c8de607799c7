// JSON strings: the reports' names come from the disk as Shift_JIS and are
// converted to UTF-8 before they get here, but an image's path is the
// host's bytes as they stand: text that is not UTF-8 becomes U+FFFD, one
// for each longest start of a sequence that cannot go on (as Unicode
// recommends), and the byte that broke it is read afresh.

#include "common/json_writer.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Where the second byte of a sequence led by `lead` must lie; the bytes
// after it lie in 0x80 to 0xBF. These bounds leave out overlong forms, the
// surrogates and code points past U+10FFFF. Returns the sequence's length,
// or 0 for a byte that leads none.
int sequenceOf(unsigned char lead, unsigned char& low, unsigned char& high) {
  low = 0x80;
  high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// How many bytes from `at` form one whole UTF-8 character; 0 when they do
// not, with `consumed` set to how many of them start one all the same.
std::size_t characterLength(std::string_view text, std::size_t at, std::size_t& consumed) {
  unsigned char low = 0;
  unsigned char high = 0;
  const int length = sequenceOf(static_cast<unsigned char>(text[at]), low, high);
  consumed = 1;
  if (length == 0) return 0;
  for (int k = 1; k < length; ++k) {
    if (at + static_cast<std::size_t>(k) >= text.size()) {
      consumed = text.size() - at;
      return 0;
    }
    const auto byte = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
    if (byte < low || byte > high) {
      consumed = static_cast<std::size_t>(k);
      return 0;
    }
    low = 0x80;
    high = 0xBF;
  }
  return static_cast<std::size_t>(length);
}

void appendAsciiEscaped(char c, std::string& out) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      break;
  }
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20) {
    out += c;
    return;
  }
  static const char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// Whether the byte stands in a JSON string as it is: ASCII other than
// the control bytes, the quote and the backslash, as most names are.
bool isPlain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
}

}  // namespace

void appendJsonString(std::string_view text, std::string& out) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    std::size_t plain = at;
    while (plain < text.size() && isPlain(text[plain])) ++plain;
    out.append(text, at, plain - at);
    at = plain;
    if (at == text.size()) break;
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      appendAsciiEscaped(text[at], out);
      ++at;
      continue;
    }
    std::size_t consumed = 0;
    const std::size_t length = characterLength(text, at, consumed);
    if (length == 0) {
      out += kReplacement;
      at += consumed;
      continue;
    }
    out.append(text, at, length);
    at += length;
  }
  out += '"';
}

JsonWriter& JsonWriter::beginObject() {
  open('{');
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  close('}');
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  open('[');
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  close(']');
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  beforeItem();
  appendJsonString(name, out_);
  if (indent_ == kCompact) {
    out_ += ':';
  } else {
    out_ += ": ";
  }
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  beforeValue();
  appendJsonString(text, out_);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  beforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  beforeValue();
  out_ += "null";
  return *this;
}

void JsonWriter::beforeItem() {
  if (empty_.empty()) return;
  if (!empty_.back()) out_ += ',';
  empty_.back() = false;
  if (indent_ == kCompact) return;
  out_ += '\n';
  out_.append(empty_.size() * static_cast<std::size_t>(indent_), ' ');
}

void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  beforeItem();
}

void JsonWriter::open(char bracket) {
  beforeValue();
  out_ += bracket;
  empty_.push_back(true);
}

void JsonWriter::close(char bracket) {
  const bool wasEmpty = empty_.back();
  empty_.pop_back();
  if (indent_ != kCompact && !wasEmpty) {
    out_ += '\n';
    out_.append(empty_.size() * static_cast<std::size_t>(indent_), ' ');
  }
  out_ += bracket;
}
