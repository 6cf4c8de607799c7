#ifndef QUILLONFILE_WEB_DISK_NOTES_H
#define QUILLONFILE_WEB_DISK_NOTES_H

// What the page tells of a disk where the checker's table leaves a line
// out: no output directory of its own, no missing sector, no file, or a
// disk the run never reaches. Worded here beside the checker's words, so
// that the page words nothing of the run itself.

#include <array>

#include "common/word_table.h"

namespace web {

enum class DiskNote { kOneDirectory, kNoMissing, kNoFiles, kNotReached, kCount };

inline constexpr WordTable<DiskNote> kDiskNoteWords = {{
    {DiskNote::kOneDirectory, "one-directory", "none: every disk's files go into one directory"},
    {DiskNote::kNoMissing, "no-missing", "none: the load put every sector in place"},
    {DiskNote::kNoFiles, "no-files", "no files: the directory lists none"},
    {DiskNote::kNotReached, "not-reached",
     "the run stops at a broken chain before this disk and writes none of its files"},
}};
static_assert(rowsInOrder(kDiskNoteWords), "kDiskNoteWords: a row for each DiskNote");

}  // namespace web

#endif
