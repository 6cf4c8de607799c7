// The built quillonfile-check's hashes and sums, against coreutils'
// md5sum, sha1sum and sha256sum and the trees the built quillonfile
// writes: `quillonfile-check --sums ALG a.d88 > SUMS`, then `mkdir out &&
// (cd out && quillonfile ../a.d88 && ALGsum -c ../SUMS)`.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "image_builder.h"
#include "process_runner.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using imagebuilder::Bytes;
using imagebuilder::patternBytes;
using imagebuilder::VolumeBuilder;
using nlohmann::json;
using testsupport::RunResult;
using testsupport::TempDir;

const char* const kSumAlgorithms[] = {"md5", "sha1", "sha256"};

struct HostRun {
  int status = -1;
  std::string out;
};

#ifdef _WIN32
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
#endif

// Whether coreutils can be run here: on the build host itself, or under
// wine on its Unix side.
bool coreutilsHere() {
#ifdef _WIN32
  return !testsupport::unixPathOf(fs::temp_directory_path()).empty();
#else
  return fs::exists("/usr/bin/sha256sum");
#endif
}

// coreutils' `program args...` run in `dir` on the build host, never
// through the emulator that runs the target's programs: under wine, on its
// Unix side (with arguments of ASCII alone, which wine hands on as they
// are).
HostRun runCoreutils(const std::string& program, const std::vector<std::string>& args,
                     const fs::path& dir) {
  HostRun run;
#ifdef _WIN32
  TempDir streams;
  const fs::path out = streams.path() / "out";
  const fs::path status = streams.path() / "status";
  std::string command = "cd " + shellQuoted(testsupport::unixPathOf(dir)) + " && " + program;
  for (const std::string& arg : args) command += " " + shellQuoted(arg);
  command += " > " + shellQuoted(testsupport::unixPathOf(out)) + "; echo $? > " +
             shellQuoted(testsupport::unixPathOf(status));
  if (!testsupport::runOnUnixSide(command)) return run;
  run.status = std::stoi(testsupport::readFile(status));
  run.out = testsupport::readFile(out);
#else
  testsupport::RunOptions options;
  options.hostProgram = true;
  const RunResult result = testsupport::runProgram("/usr/bin/" + program, args, dir, options);
  run.status = result.status;
  run.out = result.out;
#endif
  return run;
}

// coreutils' digest of the file `path` in `dir` by `program`: the start of
// its line, less the backslash that says the name is escaped.
std::string coreutilsDigest(const std::string& program, const std::string& path,
                            const fs::path& dir) {
  std::string line = runCoreutils(program, {"--", path}, dir).out;
  if (!line.empty() && line[0] == '\\') line.erase(0, 1);
  return line.substr(0, line.find(' '));
}

// A line of a list of sums: the digest and the path, coreutils' escapes
// undone.
struct SumLine {
  std::string digest;
  std::string path;
};

std::string unescaped(const std::string& path) {
  std::string plain;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '\\' || i + 1 == path.size()) {
      plain += path[i];
      continue;
    }
    const char next = path[++i];
    plain += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return plain;
}

std::vector<SumLine> parseSums(const std::string& text) {
  std::vector<SumLine> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // A Windows text stream ends its lines in CR LF; a CR of a name is
    // escaped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool escaped = !line.empty() && line[0] == '\\';
    if (escaped) line.erase(0, 1);
    const std::size_t gap = line.find("  ");
    if (gap == std::string::npos) {
      ADD_FAILURE() << "not a line of sums: " << line;
      continue;
    }
    const std::string path = line.substr(gap + 2);
    lines.push_back({line.substr(0, gap), escaped ? unescaped(path) : path});
  }
  return lines;
}

// Names that coreutils escapes (0x5C, alone and as a Shift_JIS second byte,
// LF and CR), Shift_JIS, and the same name written twice: in one disk, and
// on three disks, which -d writes into one directory.
Bytes namesImage() {
  VolumeBuilder zero, one, two;
  zero.addFile("A\\B", "", patternBytes(100, 1));
  zero.addFile("\x83\x5C", "TXT", patternBytes(1500, 2));  // "ソ", 83 5C
  zero.addFile("L\nF", "", patternBytes(10, 3));
  zero.addFile("C\rR", "", patternBytes(10, 4));
  zero.addFile("B\\\n\rS", "", patternBytes(10, 5));
  zero.addFile("\x83\x51\x81\x5B\x83\x80", "DAT", patternBytes(3000, 6));  // "ゲーム"
  zero.addFile("SAME", "", patternBytes(2048, 7));
  zero.addFile("SAME", "", patternBytes(10, 8));
  one.addFile("SAME", "", patternBytes(5000, 9));
  one.addFile("\x95\x5C", "", patternBytes(10, 10));  // "表", 95 5C
  two.addFile("ONLY2", "BIN", patternBytes(4096, 11));
  two.addFile("SAME", "", patternBytes(1, 12));
  return imagebuilder::buildImage({zero.toDisk("ZERO"), one.toDisk("ONE"), two.toDisk("TWO")});
}

// A chain that breaks after two clusters: the run writes them, then ends
// before the rest of the disk and the next disk.
Bytes brokenImage() {
  VolumeBuilder zero, one;
  zero.addFile("FIRST", "", patternBytes(100, 1));
  const std::vector<int> bad = zero.addFile("BAD", "", patternBytes(3000, 2));
  zero.setLink(bad[1], 400);
  zero.addFile("LATER", "", patternBytes(100, 3));
  one.addFile("NEVER", "", patternBytes(100, 4));
  return imagebuilder::buildImage({zero.toDisk("ZERO"), one.toDisk("ONE")});
}

struct SumsCase {
  const char* name;
  std::function<Bytes()> image;
  std::vector<std::string> flags;
  int checkStatus;
  int runStatus;
};

// The recipe, for each algorithm: the list checks every file the run
// leaves, and names no other; it is the very text coreutils writes of the
// tree, in the same order, escapes and all.
TEST(Sums, CoreutilsChecksTheExtraction) {
  if (!coreutilsHere()) GTEST_SKIP() << "coreutils' sha256sum is not at hand";
  const std::vector<SumsCase> cases = {
      {"names, a directory per disk", namesImage, {}, 1, 0},
      {"names, -d", namesImage, {"-d"}, 1, 0},
      {"a broken chain, a directory per disk", brokenImage, {}, 1, 1},
      {"a broken chain, -d", brokenImage, {"-d"}, 1, 1},
  };
  for (const SumsCase& row : cases) {
    for (const char* algorithm : kSumAlgorithms) {
      SCOPED_TRACE(std::string(row.name) + ", " + algorithm);
      TempDir dir;
      (void)testsupport::writeImage(dir.path(), "a.d88", row.image());
      std::vector<std::string> args = {"--sums", algorithm};
      args.insert(args.end(), row.flags.begin(), row.flags.end());
      args.push_back("a.d88");
      const RunResult sums = testsupport::runProgram(QUILLONFILE_CHECK_EXE, args, dir.path());
      ASSERT_EQ(sums.status, row.checkStatus) << sums.err;
      EXPECT_EQ(sums.err, "");
      {
        std::ofstream file(dir.path() / "SUMS", std::ios::binary);
        file << sums.out;
      }
      const fs::path out = dir.path() / "out";
      fs::create_directory(out);
      std::vector<std::string> runArgs = {"../a.d88"};
      runArgs.insert(runArgs.end(), row.flags.begin(), row.flags.end());
      EXPECT_EQ(testsupport::runProgram(QUILLONFILE_EXE, runArgs, out).status, row.runStatus);

      const HostRun checked =
          runCoreutils(std::string(algorithm) + "sum", {"--strict", "-c", "../SUMS"}, out);
      EXPECT_EQ(checked.status, 0) << checked.out;
      const std::vector<SumLine> lines = parseSums(sums.out);
      std::set<std::string> files;
      for (const auto& [path, content] : testsupport::readTree(out)) {
        if (content != testsupport::kDirMark) files.insert(path);
      }
      ASSERT_EQ(lines.size(), files.size()) << "one line for each file the run leaves";
      for (const SumLine& line : lines) {
#ifdef _WIN32
        EXPECT_TRUE(fs::is_regular_file(out / fs::u8path(line.path))) << line.path;
#else
        EXPECT_EQ(files.count(line.path), 1u) << line.path;
#endif
      }
#ifndef _WIN32
      std::vector<std::string> paths = {"--"};
      for (const SumLine& line : lines) paths.push_back(line.path);
      EXPECT_EQ(runCoreutils(std::string(algorithm) + "sum", paths, out).out, sums.out);
#endif
    }
  }
}

#ifndef _WIN32
// --windows: the names as Windows makes them of the Shift_JIS bytes, in
// UTF-8, without the names it refuses, and a name equal to an earlier one
// but for case lists the later file under its own name. The digests are
// coreutils' of this host's tree, which holds the same bytes under the
// disk's own names.
TEST(Sums, WindowsNamesInUtf8) {
  if (!coreutilsHere()) GTEST_SKIP() << "coreutils' sha256sum is not at hand";
  VolumeBuilder v;
  v.addFile("\x83\x51\x81\x5B\x83\x80", "DAT", patternBytes(3000, 1));  // "ゲーム"
  v.addFile("abc", "", patternBytes(10, 2));
  v.addFile("ABC", "", patternBytes(20, 3));
  v.addFile("A*B", "", patternBytes(30, 4));
  v.addFile("\x83\x5C", "", patternBytes(40, 5));  // "ソ"
  TempDir dir;
  (void)testsupport::writeImage(dir.path(), "a.d88", imagebuilder::buildImage({v.toDisk("W")}));
  const fs::path out = dir.path() / "out";
  fs::create_directory(out);
  ASSERT_EQ(testsupport::runProgram(QUILLONFILE_EXE, {"../a.d88"}, out).status, 0);
  const auto digestOf = [&out](const std::string& path) {
    return coreutilsDigest("sha256sum", path, out);
  };
  const std::string expected = digestOf("000/\x83\x51\x81\x5B\x83\x80.DAT") +
                               "  000/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.DAT\n" +
                               digestOf("000/ABC") + "  000/ABC\n" + digestOf("000/\x83\x5C") +
                               "  000/\xE3\x82\xBD\n";
  const RunResult sums = testsupport::runProgram(
      QUILLONFILE_CHECK_EXE, {"--sums", "sha256", "--windows", "a.d88"}, dir.path());
  EXPECT_EQ(sums.status, 1);
  EXPECT_EQ(sums.out, expected);
}
#endif

// The hashes of every object a digest is told of, from the raw text:
// their keys in their order, and the document without them.
std::vector<std::string> hashKeysInOrder(const std::string& text) {
  std::vector<std::string> keys;
  const std::regex object("\"hashes\":\\{([^}]*)\\}");
  const std::regex key("\"([a-z0-9]+)\":\"[0-9a-f]+\"");
  for (auto found = std::sregex_iterator(text.begin(), text.end(), object);
       found != std::sregex_iterator(); ++found) {
    const std::string members = (*found)[1];
    std::string names;
    for (auto k = std::sregex_iterator(members.begin(), members.end(), key);
         k != std::sregex_iterator(); ++k) {
      names += (names.empty() ? "" : ",") + (*k)[1].str();
    }
    keys.push_back(names);
  }
  return keys;
}

// The digests of `--json --hash all` against coreutils': each file the run
// leaves, of the bytes in the tree; the image, of its file, read from a
// path or as the standard input; a disk, of its tracks 1 to 79.
TEST(Hashes, AsCoreutilsHashTheTreeTheImageAndTheDisk) {
  if (!coreutilsHere()) GTEST_SKIP() << "coreutils' sha256sum is not at hand";
  VolumeBuilder whole;
  whole.addFile("README", "TXT", patternBytes(100, 1));
  whole.addFile("DATA", "BIN", patternBytes(9000, 2));
  TempDir dir;
  const Bytes image = imagebuilder::buildImage({whole.toDisk("WHOLE")});
  (void)testsupport::writeImage(dir.path(), "a.d88", image);
  Bytes tracks = whole.dataArea();
  tracks.erase(tracks.begin(), tracks.begin() + 5 * 1024);
  (void)testsupport::writeImage(dir.path(), "tracks.bin", tracks);
  const fs::path out = dir.path() / "out";
  fs::create_directory(out);
  ASSERT_EQ(testsupport::runProgram(QUILLONFILE_EXE, {"../a.d88"}, out).status, 0);

  testsupport::RunOptions fromStandardInput;
  fromStandardInput.standardInputFile = dir.path() / "a.d88";
  const RunResult piped = testsupport::runProgram(
      QUILLONFILE_CHECK_EXE, {"--json", "--hash", "all", "-"}, dir.path(), fromStandardInput);
  const RunResult named =
      testsupport::runProgram(QUILLONFILE_CHECK_EXE, {"--json", "--hash=all", "a.d88"}, dir.path());
  ASSERT_EQ(named.status, 0) << named.err;
  ASSERT_EQ(piped.status, 0) << piped.err;
  const json report = json::parse(named.out);
  EXPECT_EQ(json::parse(piped.out)["hashes"], report["hashes"]);
  for (const char* algorithm : kSumAlgorithms) {
    SCOPED_TRACE(algorithm);
    const std::string program = std::string(algorithm) + "sum";
    const auto digestOf = [&program](const std::string& path, const fs::path& in) {
      return coreutilsDigest(program, path, in);
    };
    EXPECT_EQ(report["hashes"][algorithm], digestOf("a.d88", dir.path()));
    EXPECT_EQ(report["disks"][0]["hashes"][algorithm], digestOf("tracks.bin", dir.path()));
    for (const json& file : report["disks"][0]["files"]) {
      EXPECT_EQ(file["hashes"][algorithm], digestOf("000/" + file["name"].get<std::string>(), out))
          << file["name"];
    }
  }
  // CRC-32 has no coreutils program: its digest is CRC-32/ISO-HDLC's as
  // the hash test vectors hold it, in eight lower-case digits.
  EXPECT_TRUE(
      std::regex_match(report["hashes"]["crc32"].get<std::string>(), std::regex("[0-9a-f]{8}")));
}

// Only the algorithms asked for, in the report's order whatever order they
// are given in, for the image, each disk and each file the run writes; a
// file it does not write has none; without --hash, nothing at all.
TEST(Hashes, OnlyWhatIsAskedForAndWhereTheRunWrites) {
  VolumeBuilder v;
  v.addFile("KEPT", "", patternBytes(100, 1));
  v.addFile("A/B", "", patternBytes(100, 2));  // passed over
  const std::vector<int> bad = v.addFile("BAD", "", patternBytes(3000, 3));
  v.setLink(bad[0], 400);
  v.addFile("LATER", "", patternBytes(100, 4));  // not reached
  TempDir dir;
  (void)testsupport::writeImage(dir.path(), "a.d88", imagebuilder::buildImage({v.toDisk("V")}));
  struct Row {
    std::vector<std::string> args;
    std::string keys;
  };
  const std::vector<Row> rows = {
      {{"--hash", "sha256,crc32"}, "crc32,sha256"},
      {{"--hash", "md5", "--hash", "sha1,md5"}, "md5,sha1"},
      {{"--hash", "all"}, "crc32,md5,sha1,sha256"},
      {{"--hash", "sha1,all"}, "crc32,md5,sha1,sha256"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keys);
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.push_back("a.d88");
    const RunResult result = testsupport::runProgram(QUILLONFILE_CHECK_EXE, args, dir.path());
    EXPECT_EQ(result.status, 1) << result.err;
    // The image, its disk, KEPT and BAD, the chain the run writes before
    // it ends.
    EXPECT_EQ(hashKeysInOrder(result.out), std::vector<std::string>(4, row.keys));
    const json report = json::parse(result.out);
    std::vector<bool> hashed;
    for (const json& file : report["disks"][0]["files"]) hashed.push_back(file.contains("hashes"));
    EXPECT_EQ(hashed, (std::vector<bool>{true, false, true, false}));
  }
  const RunResult plain =
      testsupport::runProgram(QUILLONFILE_CHECK_EXE, {"--json", "a.d88"}, dir.path());
  EXPECT_EQ(plain.out.find("hashes"), std::string::npos);
}

}  // namespace
