// The checker on any input: index, load and report every disk as the run
// would, under one of the two name rules and one of the two directory
// layouts, with every hash or none (the input's length chooses); render
// the table and the JSON, and with the hashes the sums. The JSON must
// always be a valid document and count the files it lists; no line of the
// table may be longer than 200 bytes; each file the run writes has its
// hashes, and no other, and each line of the sums names a digest.
//
// A small input can make a report of 64 disks of missing sectors, megabytes
// of text that say the same of every disk: only the first four disks are
// checked (enough for disks that repeat or carry over an earlier one's
// bytes), the first two rendered, and both forms are checked piece by piece
// as they are written, without building the document. That keeps each
// input to a few milliseconds, so that the fuzzer explores.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "check/check_report.h"
#include "check/written_hashes.h"
#include "common/hashes.h"
#include "fuzz_support.h"
#include "image/disk_image.h"
#include "report/check_json.h"
#include "report/check_sums.h"
#include "report/check_table.h"

namespace {

std::filesystem::path imagePath;

constexpr std::size_t kMaxLineBytes = 200;
// Enough for the disks that repeat an earlier one, and for the findings
// that name a later disk.
constexpr std::size_t kRenderedDisks = 2;
constexpr int kCheckedDisks = 4;

// Validates a piece of the document without building it, taking what the
// checks need: "ok" and the summary's count of files from the head, the
// objects of a disk's "files" array.
class DocumentReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool ok = false;
  std::size_t summaryFiles = 0;
  std::size_t files = 0;

  bool null() override { return true; }
  bool boolean(bool value) override {
    if (depth_ == 1 && key_[1] == "ok") ok = value;
    return true;
  }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t value) override {
    if (depth_ == 2 && key_[1] == "summary" && key_[2] == "files") {
      summaryFiles = static_cast<std::size_t>(value);
    }
    return true;
  }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool key(string_t& name) override {
    if (depth_ <= 2) key_[depth_] = name;
    return true;
  }
  bool start_object(std::size_t) override {
    if (depth_ == 2 && inFiles_) ++files;
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 1 && key_[1] == "files") inFiles_ = true;
    ++depth_;
    return true;
  }
  bool end_array() override {
    if (--depth_ == 1) inFiles_ = false;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  int depth_ = 0;
  std::string key_[3];
  bool inFiles_ = false;
};

bool read(const std::string& text, std::size_t from, DocumentReader& reader) {
  return nlohmann::json::sax_parse(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                                   &reader);
}

// Checks the JSON document as writeJson() hands it on: its head (closed
// here), each disk's object, its end.
class JsonChecker {
 public:
  explicit JsonChecker(const check::ImageReport& report) : report_(report) {}
  void take(const std::string& piece) {
    if (pieces_++ == 0) {
      DocumentReader head;
      FUZZ_CHECK(read(piece + "]}", 0, head));
      FUZZ_CHECK(head.ok == report_.ok);
      expectedFiles_ = head.summaryFiles;
      return;
    }
    if (piece == "]}\n") {
      ended_ = true;
      return;
    }
    FUZZ_CHECK(!ended_);
    const std::size_t start = pieces_ > 2 ? 1 : 0;  // the comma between disks
    FUZZ_CHECK(start == 0 || piece[0] == ',');
    DocumentReader disk;
    FUZZ_CHECK(read(piece, start, disk));
    files_ += disk.files;
  }
  void finish() const {
    FUZZ_CHECK(ended_);
    FUZZ_CHECK(files_ == expectedFiles_);
  }

 private:
  const check::ImageReport& report_;
  std::size_t pieces_ = 0;
  std::size_t expectedFiles_ = 0;
  std::size_t files_ = 0;
  bool ended_ = false;
};

// Each file the run writes has a digest of each algorithm, and no other.
void checkHashes(const check::ImageReport& report) {
  FUZZ_CHECK(report.hashes.size() == hashes::kAlgorithmCount);
  for (const check::DiskReport& disk : report.disks) {
    FUZZ_CHECK(disk.hashes.size() == hashes::kAlgorithmCount);
    for (const check::FileReport& file : disk.files) {
      FUZZ_CHECK(file.hashes.size() == (check::runWrites(file) ? hashes::kAlgorithmCount : 0u));
    }
  }
}

// A line of the sums: 64 hexadecimal digits (after a backslash when the
// path is escaped), two spaces and a path.
void checkSumsPiece(const std::string& piece) {
  FUZZ_CHECK(!piece.empty() && piece.back() == '\n');
  std::size_t start = 0;
  for (std::size_t end = piece.find('\n'); end != std::string::npos;
       start = end + 1, end = piece.find('\n', start)) {
    const std::size_t digest = piece[start] == '\\' ? start + 1 : start;
    FUZZ_CHECK(end > digest + 66 && piece.compare(digest + 64, 2, "  ") == 0);
    FUZZ_CHECK(piece.find_first_not_of("0123456789abcdef", digest) == digest + 64);
  }
}

void checkTextPiece(const std::string& piece) {
  FUZZ_CHECK(!piece.empty() && piece.back() == '\n');
  std::size_t start = 0;
  for (std::size_t end = piece.find('\n'); end != std::string::npos;
       start = end + 1, end = piece.find('\n', start)) {
    FUZZ_CHECK(end - start <= kMaxLineBytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imagePath = makeSandbox("quillonfile-fuzz-check") / "in.d88";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!writeInput(imagePath, data, size)) return 0;
  check::CheckOptions options;
  options.makeSubdirs = size % 2 == 0;
  options.rules = size % 4 < 2 ? PathRules::kPosix : PathRules::kWindows;
  options.diskLimit = kCheckedDisks;
  const bool hashed = size % 8 >= 4;
  if (hashed) check::hashWrittenBytes(hashes::AlgorithmSet::all(), options);
  DiskImage image;
  FUZZ_CHECK(image.open(imagePath.string().c_str()));
  check::ImageReport report = check::checkImage(image, "in.d88", options);
  if (hashed) {
    check::hashImageBytes(image, hashes::AlgorithmSet::all(), report);
    checkHashes(report);
  }
  if (report.disks.size() > kRenderedDisks) report.disks.resize(kRenderedDisks);
  if (hashed) report::writeSums(report, hashes::Algorithm::kSha256, options.rules, checkSumsPiece);
  JsonChecker json(report);
  report::writeJson(report, [&json](const std::string& piece) { json.take(piece); });
  json.finish();
  report::writeText(report, checkTextPiece);
  return 0;
}
