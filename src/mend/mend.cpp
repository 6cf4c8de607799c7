#include "mend/mend.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>

#include "common/little_endian.h"
#include "d88/d88_layout.h"
#include "d88/sector_status.h"
#include "volume/volume.h"

namespace mend {

namespace {

// DiskHeader: the bytes kept as the input has them (name, the reserved
// bytes, write protection, media), then the size and the track table, which
// OUT's layout decides.
constexpr int kHeaderKeptBytes = d88::kHeaderDiskSizeOffset;
// Past this N the nominal size exceeds what the 16-bit data size can hold.
constexpr int kLargestHoldableSizeCode = 9;
constexpr std::int64_t kLargestOffset = INT32_MAX;

std::int64_t nominalSize(int n) {
  return n <= kLargestHoldableSizeCode ? std::int64_t{d88::kBaseSectorSize} << n : INT64_MAX;
}

std::uint32_t keyCode(const TrackRecord& record) {
  return static_cast<std::uint32_t>(record.c) << 24 | static_cast<std::uint32_t>(record.h) << 16 |
         static_cast<std::uint32_t>(record.r) << 8 | static_cast<std::uint32_t>(record.n);
}

// One input's copy of a sector: the first of its ID in the track, which is
// the one the run reads.
struct Copy {
  int input = 0;
  const TrackRecord* record = nullptr;
  int held = 0;  // data bytes the image holds
  bool full = false;
  bool clean = false;
  // Full, and read with a data CRC error: the data field came off the disk
  // whole, some bits of it perhaps wrong.
  bool votes = false;
};

// One input's disk of the pairing, track by track.
struct InputDisk {
  bool present = false;
  std::int64_t offset = 0;
  std::int32_t sizeField = 0;
  unsigned char header[kHeaderKeptBytes] = {};
  // Per track; their room is kept from disk to disk, so that a mend
  // allocates for the longest tracks only.
  std::vector<TrackRecords> tracks;
  // Per track: an earlier track's entry names the same offset.
  bool sharesOffset[DiskImage::kTrackCount] = {};
};

// A record OUT gets, with the bytes of its data it copies.
struct OutRecord {
  int input = 0;
  const TrackRecord* record = nullptr;
  int held = 0;
  // A rebuilt sector: its note in the disk's `rebuilt`, its copies in the
  // track's `copies`, and where the positions of their records start in
  // the disk's `voterPositions`; `record` is the earliest voter's. -1
  // otherwise.
  int rebuilt = -1;
  std::size_t sector = 0;
  std::size_t voters = 0;
};

// OUT's disk as it is written: where it starts, and its header, whose size
// and track table are filled in as its tracks are written.
struct DiskLayout {
  std::int64_t start = 0;
  unsigned char header[d88::kHeaderSize] = {};
  // Each track written, by the first input record it took, with its offset
  // in OUT's disk; the records of every track.
  struct Placed {
    int track;
    std::int64_t firstPosition;
    std::uint32_t offset;
  };
  std::vector<Placed> placed;
  const std::vector<std::vector<OutRecord>>* records = nullptr;
};

int& sourceOf(SourceTable& sources, int track, int r) {
  return sources[static_cast<std::size_t>(track)]
                [static_cast<std::size_t>(r - vol::kFirstSectorId)];
}

// Where OUT's copy of each sector of the volume's geometry came from: the
// first record of its ID in OUT's track, which is the one the run reads.
// Track 0 is never read: there each R tells where OUT's first record of
// that R came from.
void noteSources(const std::vector<std::vector<OutRecord>>& tracks, SourceTable& sources) {
  for (auto& track : sources) track.fill(kNoSource);
  for (int t = 0; t < vol::kTrackCount; ++t) {
    for (const OutRecord& out : tracks[static_cast<std::size_t>(t)]) {
      const TrackRecord& record = *out.record;
      if (!isSourcesSector({t, record.c, record.h, record.r, record.n})) continue;
      int& source = sourceOf(sources, t, record.r);
      if (source == kNoSource) source = out.rebuilt >= 0 ? kRebuiltSource : out.input;
    }
  }
}

bool sameSector(const SectorKey& a, const SectorKey& b) {
  return a.track == b.track && a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n;
}

// A merged track cut back to the records a scan takes: the notes of the
// sectors whose copy was left out go too, so that the report names only
// what OUT holds (those of the volume's geometry are then missing).
void forgetLeftOut(int track, const std::vector<OutRecord>& records, std::size_t kept,
                   DiskMend& mend) {
  const auto keyOf = [track](const OutRecord& out) {
    const TrackRecord& r = *out.record;
    return SectorKey{track, r.c, r.h, r.r, r.n};
  };
  const auto isLeftOut = [&](const SectorKey& key) {
    if (key.track != track) return false;
    const auto end = records.begin() + static_cast<std::ptrdiff_t>(kept);
    return std::none_of(records.begin(), end,
                        [&](const OutRecord& out) { return sameSector(keyOf(out), key); });
  };
  const auto drop = [&isLeftOut](auto& notes) {
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [&](const auto& note) { return isLeftOut(note.sector); }),
                notes.end());
  };
  drop(mend.conflicts);
  drop(mend.fromErrors);
  drop(mend.rebuilt);
  drop(mend.shortCopies);
}

int heldBytes(const TrackRecord& record, std::int64_t imageSize) {
  if (record.data.inImage) return record.dataSize;
  return static_cast<int>(
      std::clamp<std::int64_t>(imageSize - record.dataPosition(), 0, record.dataSize));
}

// Whether the first `size` bytes of the data of `ra` in `a` and of `rb` in
// `b` are the same.
bool sameBytes(DiskImage& a, const TrackRecord& ra, DiskImage& b, const TrackRecord& rb, int size) {
  unsigned char left[4096];
  unsigned char right[4096];
  for (int at = 0; at < size;) {
    const int chunk = std::min<int>(size - at, static_cast<int>(sizeof left));
    if (a.readRecordData(ra, at, left, chunk, chunk) != chunk ||
        b.readRecordData(rb, at, right, chunk, chunk) != chunk ||
        std::memcmp(left, right, static_cast<std::size_t>(chunk)) != 0) {
      return false;
    }
    at += chunk;
  }
  return true;
}

// A sector is rebuilt 64 bits at a time: for each bit, how many voters
// hold a 1, as a binary number whose bit l is level l's word. The words
// are the sector's bytes as the host lays them in memory, copied there and
// back with memcpy: each bit is counted and decided in its own place, so
// the host's byte order does not matter.
constexpr int kCountLevels = 5;
static_assert((1 << kCountLevels) > kMaxInputs, "a count of every input fits the levels");

// Adds the ones of `size` bytes (a multiple of 8) to the counts of their
// words: a ripple-carry add of one bit to each count, 64 counts at once.
void countOnes(const unsigned char* bytes, std::size_t size, std::uint64_t* counts) {
  for (std::size_t at = 0; at < size; at += sizeof(std::uint64_t)) {
    std::uint64_t carry = 0;
    std::memcpy(&carry, bytes + at, sizeof carry);
    for (int level = 0; level < kCountLevels && carry != 0; ++level) {
      const std::uint64_t next = counts[level] & carry;
      counts[level] ^= carry;
      carry = next;
    }
    counts += kCountLevels;
  }
}

// The bits of a word whose count equals `k`, and those whose count is
// greater: compared level by level from the highest.
struct CountMasks {
  std::uint64_t equal;
  std::uint64_t greater;
};
CountMasks compareCounts(const std::uint64_t* counts, int k) {
  CountMasks masks{~std::uint64_t{0}, 0};
  for (int level = kCountLevels - 1; level >= 0; --level) {
    if ((k >> level & 1) != 0) {
      masks.equal &= counts[level];
    } else {
      masks.greater |= masks.equal & counts[level];
      masks.equal &= ~counts[level];
    }
  }
  return masks;
}

// How many of the word's eight bytes hold a set bit.
int bytesWithAnyBit(std::uint64_t bits) {
  bits |= bits >> 4;
  bits |= bits >> 2;
  bits |= bits >> 1;
  return static_cast<int>(std::bitset<64>(bits & 0x0101010101010101ull).count());
}

// The sector IDs of one track, each with its index among the track's
// sectors and the last input that held it: open addressing at most half
// full, emptied for the next track by a new generation, not by clearing.
class SectorTable {
 public:
  struct Entry {
    std::uint32_t code = 0;
    std::uint32_t generation = 0;
    std::size_t sector = 0;
    int lastInput = -1;
  };
  // Empties the table, with room for `most` IDs.
  void startTrack(std::size_t most) {
    std::size_t size = kSmallest;
    while (size < 2 * most) size *= 2;
    if (size > entries.size()) {
      entries.assign(size, Entry{});
      generation = 0;
    }
    if (++generation == 0) {
      std::fill(entries.begin(), entries.end(), Entry{});
      generation = 1;
    }
  }
  // The entry of `code`; a new one, `found` false, when the track has not
  // held it yet.
  Entry& entryFor(std::uint32_t code, bool& found) {
    const std::size_t mask = entries.size() - 1;
    std::size_t at = static_cast<std::size_t>((code * kMultiplier) >> 32) & mask;
    while (entries[at].generation == generation && entries[at].code != code) {
      at = (at + 1) & mask;
    }
    Entry& entry = entries[at];
    found = entry.generation == generation;
    if (!found) {
      entry.code = code;
      entry.generation = generation;
    }
    return entry;
  }

 private:
  static constexpr std::size_t kSmallest = 64;
  static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::vector<Entry> entries;
  std::uint32_t generation = 0;
};

class Mender {
 public:
  Mender(const std::vector<DiskImage*>& images, const ByteSink& out, MendReport& mendReport,
         const MendOptions& mendOptions)
      : inputs(images), sink(out), report(mendReport), options(mendOptions) {}
  MendResult run(int& failedInput);

 private:
  bool surveyInput(int input);
  void noteFinding(int input, InputFindingKind kind, int disk, int track);
  bool indexDisk(int input, int disk, InputDisk& out);
  bool indexTrack(int input, int disk, int track, InputDisk& out);
  // Bytes up to `end` belong to a disk OUT takes: they are not trailing.
  void noteUsed(int input, std::int64_t end) {
    std::int64_t& used = usedEnd[static_cast<std::size_t>(input)];
    used = std::max(used, end);
  }
  void noteTrackFindings(int input, int disk, const InputDisk& indexed, int track);
  void noteContainerFindings(int input);
  Copy copyOf(int input, int track, int recordIndex) const;
  bool agree(const Copy& a, const Copy& b) const;
  std::size_t groupCandidates();
  Copy takeCopy(const SectorKey& key, const std::vector<Copy>& copies, DiskMend& mend,
                bool& conflict);
  // Notes a sector taken from a copy that is not clean.
  static void noteUnclean(const SectorKey& key, const Copy& taken, DiskMend& mend);
  bool rebuilds(const std::vector<Copy>& sectorCopies) const;
  OutRecord noteRebuilt(const SectorKey& key, std::size_t sector, DiskMend& mend);
  bool sameRecord(const OutRecord& a, const OutRecord& b, const DiskMend& mend) const;
  bool voteBits(const std::vector<Copy>& sectorCopies, int size, unsigned char* out,
                RebuiltSector& note);
  // The sectors of a track already noted in the disk's readings, by R.
  using NotedRs = std::array<bool, vol::kSectorsPerTrack>;
  static constexpr std::size_t kNotDrawn = SIZE_MAX;
  static std::size_t readingsAt(const SectorKey& key, const DiskMend& mend, NotedRs& noted);
  static void noteReading(const Copy& copy, std::size_t first, DiskMend& mend);
  void takeTrackAlone(int track, int input, DiskMend& mend, std::vector<OutRecord>& out);
  void mendTrack(int track, const std::vector<int>& voters, DiskMend& mend,
                 std::vector<OutRecord>& out, int& cleanInTwo, int& conflicting);
  void compareHeaders(int diskIndex, DiskMend& mend) const;
  MendResult mendDisk(int diskIndex);
  MendResult writeAlone(int first, std::vector<std::vector<OutRecord>>& tracks, DiskMend& mend,
                        DiskLayout& layout);
  MendResult writeTrack(int track, std::vector<OutRecord>& records, DiskMend& mend,
                        DiskLayout& layout);
  MendResult finishDisk(DiskLayout& layout, DiskMend& mend);
  bool put(const unsigned char* bytes, std::size_t size);
  unsigned char* roomFor(std::size_t size);
  bool commit(unsigned char* bytes, std::size_t size);
  // Copies `size` bytes of input `input` from `at` to OUT's end.
  bool copyBytes(int input, std::int64_t at, std::int64_t size);
  // Copies the data bytes OUT takes of the record to OUT's end.
  bool copyData(const OutRecord& record);
  MendResult writeRecord(const OutRecord& record, std::uint32_t count, DiskMend& mend);
  MendResult writeRebuiltData(const OutRecord& record, DiskMend& mend);

  const std::vector<DiskImage*>& inputs;
  const ByteSink& sink;
  MendReport& report;
  const MendOptions options;
  std::vector<int> diskCounts;        // per input, disks kept
  std::vector<std::int64_t> usedEnd;  // per input, the end of what its disks use
  std::vector<InputDisk> disks;       // the current disk index, per input
  std::int64_t written = 0;
  bool readFailed = false;
  int readFailedInput = -1;

  // What the pairing of one track's copies works in, kept from track to
  // track so that a mend makes no allocation per sector.
  struct Slot {
    SectorKey key;
    int input;
    int recordIndex;
    bool duplicate;
    std::size_t sector;  // index into copies
  };
  std::vector<Slot> slots;
  SectorTable sectorTable;
  std::vector<std::vector<Copy>> copies;  // per sector of the track; the first ones in use
  std::vector<int> placedBy;              // per sector, the input that gave it its place
  // The copies takeCopy groups, and its groups: each one's first
  // candidate and size, and each candidate's group.
  std::vector<const Copy*> candidates;
  std::vector<std::size_t> groupFirst;
  std::vector<std::size_t> groupSize;
  std::vector<std::size_t> groupOf;
  std::vector<std::vector<OutRecord>> outTracks;  // OUT's records of the disk, per track
  // The counts of a sector being rebuilt, kCountLevels words per word of
  // its bytes.
  std::vector<std::uint64_t> voteCounts;
  // Of each sector of the disk rebuilt, where its voters' records lie in
  // their inputs.
  std::vector<std::int64_t> voterPositions;
};

void Mender::noteFinding(int input, InputFindingKind kind, int disk, int track) {
  for (InputFinding& finding : report.findings) {
    if (finding.input == input && finding.kind == kind && finding.disk == disk) {
      ++finding.tracks;
      return;
    }
  }
  InputFinding finding;
  finding.input = input;
  finding.kind = kind;
  finding.disk = disk;
  finding.track = track;
  finding.tracks = track >= 0 ? 1 : 0;
  report.findings.push_back(finding);
}

// Finds which of the input's disks hold any record: bytes after the last of
// them, however many headers they chain to, are not a disk.
bool Mender::surveyInput(int input) {
  DiskImage& image = *inputs[static_cast<std::size_t>(input)];
  InputSummary& summary = report.inputs[static_cast<std::size_t>(input)];
  // From the last disk back: the first found with a record is the last
  // kept, and most images need no look at any other.
  int kept = 0;
  TrackRecords records;
  for (int d = image.diskCount() - 1; d >= 0 && kept == 0; --d) {
    (void)image.selectDisk(d);
    for (int t = 0; t < DiskImage::kTrackCount; ++t) {
      image.readTrackRecords(t, records);
      if (!records.records.empty()) {
        kept = d + 1;
        break;
      }
    }
  }
  if (image.readFailed()) return false;
  noteContainerFindings(input);
  std::int64_t pastEnd = 0;
  if (image.diskCount() == DiskImage::kMaxDisks && image.countDisksPastIndex(1, pastEnd) > 0) {
    noteFinding(input, InputFindingKind::kTooManyDisks, -1, -1);
  }
  summary.disks = kept;
  diskCounts[static_cast<std::size_t>(input)] = kept;
  return true;
}

// What was found wrong with the input itself, each told with the track it
// is about (cylinder x 2 + head, as the file gives them), but a copy cut at
// the offsets' limit, which is of the whole image.
void Mender::noteContainerFindings(int input) {
  const DiskImage& image = *inputs[static_cast<std::size_t>(input)];
  for (const ContainerFinding& found : image.containerFindings()) {
    const int track = found.cylinder >= 0 ? found.cylinder * 2 + found.head : -1;
    switch (found.kind) {
      case ContainerFindingKind::kCutFile:
        noteFinding(input, InputFindingKind::kCutFile, 0, track);
        break;
      case ContainerFindingKind::kTrackTwice:
        noteFinding(input, InputFindingKind::kTrackTwice, 0, track);
        break;
      case ContainerFindingKind::kTrackOutOfRange:
        noteFinding(input, InputFindingKind::kTrackOutOfRange, 0, track);
        break;
      case ContainerFindingKind::kUnknownValue:
        noteFinding(input, InputFindingKind::kUnknownValue, 0, track);
        break;
      case ContainerFindingKind::kPastCopyLimit:
        noteFinding(input, InputFindingKind::kPastCopyLimit, -1, -1);
        break;
      case ContainerFindingKind::kCutComment:
        break;  // refused before the mend: nothing can be read
    }
  }
}

void Mender::noteTrackFindings(int input, int disk, const InputDisk& indexed, int track) {
  const TrackRecords& records = indexed.tracks[static_cast<std::size_t>(track)];
  if (records.place == TrackPlace::kBeyondDisk) {
    noteFinding(input, InputFindingKind::kTrackPastDisk, disk, track);
  } else if (records.place == TrackPlace::kBeyondImage) {
    noteFinding(input, InputFindingKind::kTrackPastImage, disk, track);
  }
  if (indexed.sharesOffset[track]) noteFinding(input, InputFindingKind::kSharedOffset, disk, track);
  if (records.walkEnd == WalkEnd::kRecordLimit) {
    noteFinding(input, InputFindingKind::kRecordLimit, disk, track);
  }
  bool pastTrack = false;
  bool pastDisk = false;
  bool cut = records.walkEnd == WalkEnd::kImageEnd;
  for (const TrackRecord& record : records.records) {
    if (!record.data.inImage || !record.header.inImage) cut = true;
    if (!record.header.inDisk || !record.data.inDisk) pastDisk = true;
    if (record.data.inImage && record.data.inDisk && !record.data.inTrack) pastTrack = true;
  }
  if (pastTrack) noteFinding(input, InputFindingKind::kDataPastTrack, disk, track);
  if (pastDisk) noteFinding(input, InputFindingKind::kRecordPastDisk, disk, track);
  if (cut) noteFinding(input, InputFindingKind::kCutEnd, disk, track);
}

bool Mender::indexDisk(int input, int disk, InputDisk& out) {
  out.present = false;
  if (disk >= diskCounts[static_cast<std::size_t>(input)]) return true;
  DiskImage& image = *inputs[static_cast<std::size_t>(input)];
  (void)image.selectDisk(disk);
  out.present = true;
  out.offset = image.currentDiskOffset();
  out.sizeField = image.diskSizeField();
  if (image.readHeaderFields(out.header, kHeaderKeptBytes) != kHeaderKeptBytes) {
    return false;
  }
  if (out.offset + std::int64_t{out.sizeField} > image.imageSize()) {
    noteFinding(input, InputFindingKind::kSizePastEnd, disk, -1);
  }
  noteUsed(input, std::min(out.offset + std::int64_t{out.sizeField}, image.imageSize()));
  // Tracks are read in order, front to back, from the disk's start.
  image.restartWindowAt(out.offset);
  out.tracks.resize(DiskImage::kTrackCount);
  image.findSharedTracks(out.sharesOffset);
  return true;
}

// Reads the records of track `track` of the input's current disk.
bool Mender::indexTrack(int input, int disk, int track, InputDisk& out) {
  if (!out.present) return true;
  DiskImage& image = *inputs[static_cast<std::size_t>(input)];
  TrackRecords& records = out.tracks[static_cast<std::size_t>(track)];
  image.readTrackRecords(track, records);
  for (const TrackRecord& record : records.records) {
    noteUsed(input, std::min(record.end(), image.imageSize()));
  }
  noteTrackFindings(input, disk, out, track);
  return records.walkEnd != WalkEnd::kReadError && !image.readFailed();
}

Copy Mender::copyOf(int input, int track, int recordIndex) const {
  const InputDisk& disk = disks[static_cast<std::size_t>(input)];
  const TrackRecord& record =
      disk.tracks[static_cast<std::size_t>(track)].records[static_cast<std::size_t>(recordIndex)];
  Copy copy;
  copy.input = input;
  copy.record = &record;
  copy.held = heldBytes(record, inputs[static_cast<std::size_t>(input)]->imageSize());
  // A copy longer than 128 << N is full too: the run reads its first
  // 128 << N bytes and OUT keeps the rest as the dump has it.
  copy.full = copy.held >= nominalSize(record.n);
  // Deleted data is never clean: the run would read it as any other.
  copy.clean = copy.full && record.status == 0 && record.deletedMark == 0;
  copy.votes = copy.full && d88::sectorStatusOf(record.status) == d88::SectorStatus::kDataCrc;
  return copy;
}

// Full copies agree when their first 128 << N bytes, the sector as it is
// read, are equal, whatever follows; short ones when they hold the same
// bytes. Compared where they lie, in the inputs' windows: copies that
// agree, the common case, are read once each, and a difference ends the
// comparison.
bool Mender::agree(const Copy& a, const Copy& b) const {
  int compared = a.held;
  if (a.full && b.full) {
    compared = static_cast<int>(nominalSize(a.record->n));
  } else if (a.full != b.full || a.held != b.held) {
    return false;
  }
  return sameBytes(*inputs[static_cast<std::size_t>(a.input)], *a.record,
                   *inputs[static_cast<std::size_t>(b.input)], *b.record, compared);
}

// Groups the candidates (copies in input order) by agreement: a copy joins
// the first group whose first copy it agrees with, so that groups come in
// the order of their earliest input. Returns the largest group; on a tie,
// the one of the earliest input.
std::size_t Mender::groupCandidates() {
  groupFirst.clear();
  groupSize.clear();
  groupOf.clear();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::size_t group = 0;
    while (group < groupFirst.size() && !agree(*candidates[groupFirst[group]], *candidates[i])) {
      ++group;
    }
    if (group == groupFirst.size()) {
      groupFirst.push_back(i);
      groupSize.push_back(0);
    }
    ++groupSize[group];
    groupOf.push_back(group);
  }
  std::size_t best = 0;
  for (std::size_t group = 1; group < groupSize.size(); ++group) {
    if (groupSize[group] > groupSize[best]) best = group;
  }
  return best;
}

Copy Mender::takeCopy(const SectorKey& key, const std::vector<Copy>& sectorCopies, DiskMend& mend,
                      bool& conflict) {
  conflict = false;
  candidates.clear();
  for (const Copy& copy : sectorCopies) {
    if (copy.clean) candidates.push_back(&copy);
  }
  if (!candidates.empty()) {
    const Copy taken = *candidates[groupFirst[groupCandidates()]];
    if (groupFirst.size() > 1) {
      conflict = true;
      Conflict note;
      note.sector = key;
      note.groups.resize(groupFirst.size());
      for (std::size_t i = 0; i < candidates.size(); ++i) {
        note.groups[groupOf[i]].push_back(candidates[i]->input);
      }
      note.taken = taken.input;
      mend.conflicts.push_back(note);
    }
    return taken;
  }
  // No clean copy: the dump's best effort, a full copy with an error before
  // a short one, so that what is read is at least as long as the sector.
  for (const Copy& copy : sectorCopies) {
    if (copy.full) candidates.push_back(&copy);
  }
  if (candidates.empty()) {
    for (const Copy& copy : sectorCopies) candidates.push_back(&copy);
  }
  const Copy taken = *candidates[groupFirst[groupCandidates()]];
  noteUnclean(key, taken, mend);
  return taken;
}

void Mender::noteUnclean(const SectorKey& key, const Copy& taken, DiskMend& mend) {
  if (taken.full) {
    mend.fromErrors.push_back({key, taken.record->status, taken.record->deletedMark, taken.input});
  } else {
    mend.shortCopies.push_back({key, taken.held, taken.input});
  }
}

// Whether a sector is rebuilt from its copies: no clean one, and enough
// with a data CRC error to vote. Copies with other errors are no guide: a
// missing mark or a bad ID leaves no data field read off the disk.
bool Mender::rebuilds(const std::vector<Copy>& sectorCopies) const {
  if (!options.rebuild) return false;
  int voters = 0;
  for (const Copy& copy : sectorCopies) {
    if (copy.clean) return false;
    if (copy.votes) ++voters;
  }
  return voters >= kMinRebuildCopies;
}

// Notes the sector as rebuilt; OUT's record is the earliest voter's, with
// its error status, so that the sector is never taken for a clean read, and
// 128 << N data bytes, which are voted on as the record is written.
OutRecord Mender::noteRebuilt(const SectorKey& key, std::size_t sector, DiskMend& mend) {
  RebuiltSector note;
  note.sector = key;
  const Copy* first = nullptr;
  const std::size_t voters = voterPositions.size();
  for (const Copy& copy : copies[sector]) {
    if (!copy.votes) continue;
    if (first == nullptr) first = &copy;
    note.copies |= InputSet{1} << copy.input;
    voterPositions.push_back(copy.record->position);
  }
  mend.rebuilt.push_back(std::move(note));
  OutRecord out;
  out.input = first->input;
  out.record = first->record;
  out.held = static_cast<int>(nominalSize(key.n));
  out.rebuilt = static_cast<int>(mend.rebuilt.size() - 1);
  out.sector = sector;
  out.voters = voters;
  return out;
}

// Whether two of OUT's records hold the same bytes: the same copy, or a
// sector rebuilt from the same copies.
bool Mender::sameRecord(const OutRecord& a, const OutRecord& b, const DiskMend& mend) const {
  if (a.input != b.input || a.record->position != b.record->position || a.held != b.held ||
      (a.rebuilt < 0) != (b.rebuilt < 0)) {
    return false;
  }
  if (a.rebuilt < 0) return true;
  const InputSet votersOfA = mend.rebuilt[static_cast<std::size_t>(a.rebuilt)].copies;
  const InputSet votersOfB = mend.rebuilt[static_cast<std::size_t>(b.rebuilt)].copies;
  const auto positionsOf = [this](const OutRecord& out) {
    return voterPositions.begin() + static_cast<std::ptrdiff_t>(out.voters);
  };
  const auto voters = static_cast<std::ptrdiff_t>(std::bitset<32>(votersOfA).count());
  return votersOfA == votersOfB &&
         std::equal(positionsOf(a), positionsOf(a) + voters, positionsOf(b));
}

// Writes into `out` the first `size` bytes of the sector, each bit the
// value most voters hold, the earliest voter's where as many hold each,
// and notes how many bytes the voters did not all agree on and how many
// bits a tie decided. Each voter's bytes are read once, where they lie,
// and only counted: the earliest's straight into `out`, which keeps them
// for the ties.
bool Mender::voteBits(const std::vector<Copy>& sectorCopies, int size, unsigned char* out,
                      RebuiltSector& note) {
  const auto words = static_cast<std::size_t>(size) / sizeof(std::uint64_t);
  voteCounts.assign(words * kCountLevels, 0);
  int voters = 0;
  for (const Copy& copy : sectorCopies) {
    if (!copy.votes) continue;
    DiskImage& image = *inputs[static_cast<std::size_t>(copy.input)];
    unsigned char chunk[4096];
    for (int at = 0; at < size;) {
      const int length = std::min<int>(size - at, static_cast<int>(sizeof chunk));
      unsigned char* bytes = voters == 0 ? out + at : chunk;
      if (image.readRecordData(*copy.record, at, bytes, length, length) != length) {
        readFailed = true;
        readFailedInput = copy.input;
        return false;
      }
      countOnes(
          bytes, static_cast<std::size_t>(length),
          voteCounts.data() + static_cast<std::size_t>(at) / sizeof(std::uint64_t) * kCountLevels);
      at += length;
    }
    ++voters;
  }
  note.differing = 0;
  note.ties = 0;
  const bool even = voters % 2 == 0;
  for (std::size_t w = 0; w < words; ++w) {
    const std::uint64_t* counts = voteCounts.data() + w * kCountLevels;
    std::uint64_t first = 0;
    std::memcpy(&first, out + w * sizeof first, sizeof first);
    const CountMasks half = compareCounts(counts, voters / 2);
    // More than half hold a 1; on a tie, the earliest voter's bit.
    const std::uint64_t tied = even ? half.equal : 0;
    const std::uint64_t value = half.greater | (tied & first);
    std::memcpy(out + w * sizeof value, &value, sizeof value);
    note.ties += static_cast<int>(std::bitset<64>(tied).count());
    std::uint64_t held = 0;
    for (int level = 0; level < kCountLevels; ++level) held |= counts[level];
    const std::uint64_t unanimous = ~held | compareCounts(counts, voters).equal;
    note.differing += bytesWithAnyBit(~unanimous);
  }
  return true;
}

// Where the disk's readings of the sector start, when it is one of
// `sources` and the first of its R in the track, the one `sources` tells
// of; kNotDrawn otherwise.
std::size_t Mender::readingsAt(const SectorKey& key, const DiskMend& mend, NotedRs& noted) {
  if (mend.readings.empty() || !isSourcesSector(key)) return kNotDrawn;
  bool& done = noted[static_cast<std::size_t>(key.r - vol::kFirstSectorId)];
  if (done) return kNotDrawn;
  done = true;
  return static_cast<std::size_t>(vol::clusterAt(key.track, key.r)) * mend.from.size();
}

void Mender::noteReading(const Copy& copy, std::size_t first, DiskMend& mend) {
  SectorReading& reading = mend.readings[first + static_cast<std::size_t>(copy.input)];
  reading.held = true;
  reading.full = copy.full;
  reading.clean = copy.clean;
  reading.bytes = static_cast<std::uint16_t>(copy.held);
  reading.status = static_cast<std::uint8_t>(copy.record->status);
  reading.deleted = static_cast<std::uint8_t>(copy.record->deletedMark);
}

// One voter: each sector's first copy is its only one and is taken, and
// its later copies follow unchanged, all in the track's order: what the
// pairing below comes to, without its tables.
void Mender::takeTrackAlone(int track, int input, DiskMend& mend, std::vector<OutRecord>& out) {
  const auto& records =
      disks[static_cast<std::size_t>(input)].tracks[static_cast<std::size_t>(track)].records;
  sectorTable.startTrack(records.size());
  NotedRs noted{};
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TrackRecord& record = records[i];
    bool known = false;
    (void)sectorTable.entryFor(keyCode(record), known);
    const Copy copy = copyOf(input, track, static_cast<int>(i));
    if (!known) {
      const SectorKey key{track, record.c, record.h, record.r, record.n};
      if (const std::size_t at = readingsAt(key, mend, noted); at != kNotDrawn) {
        noteReading(copy, at, mend);
      }
      if (!copy.clean) noteUnclean(key, copy, mend);
    }
    out.push_back({copy.input, copy.record, copy.held});
    ++mend.from[static_cast<std::size_t>(input)];
  }
}

// The track's sectors in the order of the first voter holding the track,
// then those only later voters hold; a later copy of a sector in the
// track that gave it its place follows as that track holds it.
void Mender::mendTrack(int track, const std::vector<int>& voters, DiskMend& mend,
                       std::vector<OutRecord>& out, int& cleanInTwo, int& conflicting) {
  if (voters.size() == 1) {
    takeTrackAlone(track, voters.front(), mend, out);
    return;
  }
  slots.clear();
  placedBy.clear();
  std::size_t sectors = 0;
  std::size_t recordTotal = 0;
  for (int input : voters) {
    recordTotal += disks[static_cast<std::size_t>(input)]
                       .tracks[static_cast<std::size_t>(track)]
                       .records.size();
  }
  sectorTable.startTrack(recordTotal);
  for (int input : voters) {
    const auto& records =
        disks[static_cast<std::size_t>(input)].tracks[static_cast<std::size_t>(track)].records;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const TrackRecord& record = records[i];
      bool known = false;
      SectorTable::Entry& entry = sectorTable.entryFor(keyCode(record), known);
      const SectorKey key{track, record.c, record.h, record.r, record.n};
      if (known && entry.lastInput == input) {
        // Kept after the copy that votes, where this input placed the sector.
        if (placedBy[entry.sector] == input) {
          slots.push_back({key, input, static_cast<int>(i), true, entry.sector});
        }
        continue;
      }
      if (!known) {
        entry.sector = sectors;
        slots.push_back({key, input, static_cast<int>(i), false, sectors});
        placedBy.push_back(input);
        if (sectors == copies.size()) copies.emplace_back();
        copies[sectors].clear();
        ++sectors;
      }
      entry.lastInput = input;
      copies[entry.sector].push_back(copyOf(input, track, static_cast<int>(i)));
    }
  }
  NotedRs noted{};
  for (const Slot& slot : slots) {
    const std::size_t sector = slot.sector;
    if (slot.duplicate) {
      const Copy copy = copyOf(slot.input, track, slot.recordIndex);
      out.push_back({copy.input, copy.record, copy.held});
      ++mend.from[static_cast<std::size_t>(copy.input)];
      continue;
    }
    const auto& sectorCopies = copies[sector];
    if (const std::size_t at = readingsAt(slot.key, mend, noted); at != kNotDrawn) {
      for (const Copy& copy : sectorCopies) noteReading(copy, at, mend);
    }
    if (rebuilds(sectorCopies)) {
      out.push_back(noteRebuilt(slot.key, sector, mend));
      continue;
    }
    bool conflict = false;
    const Copy taken = takeCopy(slot.key, sectorCopies, mend, conflict);
    const auto cleanCopies = std::count_if(sectorCopies.begin(), sectorCopies.end(),
                                           [](const Copy& c) { return c.clean; });
    if (cleanCopies >= 2) {
      ++cleanInTwo;
      if (conflict) ++conflicting;
    }
    out.push_back({taken.input, taken.record, taken.held});
    ++mend.from[static_cast<std::size_t>(taken.input)];
  }
}

void Mender::compareHeaders(int diskIndex, DiskMend& mend) const {
  const InputDisk* first = nullptr;
  for (std::size_t k = 0; k < disks.size(); ++k) {
    const InputDisk& disk = disks[k];
    if (!disk.present) continue;
    if (first == nullptr) {
      first = &disk;
      continue;
    }
    const int input = static_cast<int>(k);
    if (std::memcmp(disk.header, first->header, DiskImage::kNameSize) != 0) {
      mend.findings.push_back({DiskFindingKind::kNameDiffers, input});
    }
    if (disk.header[d88::kHeaderMediaOffset] != first->header[d88::kHeaderMediaOffset]) {
      mend.findings.push_back({DiskFindingKind::kMediaDiffers, input});
    }
    for (int t = 0; t < DiskImage::kTrackCount; ++t) {
      const bool here = !disk.tracks[static_cast<std::size_t>(t)].records.empty();
      const bool there = !first->tracks[static_cast<std::size_t>(t)].records.empty();
      if (here != there) {
        mend.findings.push_back({DiskFindingKind::kLayoutDiffers, input});
        break;
      }
    }
  }
  (void)diskIndex;
}

MendResult Mender::mendDisk(int diskIndex) {
  DiskMend mend;
  mend.index = diskIndex;
  mend.from.assign(inputs.size(), 0);
  mend.oldSize.resize(inputs.size());
  if (options.readings) {
    mend.readings.assign(static_cast<std::size_t>(vol::kClusterCount) * inputs.size(), {});
  }
  std::vector<int> voters;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    if (!indexDisk(static_cast<int>(k), diskIndex, disks[k])) {
      readFailedInput = static_cast<int>(k);
      return MendResult::kReadError;
    }
    if (!disks[k].present) continue;
    mend.oldSize[k] = disks[k].sizeField;
    voters.push_back(static_cast<int>(k));
  }
  DiskLayout layout;
  layout.start = written;
  std::memcpy(layout.header, disks[static_cast<std::size_t>(voters.front())].header,
              kHeaderKeptBytes);
  // The header's size and track table are known once the tracks are
  // written: it is written again then.
  if (!put(layout.header, sizeof layout.header)) return MendResult::kWriteError;

  // Track by track in every input at once, each track written as soon as
  // it is decided, so that its copies are read once, from the streams'
  // windows.
  std::vector<std::vector<OutRecord>>& tracks = outTracks;
  tracks.resize(DiskImage::kTrackCount);
  for (auto& records : tracks) records.clear();
  layout.records = &tracks;
  voterPositions.clear();
  int cleanInTwo = 0;
  int conflicting = 0;
  for (int t = 0; t < DiskImage::kTrackCount; ++t) {
    for (int k : voters) {
      if (!indexTrack(k, diskIndex, t, disks[static_cast<std::size_t>(k)])) {
        readFailedInput = k;
        return MendResult::kReadError;
      }
    }
    auto& records = tracks[static_cast<std::size_t>(t)];
    mendTrack(t, voters, mend, records, cleanInTwo, conflicting);
    // A comparison that could not read a copy took it for one that differs:
    // the mend stops rather than report that.
    for (int k : voters) {
      if (inputs[static_cast<std::size_t>(k)]->readFailed()) {
        readFailedInput = k;
        return MendResult::kReadError;
      }
    }
    if (const MendResult result = writeTrack(t, records, mend, layout);
        result != MendResult::kWritten) {
      return result;
    }
  }
  compareHeaders(diskIndex, mend);
  if (voters.size() > 1 && 2 * conflicting > cleanInTwo) {
    if (const MendResult result = writeAlone(voters.front(), tracks, mend, layout);
        result != MendResult::kWritten) {
      return result;
    }
  }
  noteSources(tracks, mend.sources);
  // The volume's sectors that no input holds.
  for (int t = vol::kSystemTrack; t < vol::kTrackCount; ++t) {
    for (int r = vol::kFirstSectorId; r <= vol::kLastSectorId; ++r) {
      if (sourceOf(mend.sources, t, r) == kNoSource) mend.missing.push_back({t, r});
    }
  }
  return finishDisk(layout, mend);
}

// Dumps of different disks: a merge would mix them. The disk is written
// again from the first input's alone, over what the merge wrote.
MendResult Mender::writeAlone(int first, std::vector<std::vector<OutRecord>>& tracks,
                              DiskMend& mend, DiskLayout& layout) {
  DiskMend alone;
  alone.index = mend.index;
  alone.from.assign(inputs.size(), 0);
  alone.oldSize = mend.oldSize;
  // How each input read its copies stays as the pairing found them.
  alone.readings = mend.readings;
  for (const DiskFinding& finding : mend.findings) {
    if (finding.kind != DiskFindingKind::kTrackFull) alone.findings.push_back(finding);
  }
  alone.findings.push_back({DiskFindingKind::kDifferentDisks, first});
  alone.conflicts = mend.conflicts;
  for (auto& conflict : alone.conflicts) conflict.taken = first;
  const std::int64_t tracksStart = layout.start + d88::kHeaderSize;
  if (!sink.truncate(tracksStart)) return MendResult::kWriteError;
  written = tracksStart;
  layout.placed.clear();
  std::fill(layout.header + d88::kHeaderTrackTableOffset, layout.header + d88::kHeaderSize, 0);
  const InputDisk& disk = disks[static_cast<std::size_t>(first)];
  inputs[static_cast<std::size_t>(first)]->restartWindowAt(disk.offset);
  const std::vector<int> voters{first};
  int unusedClean = 0;
  int unusedConflicting = 0;
  for (int t = 0; t < DiskImage::kTrackCount; ++t) {
    auto& records = tracks[static_cast<std::size_t>(t)];
    records.clear();
    mendTrack(t, voters, alone, records, unusedClean, unusedConflicting);
    if (const MendResult result = writeTrack(t, records, alone, layout);
        result != MendResult::kWritten) {
      return result;
    }
  }
  mend = std::move(alone);
  return MendResult::kWritten;
}

bool Mender::put(const unsigned char* bytes, std::size_t size) {
  written += static_cast<std::int64_t>(size);
  return sink.write(bytes, size);
}

// Room at OUT's end for `size` bytes, at most kMaxRoom: in the sink's own
// buffer where it offers one, so that sector data is copied once on its
// way from an input to OUT.
unsigned char* Mender::roomFor(std::size_t size) {
  static unsigned char buffer[kMaxRoom];
  if (!sink.room) return buffer;
  return sink.room(size);
}

// Hands over the bytes put in the room.
bool Mender::commit(unsigned char* bytes, std::size_t size) {
  if (!sink.room) return put(bytes, size);
  sink.commit(size);
  written += static_cast<std::int64_t>(size);
  return true;
}

bool Mender::copyBytes(int input, std::int64_t at, std::int64_t size) {
  DiskImage& image = *inputs[static_cast<std::size_t>(input)];
  while (size > 0) {
    const int chunk = static_cast<int>(std::min<std::int64_t>(size, kMaxRoom));
    unsigned char* room = roomFor(static_cast<std::size_t>(chunk));
    if (room == nullptr) return false;
    if (image.readBytesAt(at, room, chunk, chunk) != chunk) {
      readFailed = true;
      readFailedInput = input;
      return false;
    }
    if (!commit(room, static_cast<std::size_t>(chunk))) return false;
    at += chunk;
    size -= chunk;
  }
  return true;
}

bool Mender::copyData(const OutRecord& record) {
  DiskImage& image = *inputs[static_cast<std::size_t>(record.input)];
  for (int at = 0; at < record.held;) {
    const int chunk = std::min<int>(record.held - at, static_cast<int>(kMaxRoom));
    unsigned char* room = roomFor(static_cast<std::size_t>(chunk));
    if (room == nullptr) return false;
    if (image.readRecordData(*record.record, at, room, chunk, chunk) != chunk) {
      readFailed = true;
      readFailedInput = record.input;
      return false;
    }
    if (!commit(room, static_cast<std::size_t>(chunk))) return false;
    at += chunk;
  }
  return true;
}

// Writes the record with its sector count made `count` and its data size
// the bytes it holds, then its data.
MendResult Mender::writeRecord(const OutRecord& record, std::uint32_t count, DiskMend& mend) {
  DiskImage& image = *inputs[static_cast<std::size_t>(record.input)];
  unsigned char bytes[d88::kRecordSize] = {};
  // A D88 record keeps its bytes as the input has them; another
  // container's sector gets a record of its fields.
  if (!record.record->storedAsRecord) {
    d88::encodeSectorRecord(*record.record, bytes);
  } else if (image.readBytesAt(record.record->position, bytes, d88::kRecordSize,
                               d88::kRecordSize) != d88::kRecordSize) {
    readFailedInput = record.input;
    return MendResult::kReadError;
  }
  if (readLe16(bytes + d88::kRecordSectorCountOffset) != count) {
    writeLe16(bytes + d88::kRecordSectorCountOffset, count);
    ++mend.countsRewritten;
  }
  // A copy the image's end cut holds the bytes that are there.
  writeLe16(bytes + d88::kRecordDataSizeOffset, static_cast<std::uint32_t>(record.held));
  if (!put(bytes, sizeof bytes)) return MendResult::kWriteError;
  if (record.rebuilt >= 0) return writeRebuiltData(record, mend);
  if (!copyData(record)) return readFailed ? MendResult::kReadError : MendResult::kWriteError;
  return MendResult::kWritten;
}

// Votes on a rebuilt sector's bits straight into OUT's room: its copies are
// read once, on their way there, as a copy taken whole is.
MendResult Mender::writeRebuiltData(const OutRecord& record, DiskMend& mend) {
  const auto size = static_cast<std::size_t>(record.held);
  unsigned char* room = roomFor(size);
  if (room == nullptr) return MendResult::kWriteError;
  if (!voteBits(copies[record.sector], record.held, room,
                mend.rebuilt[static_cast<std::size_t>(record.rebuilt)])) {
    return MendResult::kReadError;
  }
  return commit(room, size) ? MendResult::kWritten : MendResult::kWriteError;
}

// Writes the track's records at the end of OUT and enters its offset in the
// disk's track table.
MendResult Mender::writeTrack(int track, std::vector<OutRecord>& records, DiskMend& mend,
                              DiskLayout& layout) {
  // The run reads no further into a track than this: records past it, which
  // only a merge of inputs can bring together, would be dead weight.
  if (records.size() > static_cast<std::size_t>(DiskImage::kMaxRecordsPerScan)) {
    for (std::size_t i = DiskImage::kMaxRecordsPerScan; i < records.size(); ++i) {
      if (records[i].rebuilt < 0) --mend.from[static_cast<std::size_t>(records[i].input)];
    }
    mend.findings.push_back(
        {DiskFindingKind::kTrackFull, records[DiskImage::kMaxRecordsPerScan].input});
    forgetLeftOut(track, records, DiskImage::kMaxRecordsPerScan, mend);
    records.resize(DiskImage::kMaxRecordsPerScan);
  }
  if (records.empty()) return MendResult::kWritten;
  // Tracks that name one offset hold the same records: OUT's tracks name
  // one copy of them too, rather than a copy each, which would let a small
  // image of many such tracks make a huge one.
  for (const DiskLayout::Placed& earlier : layout.placed) {
    if (earlier.firstPosition != records.front().record->position) continue;
    const auto& before = (*layout.records)[static_cast<std::size_t>(earlier.track)];
    const bool same = std::equal(
        records.begin(), records.end(), before.begin(), before.end(),
        [this, &mend](const OutRecord& a, const OutRecord& b) { return sameRecord(a, b, mend); });
    if (!same) continue;
    // Its sectors rebuilt are the earlier track's, voted on once.
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].rebuilt < 0) continue;
      RebuiltSector& note = mend.rebuilt[static_cast<std::size_t>(records[i].rebuilt)];
      const RebuiltSector& voted = mend.rebuilt[static_cast<std::size_t>(before[i].rebuilt)];
      note.differing = voted.differing;
      note.ties = voted.ties;
    }
    writeLe32(layout.header + d88::kHeaderTrackTableOffset + track * d88::kTrackTableEntrySize,
              earlier.offset);
    mend.sectors += static_cast<int>(records.size());
    return MendResult::kWritten;
  }
  std::int64_t end = written;
  for (const OutRecord& record : records) end += d88::kRecordSize + record.held;
  if (end > kLargestOffset) return MendResult::kTooLarge;
  const auto offset = static_cast<std::uint32_t>(written - layout.start);
  writeLe32(layout.header + d88::kHeaderTrackTableOffset + track * d88::kTrackTableEntrySize,
            offset);
  layout.placed.push_back({track, records.front().record->position, offset});
  const auto count = static_cast<std::uint32_t>(records.size());
  // A record whose count is true and whose data the image holds whole is in
  // OUT as the input has it: records of that kind that follow each other in
  // one input are copied as one span of its bytes.
  const auto keepsItsBytes = [count](const OutRecord& record) {
    return record.record->storedAsRecord &&
           static_cast<std::uint32_t>(record.record->sectorCount) == count &&
           record.held == record.record->dataSize && record.rebuilt < 0;
  };
  for (std::size_t i = 0; i < records.size();) {
    std::size_t last = i;
    while (last < records.size() && keepsItsBytes(records[last]) &&
           (last == i || (records[last].input == records[i].input &&
                          records[last].record->position == records[last - 1].record->end()))) {
      ++last;
    }
    if (last == i) {
      if (const MendResult result = writeRecord(records[i], count, mend);
          result != MendResult::kWritten) {
        return result;
      }
      ++last;
    } else {
      const std::int64_t from = records[i].record->position;
      if (!copyBytes(records[i].input, from, records[last - 1].record->end() - from)) {
        return readFailed ? MendResult::kReadError : MendResult::kWriteError;
      }
    }
    mend.sectors += static_cast<int>(last - i);
    i = last;
  }
  return MendResult::kWritten;
}

// Writes the disk's header again, now with its size and track table.
MendResult Mender::finishDisk(DiskLayout& layout, DiskMend& mend) {
  const std::int64_t size = written - layout.start;
  writeLe32(layout.header + d88::kHeaderDiskSizeOffset, static_cast<std::uint32_t>(size));
  mend.newSize = size;
  if (!sink.patch(layout.start, layout.header, sizeof layout.header)) {
    return MendResult::kWriteError;
  }
  report.disks.push_back(std::move(mend));
  return MendResult::kWritten;
}

MendResult Mender::run(int& failedInput) {
  report.inputs.resize(inputs.size());
  diskCounts.assign(inputs.size(), 0);
  usedEnd.assign(inputs.size(), 0);
  disks.resize(inputs.size());
  int diskTotal = 0;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    if (!surveyInput(static_cast<int>(k))) {
      failedInput = static_cast<int>(k);
      return MendResult::kReadError;
    }
    diskTotal = std::max(diskTotal, diskCounts[k]);
  }
  if (diskTotal == 0) return MendResult::kNoRecords;
  for (int d = 0; d < diskTotal; ++d) {
    const MendResult result = mendDisk(d);
    if (result != MendResult::kWritten) {
      failedInput = readFailedInput;
      return result;
    }
  }
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    report.inputs[k].trailingDropped =
        std::max<std::int64_t>(0, inputs[k]->imageSize() - usedEnd[k]);
  }
  return MendResult::kWritten;
}

}  // namespace

MendResult mendImages(const std::vector<DiskImage*>& inputs, const ByteSink& sink,
                      MendReport& report, int& failedInput, const MendOptions& options) {
  failedInput = -1;
  Mender mender(inputs, sink, report, options);
  return mender.run(failedInput);
}

}  // namespace mend
