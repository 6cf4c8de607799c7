#ifndef QUILLONFILE_WEB_MEND_VIEW_H
#define QUILLONFILE_WEB_MEND_VIEW_H

#include <string>

#include "mend/mend.h"

namespace web {

// What the page draws of a mend, as one JSON document: the disks' geometry
// ("geometry"), the map's caption and hint, the sectors' names ("names",
// cluster by cluster), the inputs' names, the states' words, marks and
// sentences in the legend's order ("states"), the descriptions the cells
// tell ("descriptions", each once), and for each mended disk its title,
// the map's label, the legend's sentence of each input, and cluster by
// cluster where OUT's copy came from ("from": an input's index, "none" or
// "rebuilt"), its state ("states", by its index in the top's "states") and
// its description's index ("cells").
std::string mendViewJson(const mend::MendReport& report);

}  // namespace web

#endif
