#include "web/mend_view.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/json_writer.h"
#include "report/mend_sentences.h"
#include "report/mend_words.h"
#include "report/phrases.h"
#include "volume/volume.h"
#include "web/mend_states.h"
#include "web/page_view.h"

namespace web {

namespace {

// "a", "a and b", "a, b and c"
std::string andList(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

// "track 12 R3"; on track 0, that the run never reads it.
std::string sectorName(int cluster) {
  const int track = vol::trackOf(cluster);
  std::string name =
      "track " + std::to_string(track) + " R" + std::to_string(vol::sectorIdOf(cluster));
  return track == 0 ? name + ", never read by the run" : name;
}

std::string captionSentence() {
  return "Each cell a sector of the volume's geometry (tracks 0 to " +
         std::to_string(vol::kTrackCount - 1) + " across, R" + std::to_string(vol::kFirstSectorId) +
         " to R" + std::to_string(vol::kLastSectorId) +
         " down), in the colour of the input OUT took it from and marked by its state; track 0, "
         "which the run never reads, by R alone, whatever ID its sectors have.";
}

// The names of the inputs as the cells tell them.
class CellWords {
 public:
  explicit CellWords(const mend::MendReport& report) {
    for (const mend::InputSummary& input : report.inputs) names.push_back(input.path);
  }

  // "no clean copy: one read with an error taken; taken from a.d88; a.d88:
  // a CRC error in the data field (status 0xB0); b.d88: no copy"
  std::string description(const mend::DiskMend& disk, int cluster, const MendCell& cell) const {
    std::string out = wordOf(kMendStateWords, cell.state).sentence;
    const std::string source = sourceText(cell);
    if (!source.empty()) out += "; " + source;
    // A mend that kept no readings tells only where each sector came from.
    if (disk.readings.empty()) return out;
    for (std::size_t k = 0; k < names.size(); ++k) {
      out += "; " + names[k] + ": " + readingText(disk, cluster, cell, static_cast<int>(k));
    }
    return out;
  }

  // "a.d88: 268 sectors taken"
  std::string legendSentence(const mend::DiskMend& disk, std::size_t input) const {
    if (!disk.oldSize[input]) return names[input] + ": " + noDisk(disk);
    return names[input] + ": " + report::plural(disk.from[input], "sector", "sectors") + " taken";
  }

  const std::vector<std::string>& inputNames() const { return names; }

 private:
  static std::string noDisk(const mend::DiskMend& disk) {
    return "no disk " + std::to_string(disk.index);
  }

  std::string sourceText(const MendCell& cell) const {
    if (cell.source == mend::kNoSource) return "";
    if (cell.source == mend::kRebuiltSource) {
      std::vector<std::string> voters;
      if (cell.rebuilt != nullptr) {
        for (const int input : mend::inputsOf(cell.rebuilt->copies)) {
          voters.push_back(names[static_cast<std::size_t>(input)]);
        }
      }
      return "rebuilt from " + andList(voters);
    }
    return "taken from " + names[static_cast<std::size_t>(cell.source)];
  }

  // How input `input` read the sector; of a clean copy in a conflict, whether
  // its bytes are those taken.
  static std::string readingText(const mend::DiskMend& disk, int cluster, const MendCell& cell,
                                 int input) {
    if (!disk.oldSize[static_cast<std::size_t>(input)]) return noDisk(disk);
    const mend::SectorReading& reading =
        mend::readingOf(disk, vol::trackOf(cluster), vol::sectorIdOf(cluster), input);
    std::string out = report::readingSentence(reading);
    if (cell.conflict == nullptr || !reading.clean) return out;
    for (const std::vector<int>& group : cell.conflict->groups) {
      bool inGroup = false;
      bool taken = false;
      for (const int member : group) {
        inGroup = inGroup || member == input;
        taken = taken || member == cell.conflict->taken;
      }
      if (inGroup) return out + (taken ? ", the bytes taken" : ", other bytes");
    }
    return out;
  }

  std::vector<std::string> names;
};

// What a cell's description is made of, as bytes: its state, where OUT
// took it from, the inputs a rebuild took, and each input's reading (or
// that it lacks the disk, with the disk's number), and in a conflict its
// groups; cells alike in these are told alike, and the text is made once
// for them. Written into a buffer of their own, as there are 25,600 cells
// to a large image.
class CellFacts {
 public:
  // The cell's facts; empty where they do not fit, for more inputs than a
  // mend takes.
  std::string_view of(const mend::DiskMend& disk, int cluster, const MendCell& cell) {
    size = 0;
    full = false;
    byte(static_cast<int>(cell.state));
    byte(cell.source);
    word(cell.rebuilt != nullptr ? cell.rebuilt->copies : 0);
    const int track = vol::trackOf(cluster);
    const int r = vol::sectorIdOf(cluster);
    const std::size_t inputs = disk.readings.empty() ? 0 : disk.oldSize.size();
    for (std::size_t k = 0; k < inputs; ++k) {
      if (!disk.oldSize[k]) {
        byte(mend::kNoSource);
        word(static_cast<std::uint32_t>(disk.index));
        continue;
      }
      const mend::SectorReading& reading = mend::readingOf(disk, track, r, static_cast<int>(k));
      byte(reading.held | reading.full << 1 | reading.clean << 2);
      byte(reading.status);
      byte(reading.deleted);
      byte(reading.bytes);
      byte(reading.bytes >> 8);
    }
    if (cell.conflict != nullptr) {
      for (const std::vector<int>& group : cell.conflict->groups) {
        for (const int member : group) byte(member);
        byte(mend::kNoSource);
      }
      byte(cell.conflict->taken);
    }
    return full ? std::string_view() : std::string_view(bytes, size);
  }

 private:
  // The state, the source and the rebuild's inputs; each input's reading;
  // a conflict's groups, each input in one, each group ended, and the one
  // taken.
  static constexpr std::size_t kMost = 6 + 5 * mend::kMaxInputs + 2 * mend::kMaxInputs + 1;
  void byte(int value) {
    full = full || size == kMost;
    if (!full) bytes[size++] = static_cast<char>(value & 0xFF);
  }
  void word(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) byte(static_cast<int>(value >> shift));
  }
  char bytes[kMost] = {};
  std::size_t size = 0;
  bool full = false;
};

// Each description once, in the order first met; a cell's found by its
// facts, and made only for the first cell of its facts.
class Descriptions {
 public:
  int indexOf(const mend::DiskMend& disk, int cluster, const MendCell& cell,
              const CellWords& words) {
    const std::string_view facts = cellFacts.of(disk, cluster, cell);
    if (facts.empty()) return indexOfText(words.description(disk, cluster, cell));
    // Most cells are told as the one before them is.
    if (facts == previousFacts) return previous;
    previousFacts.assign(facts.data(), facts.size());
    const auto known = byFacts.find(previousFacts);
    if (known != byFacts.end()) return previous = known->second;
    previous = indexOfText(words.description(disk, cluster, cell));
    byFacts.emplace(previousFacts, previous);
    return previous;
  }
  const std::vector<std::string>& all() const { return texts; }

 private:
  int indexOfText(std::string text) {
    const auto [at, added] = byText.emplace(std::move(text), static_cast<int>(texts.size()));
    if (added) texts.push_back(at->first);
    return at->second;
  }

  CellFacts cellFacts;
  std::string previousFacts;
  int previous = -1;
  std::unordered_map<std::string, int> byFacts;
  std::unordered_map<std::string, int> byText;
  std::vector<std::string> texts;
};

void writeFrom(int source, JsonWriter& json) {
  if (source == mend::kNoSource) {
    json.string(kNoSourceWord);
  } else if (source == mend::kRebuiltSource) {
    json.string(report::kRebuiltSourceWord);
  } else {
    json.number(source);
  }
}

void writeDisk(const mend::DiskMend& disk, const CellWords& words, Descriptions& descriptions,
               JsonWriter& json) {
  const std::vector<MendCell> cells = mendCells(disk);
  json.beginObject();
  json.key("index").number(disk.index);
  json.key("title").string("Disk " + std::to_string(disk.index));
  json.key("label").string("Where OUT's sectors of disk " + std::to_string(disk.index) +
                           " came from");
  json.key("legend").beginArray();
  for (std::size_t k = 0; k < words.inputNames().size(); ++k) {
    json.string(words.legendSentence(disk, k));
  }
  json.endArray();
  json.key("from").beginArray();
  for (const MendCell& cell : cells) writeFrom(cell.source, json);
  json.endArray();
  json.key("states").beginArray();
  for (const MendCell& cell : cells) json.number(static_cast<int>(cell.state));
  json.endArray();
  json.key("cells").beginArray();
  for (std::size_t c = 0; c < cells.size(); ++c) {
    json.number(descriptions.indexOf(disk, static_cast<int>(c), cells[c], words));
  }
  json.endArray();
  json.endObject();
}

}  // namespace

std::string mendViewJson(const mend::MendReport& report) {
  const CellWords words(report);
  Descriptions descriptions;
  std::string out;
  JsonWriter json(out);
  json.beginObject();
  writeGeometry(json);
  json.key("caption").string(captionSentence());
  json.key("hint").string(
      "Point at a sector, or move through them with the arrow keys, to see where OUT took it "
      "from and how each input read it.");
  json.key("names").beginArray();
  for (int c = 0; c < vol::kClusterCount; ++c) json.string(sectorName(c));
  json.endArray();
  json.key("inputs").strings(words.inputNames());
  writeMarkedWords(kMendStateWords, json.key("states"));
  json.key("disks").beginArray();
  for (const mend::DiskMend& disk : report.disks) writeDisk(disk, words, descriptions, json);
  json.endArray();
  json.key("descriptions").strings(descriptions.all());
  json.endObject();
  return out;
}

}  // namespace web
