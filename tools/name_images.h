#ifndef QUILLONFILE_TOOLS_NAME_IMAGES_H
#define QUILLONFILE_TOOLS_NAME_IMAGES_H

// Images of names that one host takes and another refuses or merges, for
// the tests of the programs and of the page alike.

#include "image_builder.h"

namespace nameimages {

// Two disks of names Windows passes over or takes for one file, beside
// names it keeps: on disk 0 CON, AUX.TXT, A?B, A<B>, ABC., README.TXT and
// readme.txt, KEEP.BIN; on disk 1 keep.bin, which meets disk 0's KEEP.BIN
// only when -d puts both disks into one directory.
imagebuilder::Bytes windowsNames();
// The bytes of entry `entry` of disk `disk` of that image, before padding.
imagebuilder::Bytes windowsNamesContent(int disk, int entry);

// One disk: A?B, whose chain breaks, then C.TXT. A run by this host's rules
// writes A?B and ends at its break; the Windows build's passes over it and
// writes C.TXT. `renamed`: A/B in its place, which every host passes over,
// so that this host's run writes what the Windows build's writes from the
// first.
imagebuilder::Bytes windowsBrokenChain(bool renamed);

}  // namespace nameimages

#endif
