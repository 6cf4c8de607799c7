// Windows names through both Windows programs: every file the checker says
// the run keeps is written under its name, as Windows compares names, with
// its own bytes, and nothing else is written; the report other hosts give
// with --windows is the one that tells it.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "image_builder.h"
#include "name_images.h"
#include "process_runner.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using imagebuilder::Bytes;
using imagebuilder::VolumeBuilder;
using nlohmann::json;
using testsupport::sameBytes;
using testsupport::sameTree;

struct NameRow {
  const char* name;
  const char* extension;
};

// Names Windows refuses, changes or merges, beside names it keeps.
const NameRow kNames[] = {
    {"A*B", ""},      {"Q?", ""},       {"<>", ""},          {"P|Q", ""},         {"\"Q\"", ""},
    {"A\x01", ""},    {"\x1F", "TXT"},  {"FOO", ""},         {"FOO.", ""},        {"AB\x83", "TXT"},
    {"\x85\x40", ""}, {"\x86\x40", ""}, {"\x81\x45", ""},    {"\x80", ""},        {"A\xA0", ""},
    {"\xFD", ""},     {"\xFF", ""},     {"\x83\x9F", "TXT"}, {"\x83\xBF", "TXT"}, {"\x82\x60", ""},
    {"\x82\x81", ""}, {"\x87\x54", ""}, {"\xEE\xEF", ""},    {"\x83\x41", ""},    {"\xB1", ""},
    {"CON", ""},      {"A:B", ""},      {"\x83\x5C", ""},    {"a", "b"},          {"A", "B"},
};

std::wstring decodedName(const std::string& bytes) {
  wchar_t wide[64];
  const int length =
      MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), wide, 64);
  return std::wstring(wide, static_cast<std::size_t>(length > 0 ? length : 0));
}

bool sameWindowsName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::string hexToBytes(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

TEST(WindowsNames, EveryFileTheCheckerKeepsIsWrittenUnderItsName) {
  VolumeBuilder volume;
  std::vector<Bytes> contents;
  for (const NameRow& row : kNames) {
    contents.push_back(imagebuilder::patternBytes(100, static_cast<unsigned>(contents.size())));
    volume.addFile(row.name, row.extension, contents.back());
  }
  const Bytes image = imagebuilder::buildImage({volume.toDisk("NAMES")});

  testsupport::TempDir images;
  testsupport::TempDir work;
  const std::string path = testsupport::writeImage(images.path(), "in.d88", image);
  const testsupport::RunResult checked =
      testsupport::runProgram(QUILLONFILE_CHECK_EXE, {"--json", path}, work.path());
  ASSERT_EQ(checked.status, 1) << checked.err;
  const json report = json::parse(checked.out);
  const testsupport::RunResult run = testsupport::runProgram(QUILLONFILE_EXE, {path}, work.path());
  ASSERT_EQ(run.status, 0) << run.err;

  std::vector<fs::path> written;
  for (const fs::directory_entry& entry : fs::directory_iterator(work.path() / "000")) {
    written.push_back(entry.path());
  }
  std::vector<std::string> kept;
  for (const json& file : report["disks"][0]["files"]) {
    const std::string status = file["status"];
    const std::string name = hexToBytes(file["name_hex"]);
    SCOPED_TRACE(file["name_hex"].get<std::string>() + " " + status);
    if (status == "skipped" || status == "replaced") {
      continue;
    }
    ASSERT_EQ(status, "ok");
    kept.push_back(file["name_hex"]);
    const std::wstring wanted = decodedName(name);
    std::vector<fs::path> found;
    for (const fs::path& entry : written) {
      if (sameWindowsName(entry.filename().wstring(), wanted)) found.push_back(entry);
    }
    ASSERT_EQ(found.size(), 1u) << "the file is there under its name";
    const Bytes& content = contents.at(file["entry"].get<std::size_t>());
    EXPECT_PRED_FORMAT2(sameBytes, testsupport::readFile(found[0]),
                        testsupport::asString(imagebuilder::padToClusters(content)))
        << "with its own bytes";
  }
  EXPECT_EQ(written.size(), kept.size()) << "nothing else is written";
  // FOO, the middle dot, the later of each pair that differs in case (small
  // alpha, full-width small a, small Roman numeral one, A.B), katakana a and
  // half-width katakana a, and the katakana that ends in 0x5C.
  EXPECT_EQ(kept, (std::vector<std::string>{"464f4f", "8145", "83bf2e545854", "8281", "eeef",
                                            "8341", "b1", "835c", "412e42"}));
}

// A tree with its paths' ASCII letters in lower case. Where a later file
// replaces an earlier one whose name differs but for case, which case the
// entry keeps is the file system's: NTFS takes the new name's, wine keeps
// the one already there.
testsupport::Tree caseFolded(const testsupport::Tree& tree) {
  testsupport::Tree folded;
  for (const auto& [path, bytes] : tree) {
    std::string lower = path;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    folded[lower] = bytes;
  }
  return folded;
}

// The checker's --windows report, which every host gives alike, names the
// tree the Windows run writes: each file it calls neither skipped nor
// replaced, under its name and with its bytes, and nothing else.
TEST(WindowsNames, TheWindowsReportIsTheTreeTheRunWrites) {
  struct Row {
    const char* label;
    std::vector<std::string> flat;
    std::vector<std::string> kept;
  };
  const std::vector<Row> rows = {
      {"one directory per disk", {}, {"000/readme.txt", "000/KEEP.BIN", "001/keep.bin"}},
      {"-d", {"-d"}, {"readme.txt", "keep.bin"}},
  };
  const Bytes image = nameimages::windowsNames();
  testsupport::TempDir images;
  (void)testsupport::writeImage(images.path(), "in.d88", image);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::vector<std::string> args = {"--json", "--windows"};
    args.insert(args.end(), row.flat.begin(), row.flat.end());
    args.push_back("in.d88");
    const testsupport::RunResult checked =
        testsupport::runProgram(QUILLONFILE_CHECK_EXE, args, images.path());
    ASSERT_EQ(checked.status, 1) << checked.err;
    args.erase(args.begin() + 1);
    EXPECT_PRED_FORMAT2(sameBytes,
                        testsupport::runProgram(QUILLONFILE_CHECK_EXE, args, images.path()).out,
                        checked.out)
        << "the same report as without --windows";

    const testsupport::Outcome run = testsupport::extractImage(QUILLONFILE_EXE, image, row.flat);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    testsupport::Tree expected;
    std::vector<std::string> kept;
    const json report = json::parse(checked.out);
    for (const json& disk : report["disks"]) {
      std::string directory;
      if (!disk["directory"].is_null()) {
        directory = disk["directory"].get<std::string>();
        expected[directory] = testsupport::kDirMark;
        directory += '/';
      }
      for (const json& file : disk["files"]) {
        if (file["status"] == "skipped" || file["status"] == "replaced") continue;
        kept.push_back(directory + file["name"].get<std::string>());
        expected[kept.back()] = testsupport::asString(imagebuilder::padToClusters(
            nameimages::windowsNamesContent(disk["index"], file["entry"])));
      }
    }
    EXPECT_EQ(kept, row.kept);
    EXPECT_PRED_FORMAT2(sameTree, caseFolded(run.tree), caseFolded(expected));
    EXPECT_EQ(run.tree.size(), expected.size());
  }
}

// A broken chain under a name Windows passes over ends nothing there: the
// run goes on, as the --windows report that the page's zip follows says,
// and writes what it writes when the name is one every host passes over.
TEST(WindowsNames, ABrokenChainUnderARefusedNameEndsNothing) {
  const testsupport::Outcome run =
      testsupport::extractImage(QUILLONFILE_EXE, nameimages::windowsBrokenChain(false));
  const testsupport::Outcome renamed =
      testsupport::extractImage(QUILLONFILE_EXE, nameimages::windowsBrokenChain(true));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_PRED_FORMAT2(sameTree, run.tree, renamed.tree);
  EXPECT_EQ(run.tree.count("000/C.TXT"), 1u);

  testsupport::TempDir images;
  (void)testsupport::writeImage(images.path(), "in.d88", nameimages::windowsBrokenChain(false));
  const testsupport::RunResult checked = testsupport::runProgram(
      QUILLONFILE_CHECK_EXE, {"--json", "--windows", "in.d88"}, images.path());
  const json report = json::parse(checked.out);
  std::vector<std::string> statuses;
  for (const json& file : report["disks"][0]["files"]) {
    statuses.push_back(file["status"]);
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"skipped", "ok"}));
}

}  // namespace
