#ifndef QUILLONFILE_WEB_MEND_STATES_H
#define QUILLONFILE_WEB_MEND_STATES_H

// What each sector of a mended disk is on the page's map of the mend: where
// OUT's copy came from, as the mender's `sources` tells it, and which of
// the mender's lists names it.

#include <vector>

#include "common/word_table.h"
#include "mend/mend.h"

namespace web {

// In the order the legend tells them.
enum class MendState {
  kMissing,    // OUT holds no copy
  kRebuilt,    // rebuilt bit by bit from copies with a data CRC error
  kShort,      // no full copy: a short one taken
  kFromError,  // no clean copy: one with an error taken
  kConflict,   // clean copies differ: the one most agree with taken
  kClean,      // a clean copy taken, no clean copy differing
  kCount
};

// A state's word (the cells' data-mend-state), the sentence the map tells
// of it, and the mark its cells show besides their input's colour.
inline constexpr MarkedWordTable<MendState> kMendStateWords = {{
    {MendState::kMissing, "missing", "no copy in OUT", "\u00D7"},
    {MendState::kRebuilt, "rebuilt",
     "no clean copy: rebuilt bit by bit from copies with a CRC error", "\u21BB"},
    {MendState::kShort, "short", "no full copy: a short one taken", "\u2026"},
    {MendState::kFromError, "from-error", "no clean copy: one read with an error taken", "?"},
    {MendState::kConflict, "conflict", "clean copies differ: the one most agree with taken", "!"},
    {MendState::kClean, "clean", "a clean copy taken", ""},
}};
static_assert(rowsInOrder(kMendStateWords), "kMendStateWords: a row for each state");

// Where a cell's copy came from, as its data-from tells it: an input's
// index, or one of these words.
inline constexpr const char* kNoSourceWord = "none";

// One sector of the map: its state, where OUT's copy came from (an input,
// mend::kNoSource or mend::kRebuiltSource) and the notes of the mender's
// lists that tell more of it, null where none does.
struct MendCell {
  MendState state = MendState::kClean;
  int source = mend::kNoSource;
  const mend::Conflict* conflict = nullptr;
  const mend::ErrorCopy* fromError = nullptr;
  const mend::ShortCopy* shortCopy = nullptr;
  const mend::RebuiltSector* rebuilt = nullptr;
};

// The disk's sectors of `sources`, cluster by cluster (5 x track + R - 1).
// A note of the lists tells a cell when it is of the cell's track and R
// and, but on track 0, of the volume's ID; the first such note of each
// list counts.
std::vector<MendCell> mendCells(const mend::DiskMend& disk);

}  // namespace web

#endif
