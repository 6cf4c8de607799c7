#include "volume/file_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes entryOf(const std::string& name8, const std::string& ext3) {
  Bytes entry(16, 0);
  std::memcpy(entry.data(), name8.data(), 8);
  std::memcpy(entry.data() + 8, ext3.data(), 3);
  return entry;
}

struct NameCase {
  const char* label;
  std::string name8;
  std::string ext3;
  std::string expected;
};

TEST(BuildFileName, JoinsNameAndExtensionUpToTheirSpaces) {
  const std::vector<NameCase> cases = {
      {"name and extension", "FOO     ", "BIN", "FOO.BIN"},
      {"extension all spaces", "FOO     ", "   ", "FOO"},
      {"name stops at its first space", "AB CD   ", "TXT", "AB.TXT"},
      {"extension starting with a space", "FOO     ", " BI", "FOO"},
      {"extension stops at its first space", "FOO     ", "B I", "FOO.B"},
      {"0 byte in the extension ends the name", "FOO     ", std::string("\0BI", 3), "FOO."},
      {"0 byte in the name ends it", std::string("AB\0CDEFG", 8), "TXT", "AB"},
      {"full twelve bytes", "ABCDEFGH", "XYZ", "ABCDEFGH.XYZ"},
      {"all spaces", "        ", "   ", ""},
      {"Shift_JIS bytes are copied as they are", "\x83\x51\x81\x5B\x83\x80  ", "\x83\x5C ",
       "\x83\x51\x81\x5B\x83\x80.\x83\x5C"},
      {"no byte but the space pads", "A\x80\xA0\xFF\x09   ", "   ", "A\x80\xA0\xFF\x09"},
      {"a slash is copied", "A/B     ", "   ", "A/B"},
  };
  for (const NameCase& row : cases) {
    SCOPED_TRACE(row.label);
    const Bytes entry = entryOf(row.name8, row.ext3);
    EXPECT_EQ(std::string(buildFileName(entry.data()).data()), row.expected);
  }
}

struct SafeNameCase {
  const char* name;
  bool posix;
  bool windows;
};

TEST(IsSafeFileName, RefusesNamesThatLeaveTheDirectoryOrNameADevice) {
  const SafeNameCase cases[] = {
      {"FOO.BIN", true, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"...", true, false},  // Windows drops the final dots
      {".A", true, true},
      {"..A", true, true},
      {"A/B", false, false},
      {"/", false, false},
      {"A\\B", true, false},
      {"\\", true, false},
      {"\x83\x5C", true, true},       // a Shift_JIS character ending in 0x5C
      {"\x83\x5C\x5C", true, false},  // ... followed by a separator
      {"\xE0\x5C.TXT", true, true},   // lead bytes 0xE0 to 0xFC too
      {"\xA0\x5C", true, false},      // 0xA0 is no lead byte
      {"\x83\x83\x5C", true, false},  // the second 0x83 is a second byte
      {"\x83", true, false},          // a lead byte at the end is no character
      {"A:B", true, false},
      {"C:", true, false},
      {"CON", true, false},
      {"con.txt", true, false},
      {"Nul.", true, false},
      {"AUX.BIN", true, false},
      {"PRN", true, false},
      {"COM0", true, false},
      {"com9.x", true, false},
      {"LPT1", true, false},
      {"conin$", true, false},
      {"CONOUT$.X", true, false},
      {"CONIN", true, true},
      {"CONOUT$X", true, true},
      {"CONX", true, true},
      {"CO", true, true},
      {"COMA", true, true},
      {"COM10", true, true},
      {"XCON", true, true},
      {"A.CON", true, true},
  };
  for (const SafeNameCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(isSafeFileName(row.name, PathRules::kPosix), row.posix);
    EXPECT_EQ(isSafeFileName(row.name, PathRules::kWindows), row.windows);
  }
}

struct WindowsNameCase {
  const char* name;
  NameProblem problem;
};

TEST(NameProblem, WindowsRulesPassOverNamesWindowsWouldRefuseOrChange) {
  const WindowsNameCase cases[] = {
      {"A*B", NameProblem::kReservedCharacter},
      {"Q?", NameProblem::kReservedCharacter},
      {"<>", NameProblem::kReservedCharacter},
      {"P|Q", NameProblem::kReservedCharacter},
      {"\"Q\"", NameProblem::kReservedCharacter},
      {"\x81\x48", NameProblem::kNone},  // a full-width question mark is a character
      {"A\x01", NameProblem::kControl},
      {"\x1F.TXT", NameProblem::kControl},
      {"A\x7F", NameProblem::kNone},
      {"FOO.", NameProblem::kTrailingDotOrSpace},
      {"FOO ", NameProblem::kTrailingDotOrSpace},
      {"FOO.A", NameProblem::kNone},
      {"AB\x83.TXT", NameProblem::kNotShiftJis},  // 83 2E is no character
      {"\x85\x40", NameProblem::kNotShiftJis},    // an empty row of the code page
      {"\x86\x40", NameProblem::kNotShiftJis},
      {"\x81\x45", NameProblem::kNone},  // the real middle dot
      {"\x80", NameProblem::kNotShiftJis},
      {"A\xA0", NameProblem::kNotShiftJis},
      {"\xFD", NameProblem::kNotShiftJis},
      {"\xFF.BIN", NameProblem::kNotShiftJis},
      {"\x83", NameProblem::kNotShiftJis},
      {"\xB1\xDF", NameProblem::kNone},  // half-width katakana
      {"\xF0\x40", NameProblem::kNone},  // a user-defined character
      {"\x83\x51\x81\x5B\x83\x80.DAT", NameProblem::kNone},
      {"\x85\x40*", NameProblem::kNotShiftJis},  // the bytes first
      {"A*\x01.", NameProblem::kReservedCharacter},
  };
  for (const WindowsNameCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(nameProblem(row.name, PathRules::kWindows), row.problem);
    EXPECT_EQ(nameProblem(row.name, PathRules::kPosix), NameProblem::kNone);
  }
}

}  // namespace
