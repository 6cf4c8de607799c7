/*
 * Lays a mended disk's sources and the mender's four lists of notes over one table of cells,
 * indexed by cluster. mendCells fills in sources, then notes, and derives each state last, from
 * both. The cells point into the lists of the DiskMend passed in, so it must outlive them
 * unchanged.
 */
#include "web/mend_states.h"

#include <cstddef>

#include "volume/volume.h"

namespace web {

namespace {

// Notes each cell, from the first note of `notes` that tells it.
template <typename Note>
void noteCells(const std::vector<Note>& notes, std::vector<MendCell>& cells,
               const Note* MendCell::*field) {
  for (const Note& note : notes) {
    if (!mend::isSourcesSector(note.sector)) continue;
    MendCell& cell =
        cells[static_cast<std::size_t>(vol::clusterAt(note.sector.track, note.sector.r))];
    // Keeps the first note: a later one for the same sector leaves the cell as it is.
    if (cell.*field == nullptr) cell.*field = &note;
  }
}

// The source decides before the notes do: a rebuilt sector stays kRebuilt even if a conflict also
// names it.
MendState stateOf(const MendCell& cell) {
  if (cell.source == mend::kNoSource) return MendState::kMissing;
  if (cell.source == mend::kRebuiltSource) return MendState::kRebuilt;
  if (cell.shortCopy != nullptr) return MendState::kShort;
  if (cell.fromError != nullptr) return MendState::kFromError;
  if (cell.conflict != nullptr) return MendState::kConflict;
  return MendState::kClean;
}

}  // namespace

std::vector<MendCell> mendCells(const mend::DiskMend& disk) {
  std::vector<MendCell> cells(vol::kClusterCount);
  for (int t = 0; t < vol::kTrackCount; ++t) {
    for (int r = vol::kFirstSectorId; r <= vol::kLastSectorId; ++r) {
      cells[static_cast<std::size_t>(vol::clusterAt(t, r))].source =
          disk.sources[static_cast<std::size_t>(t)]
                      [static_cast<std::size_t>(r - vol::kFirstSectorId)];
    }
  }
  noteCells(disk.conflicts, cells, &MendCell::conflict);
  noteCells(disk.fromErrors, cells, &MendCell::fromError);
  noteCells(disk.shortCopies, cells, &MendCell::shortCopy);
  noteCells(disk.rebuilt, cells, &MendCell::rebuilt);
  for (MendCell& cell : cells) cell.state = stateOf(cell);
  return cells;
}

}  // namespace web
