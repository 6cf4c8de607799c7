#ifndef QUILLONFILE_VOLUME_PLAN_H
#define QUILLONFILE_VOLUME_PLAN_H

// What a run does with each entry of one disk's directory, decided from the
// loaded volume alone: the extraction carries it out, the checker and the
// page tell it. Only the host can change the course the plan sets: a name
// it refuses is passed over (so a broken chain under it ends nothing), and
// a write error ends the run.

#include "volume/chain.h"
#include "volume/file_name.h"
#include "volume/volume.h"

enum class EntryAction {
  kWrite,         // create the file and write every cluster of its chain
  kPassOver,      // the name cannot be a file: its name line, nothing more
  kWriteThenEnd,  // write the clusters before the chain breaks, then end
                  // the run with the broken-chain message
};

// Whether the run creates a file for the entry when the host takes its name.
constexpr bool createsFile(EntryAction action) {
  return action != EntryAction::kPassOver;
}

struct EntryPlan {
  DirEntry entry;
  FileName name{};  // as the name line shows it and the file is created
  // Why the name cannot be a file under the rules the run follows, and
  // under Windows rules on any host.
  NameProblem problem = NameProblem::kNone;
  NameProblem windowsProblem = NameProblem::kNone;
  Chain chain;  // followed for every entry, whatever its action
  EntryAction action = EntryAction::kWrite;
  // Whether the run gets to the entry: not after an entry, of this disk
  // or an earlier one, whose action ends the run.
  bool reached = true;
};

// The entries before the end of the directory, in order. A plan is large
// (a chain for each of 192 entries): keep one in static storage.
struct DiskPlan {
  EntryPlan entries[vol::kDirEntryCount];
  int count = 0;
  bool reached = true;   // the run gets to this disk
  bool endsRun = false;  // a reached entry's action ends the run here
};

// Plans the disk loaded in `volume`, names judged by `rules`; `reached` is
// false when an earlier disk's plan ends the run.
void planDisk(const Volume& volume, PathRules rules, bool reached, DiskPlan& plan);

#endif
