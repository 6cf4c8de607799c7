#ifndef QUILLONFILE_APP_RUN_H
#define QUILLONFILE_APP_RUN_H

class D88Image;
struct Volume;

// The whole run of `quillonfile image [-d]`; returns the exit status.
int runQuillonfile(int argc, const char* const argv[]);

// One disk of the run: selects it, enters its numbered directory when
// `makeSubdirs`, loads its volume and extracts its files, and comes back to
// the starting directory. False when extraction failed and the run must end.
bool extractDisk(D88Image& image, int index, bool makeSubdirs, Volume& volume);

#endif
