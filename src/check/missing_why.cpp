#include "check/missing_why.h"

namespace check {

namespace {

// A cause that every sector of the track shares: the track is not there,
// or its first record, where every scan starts, ends the scan.
SectorFault trackCause(const TrackRecords& track) {
  if (track.place == TrackPlace::kAbsent) return SectorFault::kAbsentTrack;
  if (track.place == TrackPlace::kNotListed) return SectorFault::kNoTrack;
  if (track.place == TrackPlace::kBeyondDisk) return SectorFault::kTrackOutsideDisk;
  if (track.place == TrackPlace::kBeyondImage) return SectorFault::kCutOff;
  if (!track.records.empty() && track.records.front().sectorCount == 0) {
    return SectorFault::kCountZero;
  }
  return SectorFault::kNone;
}

// Whether the record is the volume's sector R `r` of track t.
bool hasId(const TrackRecord& record, int t, int r) {
  return record.r == r && vol::isVolumeSector(t, record.c, record.h, record.r, record.n);
}

// Why a scan of the track's records, stepping as the run does, stops before
// record `at`: a count of 0 (tested before the ID, so the record's own
// too), or a record's count that the scan's position reaches. The run's
// bound of records per scan is the walk's too: it never ends a scan before
// a record the walk found.
SectorFault whatEndsTheScan(const TrackRecords& track, std::size_t at) {
  for (std::size_t i = 0; i <= at; ++i) {
    if (track.records[i].sectorCount == 0) return SectorFault::kCountZero;
    if (i == at) break;
    if (static_cast<int>(i) == track.records[i].sectorCount - 1) return SectorFault::kCountEndsScan;
  }
  return SectorFault::kNone;
}

// Why sector R `r` of track t, which the run asked for, did not come back
// whole.
SectorFault sectorCause(const TrackRecords& track, const SectorOutcome& outcome, int t, int r) {
  // Found, wherever its record lay: the image ends inside its data, or it
  // holds too few bytes.
  if (outcome.recordAt >= 0) return outcome.fault;
  std::size_t at = 0;
  while (at < track.records.size() && !hasId(track.records[at], t, r)) ++at;
  const bool inTrack = at < track.records.size();
  if (!inTrack && track.endsAt == TrackEnd::kImageEnd) return SectorFault::kCutOff;
  // The track goes on past the records a scan may read: the sector may lie
  // beyond them.
  if (!inTrack && track.walkEnd == WalkEnd::kRecordLimit) return SectorFault::kScanLimit;
  if (!inTrack) return SectorFault::kNotFound;
  const SectorFault ends = whatEndsTheScan(track, at);
  return ends != SectorFault::kNone ? ends : outcome.fault;
}

void explainTrack(DiskImage& image, int t, SectorOutcome* sectors) {
  const TrackRecords track = image.readTrackRecords(t);
  const SectorFault shared = trackCause(track);
  for (int s = 0; s < vol::kSectorsPerTrack; ++s) {
    SectorOutcome& outcome = sectors[s];
    // The dump itself says it could not read the sector: no walk of the
    // records it holds tells more.
    if (outcome.fault == SectorFault::kNone || outcome.fault == SectorFault::kUnavailable) {
      continue;
    }
    if (shared != SectorFault::kNone) {
      outcome.fault = shared;
    } else if (outcome.fault != SectorFault::kNotAsked) {
      // The run itself tells which sectors it never asked for: those after
      // one that gave it fewer bytes than it asked, which a record of fewer
      // than 1024 data bytes does even where the image cuts it, while a
      // record of 1024 or more counts as read however the image cuts it.
      outcome.fault = sectorCause(track, outcome, t, s + vol::kFirstSectorId);
    }
  }
}

}  // namespace

void explainFaults(DiskImage& image, LoadReport& load) {
  for (int t = 1; t < vol::kTrackCount; ++t) {
    for (const SectorOutcome& outcome : load.tracks[t]) {
      if (outcome.fault != SectorFault::kNone) {
        explainTrack(image, t, load.tracks[t]);
        break;
      }
    }
  }
}

}  // namespace check
