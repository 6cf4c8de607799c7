/*
 * Keeps one flat list of sectors and, for each track, the slice of it that track owns, so a
 * track's sectors are found by a first index and a count. Filling goes startTrack, addSector for
 * each sector, then endTrack; `building` carries the open track between those calls. A read then
 * takes two steps: lookUp turns sector IDs into pointers into the list, and readFound copies
 * through such a pointer. Adding a sector or clearing the table can leave those pointers dangling,
 * so filling must be over before lookups begin.
 */
#include "image/sector_table.h"

#include <algorithm>
#include <cstring>

void SectorTable::clear() {
  for (Track& track : tracks) track = Track{};
  sectors.clear();
  building = -1;
}

// `track` indexes the array unchecked, so it must be 0 to 163. The slice begins at the list's
// present end, which is why one track's sectors must all be added before the next track starts.
void SectorTable::startTrack(int track, std::int64_t start) {
  building = track;
  Track& built = tracks[track];
  built = Track{};
  built.present = true;
  built.start = start;
  built.first = sectors.size();
}

// Needs an open track: outside startTrack and endTrack `building` is -1, which is no valid index.
void SectorTable::addSector(const TableSector& sector) {
  sectors.push_back(sector);
  Track& built = tracks[building];
  ++built.count;
  if (sector.holdsData()) ++built.records;
}

void SectorTable::endTrack(std::int64_t end, bool cut) {
  tracks[building].end = end;
  tracks[building].cut = cut;
  building = -1;
}

bool SectorTable::holdsTrack(int track) const {
  return track >= 0 && track < kTrackCount && tracks[track].present;
}

// One pass over the track fills all the slots, each sector going to slot R - firstR: with firstR 1
// and ids 5, R 3 goes to slot 2 and R 6 is passed over. `found` must have room for `ids` entries.
void SectorTable::lookUp(int track, int c, int h, int firstR, int ids, int n, Found* found) const {
  const bool present = holdsTrack(track);
  for (int i = 0; i < ids; ++i) {
    found[i] = present ? Found{nullptr, SectorFault::kNotFound, false}
                       : Found{nullptr, SectorFault::kNoTrack, true};
  }
  if (!present) return;
  const Track& held = tracks[track];
  const TableSector* begin = sectors.data() + held.first;
  for (const TableSector* sector = begin; sector != begin + held.count; ++sector) {
    const int i = sector->r - firstR;
    if (sector->c != c || sector->h != h || sector->n != n || i < 0 || i >= ids ||
        found[i].sector != nullptr) {
      continue;
    }
    // The first sector with data settles a slot; until then, the first one without data settles
    // which fault is told.
    if (sector->holdsData()) {
      found[i] = Found{sector, SectorFault::kNone, false};
    } else if (found[i].fault == SectorFault::kNotFound) {
      // A later sector of the same ID may hold the data all the same.
      found[i].fault = sector->data == SectorData::kUnavailable ? SectorFault::kUnavailable
                                                                : SectorFault::kCutOff;
    }
  }
}

int SectorTable::readFound(ImageStream& file, const Found& found, unsigned char* buffer,
                           int maxBytes, SectorOutcome& told) const {
  told = SectorOutcome{};
  if (found.sector == nullptr) {
    told.fault = found.fault;
    told.wholeTrack = found.wholeTrack;
    return 0;
  }
  const TableSector& sector = *found.sector;
  // Clamped at 0 because a negative length would become a huge size in memset.
  const int length = std::max(0, std::min(sector.size, maxBytes));
  told.recordAt = sector.at;
  told.deletedMark = sector.deletedMark;
  told.recordedStatus = sector.status;
  if (sector.data == SectorData::kRepeated) {
    if (buffer != nullptr) std::memset(buffer, sector.fill, static_cast<std::size_t>(length));
    told.held = length;
    told.recordEnd = sector.dataAt + 1;
  } else {
    // The file holds the whole sector: a pass needs no read.
    told.held =
        buffer != nullptr ? file.readBytesAt(sector.dataAt, buffer, length, length) : length;
    told.recordEnd = sector.dataAt + told.held;
  }
  if (told.held < length) {
    told.fault = SectorFault::kCutOff;
  } else if (length < maxBytes) {
    told.fault = SectorFault::kShortData;
  }
  // This is the length aimed at, even when the stream gave less: `held` and kCutOff tell that. A
  // 256-byte sector asked for 512 returns 256 with kShortData, which stops readSectorRun.
  return length;
}

void SectorTable::walk(int track, TrackRecords& out) const {
  // The caller's vector is set aside and put back empty, so that resetting `out` doesn't give up
  // its capacity when many tracks are walked.
  std::vector<TrackRecord> room = std::move(out.records);
  room.clear();
  out = TrackRecords{};
  out.records = std::move(room);
  out.track = track;
  if (!holdsTrack(track)) {
    out.place = TrackPlace::kNotListed;
    return;
  }
  const Track& held = tracks[track];
  out.place = TrackPlace::kPresent;
  out.offset = static_cast<std::int32_t>(held.start);
  out.start = held.start;
  out.end = held.end;
  // A cut track ends where the image does; the walk finds all that the
  // table holds of it (the container's finding tells the cut).
  out.endsAt = held.cut ? TrackEnd::kImageEnd : TrackEnd::kNextTrack;
  out.walkEnd = WalkEnd::kTrackEnd;
  constexpr RecordPlace kWhole{true, true, true};
  const TableSector* begin = sectors.data() + held.first;
  for (const TableSector* sector = begin; sector != begin + held.count; ++sector) {
    if (!sector->holdsData()) continue;
    TrackRecord record;
    record.c = sector->c;
    record.h = sector->h;
    record.r = sector->r;
    record.n = sector->n;
    // Counts just the sectors that become records here: of 9 listed with 1 unavailable, 8 records
    // come out, each saying 8.
    record.sectorCount = held.records;
    record.density = sector->density;
    record.deletedMark = sector->deletedMark;
    record.status = sector->status;
    record.dataSize = sector->size;
    record.position = sector->at;
    record.dataAt = sector->dataAt;
    record.repeated = sector->data == SectorData::kRepeated;
    record.fill = sector->fill;
    record.storedAsRecord = false;
    record.header = kWhole;
    record.data = kWhole;
    out.records.push_back(record);
  }
}
