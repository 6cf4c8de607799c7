#ifndef QUILLONFILE_MEND_EXIT_STATUSES_H
#define QUILLONFILE_MEND_EXIT_STATUSES_H

// quillonfile-mend's exit statuses, each with what it means, as its help
// and its manual tell them: the web page tells the meaning beside the
// status a mend ends with.

#include <array>

namespace mend {

struct ExitStatusText {
  int status;
  const char* sentence;
};

inline constexpr std::array<ExitStatusText, 3> kExitStatuses = {{
    {0,
     "every sector the volume format reads is in the mended image, full, clean and without "
     "conflict"},
    {1,
     "the mended image is written, and some of the sectors the volume format reads are "
     "missing, short, taken from errors, rebuilt or in conflict"},
    {2, "nothing is written"},
}};

// The sentence of `status`, or "" for a status the mend never ends with.
inline const char* exitStatusSentence(int status) {
  for (const ExitStatusText& row : kExitStatuses) {
    if (row.status == status) return row.sentence;
  }
  return "";
}

}  // namespace mend

#endif
