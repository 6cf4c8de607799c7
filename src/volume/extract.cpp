#include "volume/extract.h"

#include <cstdio>

#include "common/terminal_text.h"
#include "volume/plan.h"
#include "volume/run_messages.h"

namespace {

// Large enough for the longest chain that can end (every cluster once), so a
// file goes to the host in one write.
unsigned char outputBuffer[vol::kDataAreaBytes];

// How the extraction of one entry ended; kDone also for a file passed over.
enum class ChainResult { kDone, kWriteError, kBroken };

// Creates the file and writes its chain; a name the host refuses is passed
// over without a report, a directory that takes no file is a write error.
// The clusters before a break are written too, and a failure to write
// them, at writing or at closing, is what gets reported: the user learns
// that the disk is full, not only that the chain broke after it.
ChainResult extractFile(const Volume& volume, const EntryPlan& planned,
                        const HostDirectory& directory, const ExtractOptions& options) {
  OutputFile out;
  switch (createOutputFile(directory, planned.name.data(), options.protectedFile, out)) {
    case CreateResult::kCreated:
      break;
    case CreateResult::kRefused:
      return ChainResult::kDone;
    case CreateResult::kCannotWrite:
      return ChainResult::kWriteError;
  }
  const std::size_t size = copyChainBytes(volume, planned.chain, outputBuffer);
  const bool written = writeOutputFile(out, outputBuffer, size);
  if (!closeOutputFile(out) || !written) return ChainResult::kWriteError;
  return planned.action == EntryAction::kWriteThenEnd ? ChainResult::kBroken : ChainResult::kDone;
}

void printNameLine(const char* name, bool maskControlBytes) {
  if (!maskControlBytes) {
    (void)std::printf("%-12s\n", name);
    return;
  }
  FileName shown;
  maskForTerminal(name, shown.data(), shown.size());
  (void)std::printf("%-12s\n", shown.data());
}

// The disk's plan carried out, into `directory`.
bool extractInto(const Volume& volume, const HostDirectory& directory,
                 const ExtractOptions& options) {
  static DiskPlan plan;
  planDisk(volume, options.rules, true, plan);
  for (int i = 0; i < plan.count; ++i) {
    const EntryPlan& planned = plan.entries[i];
    // The line comes first, so every entry is listed even when its file
    // cannot be made.
    printNameLine(planned.name.data(), options.maskControlBytes);
    if (!createsFile(planned.action)) continue;
    switch (extractFile(volume, planned, directory, options)) {
      case ChainResult::kDone:
        break;
      case ChainResult::kWriteError:
        reportWriteError();
        return false;
      case ChainResult::kBroken:
        (void)std::fputs(runMessageBytes(RunMessage::kBrokenChain), stderr);
        return false;
    }
  }
  return true;
}

}  // namespace

void reportWriteError() {
  (void)std::fputs(runMessageBytes(RunMessage::kWriteError), stderr);
}

bool extractFiles(const Volume& volume, const ExtractOptions& options) {
  if (options.directory != nullptr) return extractInto(volume, *options.directory, options);
  HostDirectory here;
  const bool held = holdCurrentDirectory(here);
  const bool done = held && extractInto(volume, here, options);
  releaseDirectory(here);
  // Where no file can be made, none was.
  if (!held) reportWriteError();
  return done;
}
