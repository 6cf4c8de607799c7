#ifndef QUILLONFILE_WEB_CONTAINERS_H
#define QUILLONFILE_WEB_CONTAINERS_H

// The containers of disk images the page reads, as it names them to a
// person: one row for each kind of image the binding can open. The page
// tells them when a file does not look like a disk image at all.

#include <array>

namespace web {

inline constexpr std::array<const char*, 3> kContainerNames = {{"D88", "IMD", "raw"}};

}  // namespace web

#endif
