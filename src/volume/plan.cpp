/*
 * Plans one disk in a single pass over its directory, choosing each entry's action from its name
 * and its chain, then marking which entries the run gets to. Disks are planned in order, since
 * `reached` carries in whether an earlier one ended the run.
 */
#include "volume/plan.h"

namespace {

EntryAction actionOf(const EntryPlan& planned) {
  // The name is judged first, so a broken chain under a refused name does not end the run.
  if (planned.problem != NameProblem::kNone) return EntryAction::kPassOver;
  return planned.chain.broken ? EntryAction::kWriteThenEnd : EntryAction::kWrite;
}

void planEntry(const Volume& volume, const DirEntry& entry, PathRules rules, EntryPlan& planned) {
  planned.entry = entry;
  planned.name = buildFileName(entry.bytes);
  planned.problem = nameProblem(planned.name.data(), rules);
  planned.windowsProblem = rules == PathRules::kWindows
                               ? planned.problem
                               : nameProblem(planned.name.data(), PathRules::kWindows);
  followChain(volume, entry.firstCluster, planned.chain);
  planned.action = actionOf(planned);
}

}  // namespace

void planDisk(const Volume& volume, PathRules rules, bool reached, DiskPlan& plan) {
  plan.count = 0;
  plan.reached = reached;
  plan.endsRun = false;
  for (int i = 0; i < vol::kDirEntryCount; ++i) {
    const DirEntry entry = readDirEntry(volume, i);
    if (entry.endsDirectory()) break;
    EntryPlan& planned = plan.entries[plan.count++];
    planEntry(volume, entry, rules, planned);
    // Taken before `endsRun` is raised, so the ending entry itself counts as reached: if entry 3
    // ends the run, 0 to 3 are reached and 4 onward are not.
    planned.reached = reached && !plan.endsRun;
    if (planned.reached && planned.action == EntryAction::kWriteThenEnd) plan.endsRun = true;
  }
}
