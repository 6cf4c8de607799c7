// The checker on any input: index, load and report every disk as the run
// would, under both name rules and both directory layouts; render the table
// and the JSON. The JSON must always be a valid document, and one of a
// sensible size must count the files it lists.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "check/check_report.h"
#include "check/render.h"
#include "d88/d88_image.h"
#include "fuzz_support.h"

namespace {

std::filesystem::path imagePath;

// Reading the whole document back is slow for the long ones (64 disks of
// missing sectors); below this size it is read back and its counts checked.
constexpr std::size_t kParsedDocumentBytes = 64 * 1024;

void checkOnce(const check::CheckOptions& options) {
  D88Image image;
  FUZZ_CHECK(image.open(imagePath.string().c_str()));
  const check::ImageReport report = check::checkImage(image, "in.d88", options);
  const std::string text = check::renderText(report);
  FUZZ_CHECK(!text.empty() && text.back() == '\n');
  const std::string document = check::renderJson(report);
  FUZZ_CHECK(nlohmann::json::accept(document));
  if (document.size() > kParsedDocumentBytes) return;
  const nlohmann::json parsed = nlohmann::json::parse(document, nullptr, false);
  FUZZ_CHECK(!parsed.is_discarded());
  std::size_t files = 0;
  for (const nlohmann::json& disk : parsed["disks"]) files += disk["files"].size();
  FUZZ_CHECK(parsed["summary"]["files"].get<std::size_t>() == files);
  FUZZ_CHECK(parsed["ok"].get<bool>() == report.ok);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imagePath = makeSandbox("quillonfile-fuzz-check") / "in.d88";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!writeInput(imagePath, data, size)) return 0;
  check::CheckOptions options;
  checkOnce(options);
  options.makeSubdirs = false;
  options.rules = PathRules::kWindows;
  checkOnce(options);
  return 0;
}
