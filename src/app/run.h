#ifndef QUILLONFILE_APP_RUN_H
#define QUILLONFILE_APP_RUN_H

#include "common/host_file.h"
#include "volume/file_name.h"

class DiskImage;
class StartDirectory;
struct Volume;

// The whole run of `quillonfile image [-d]`; returns the exit status.
int runQuillonfile(int argc, const char* const argv[]);

// The run once its image is open: every disk in turn, loaded into `volume`
// (all zeros as a run starts) and extracted where the run stands, names
// taken by `rules`. Returns the exit status; a failure has been reported.
int extractAllDisks(DiskImage& image, bool makeSubdirs, Volume& volume,
                    PathRules rules = kHostPathRules);

// What holds for every disk of a run.
struct RunPlace {
  bool makeSubdirs = true;
  // Where each disk's directory is made, and where the files go with -d
  // or when a disk's directory is not its own. Never null.
  const StartDirectory* start = nullptr;
  // The image file, which is never written, whatever name leads to it.
  FileIdentity image;
  // Standard output is a terminal: names are shown without control bytes.
  bool maskControlBytes = false;
  // The names the run takes.
  PathRules rules = kHostPathRules;
};

// Learns where the run stands and what it reads: the open image, the start
// directory, the terminal.
RunPlace describeRunPlace(const DiskImage& image, bool makeSubdirs, const StartDirectory& start);

// One disk of the run: selects it, makes or reuses its numbered directory
// when `makeSubdirs`, loads its volume and extracts its files there. False
// when the run must end: extraction failed, the image could not be read,
// or the disk has no directory to go to; each is reported.
bool extractDisk(DiskImage& image, int index, const RunPlace& place, Volume& volume);

#endif
