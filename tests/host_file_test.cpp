// How output files are made: each a new regular file of its own, whatever
// stood in its name's place and whatever another process puts there
// meanwhile; never through a link, never over the file that must be kept.

#include "common/host_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <winternl.h>
// clang-format on
#else
#include <sys/stat.h>
#endif

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kOld = "the bytes that were there before";
const std::string kNew = "the new file's bytes";
const char kName[] = "NAME.TXT";

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

FileIdentity identityOf(const fs::path& path) {
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return {};
  const FileIdentity identity = describeOpenFile(file).identity;
  std::fclose(file);
  return identity;
}

bool isSymlink(const fs::path& path) {
  return fs::is_symlink(fs::symlink_status(path));
}

// Creates `name` in the current directory, through a handle held for the
// call.
CreateResult createHere(const char* name, const FileIdentity* keep, OutputFile& file) {
  HostDirectory here;
  if (!holdCurrentDirectory(here)) return CreateResult::kCannotWrite;
  const CreateResult result = createOutputFile(here, name, keep, file);
  releaseDirectory(here);
  return result;
}

// Creates `kName` in the current directory and writes kNew to it.
CreateResult createAndWrite(const FileIdentity* keep) {
  OutputFile file;
  const CreateResult result = createHere(kName, keep, file);
  if (result == CreateResult::kCreated) {
    EXPECT_TRUE(
        writeOutputFile(file, reinterpret_cast<const unsigned char*>(kNew.data()), kNew.size()));
    EXPECT_TRUE(closeOutputFile(file));
  }
  return result;
}

// A run directory and, beside it, a file that only a write through a link
// could change.
class CreateOutputFile : public ::testing::Test {
 protected:
  void SetUp() override { enterFreshRun(); }
  void TearDown() override { setEntryRemovedHook(nullptr); }
  // A new directory for one case, made the current one, and the victim
  // with its bytes. (Windows cannot remove the current directory.)
  void enterFreshRun() {
    inside_.reset();
    run_ = root_.path() / ("run" + std::to_string(runs_++));
    fs::create_directory(run_);
    inside_ = std::make_unique<testsupport::ScopedChdir>(run_);
    std::error_code ignored;
    fs::remove(victim(), ignored);
    writeText(victim(), kOld);
  }
  const fs::path& run() const { return run_; }
  fs::path entry() const { return run() / kName; }
  fs::path victim() const { return root_.path() / "victim.txt"; }
  void expectNewFile() const {
    EXPECT_FALSE(isSymlink(entry()));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry())));
    EXPECT_EQ(testsupport::readFile(entry()), kNew);
  }

 private:
  testsupport::TempDir root_;
  fs::path run_;
  int runs_ = 0;
  std::unique_ptr<testsupport::ScopedChdir> inside_;
};

struct EntryCase {
  const char* label;
  // Puts something in the name's place; false where the host cannot.
  std::function<bool(const fs::path& entry, const fs::path& victim)> plant;
  bool keepVictim;  // the victim is the file that must be kept
  CreateResult result;
};

bool plantNothing(const fs::path&, const fs::path&) {
  return true;
}

TEST_F(CreateOutputFile, WhateverStandsInTheNamesPlaceIsReplacedOrLeftAlone) {
  const std::vector<EntryCase> cases = {
      {"nothing", plantNothing, false, CreateResult::kCreated},
      {"a regular file",
       [](const fs::path& at, const fs::path&) {
         writeText(at, kOld);
         return true;
       },
       false, CreateResult::kCreated},
      {"a hard link to a file elsewhere",
       [](const fs::path& at, const fs::path& victim) {
         std::error_code error;
         fs::create_hard_link(victim, at, error);
         return !error;
       },
       false, CreateResult::kCreated},
      {"a symbolic link to a file elsewhere",
       [](const fs::path& at, const fs::path& victim) {
         std::error_code error;
         fs::create_symlink(victim, at, error);
         return !error;
       },
       false, CreateResult::kCreated},
      {"a symbolic link to nothing",
       [](const fs::path& at, const fs::path& victim) {
         std::error_code error;
         fs::create_symlink(victim.parent_path() / "made.txt", at, error);
         return !error;
       },
       false, CreateResult::kCreated},
#ifndef _WIN32
      {"a FIFO",
       [](const fs::path& at, const fs::path&) { return ::mkfifo(at.c_str(), 0600) == 0; }, false,
       CreateResult::kCreated},
#endif
      {"a directory", [](const fs::path& at, const fs::path&) { return fs::create_directory(at); },
       false, CreateResult::kRefused},
      {"the file to keep, under this name",
       [](const fs::path& at, const fs::path& victim) {
         fs::rename(victim, at);
         std::error_code error;
         fs::create_hard_link(at, victim, error);
         return !error;
       },
       true, CreateResult::kRefused},
      {"a hard link to the file to keep",
       [](const fs::path& at, const fs::path& victim) {
         std::error_code error;
         fs::create_hard_link(victim, at, error);
         return !error;
       },
       true, CreateResult::kRefused},
  };
  for (const EntryCase& row : cases) {
    SCOPED_TRACE(row.label);
    enterFreshRun();
    if (!row.plant(entry(), victim())) {
      std::printf("  (cannot make %s on this host)\n", row.label);
      continue;
    }
    const FileIdentity kept = identityOf(victim());
    ASSERT_TRUE(kept.known);
    EXPECT_EQ(createAndWrite(row.keepVictim ? &kept : nullptr), row.result);
    EXPECT_EQ(testsupport::readFile(victim()), kOld);
    EXPECT_FALSE(fs::exists(victim().parent_path() / "made.txt"));
    if (row.result == CreateResult::kCreated) {
      expectNewFile();
      EXPECT_FALSE(isSameFile(identityOf(entry()), kept));
    } else if (row.keepVictim) {
      EXPECT_EQ(testsupport::readFile(entry()), kOld);
    } else {
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(entry())));
    }
  }
}

#ifndef _WIN32
// Windows never removes what is in a name's place: the file is renamed
// over it in one step, and no other process has a moment in between.

// Another process at work in the same directory: right after an entry was
// removed, it makes the name anew, `times` times over.
struct Intruder {
  fs::path victim;
  bool symbolic = false;
  int times = 0;
  int calls = 0;
};
Intruder intruder;

void intrude(const char* name) {
  if (intruder.calls++ >= intruder.times) return;
  std::error_code ignored;
  if (intruder.symbolic) {
    fs::create_symlink(intruder.victim, name, ignored);
  } else {
    fs::create_hard_link(intruder.victim, name, ignored);
  }
}

struct RaceCase {
  const char* label;
  bool symbolic;
  int times;
  CreateResult result;
};

// The entry made between the removal and the creation is never written
// through: it is removed in turn and the creation tried again, and a name
// that is made again after every removal is given up as a directory that
// takes no file.
TEST_F(CreateOutputFile, AnEntryMadeAfterTheRemovalIsRemovedInTurn) {
  const std::vector<RaceCase> cases = {
      {"a hard link to a file elsewhere, once", false, 1, CreateResult::kCreated},
      {"a symbolic link to a file elsewhere, once", true, 1, CreateResult::kCreated},
      {"a hard link, after every removal", false, 1000, CreateResult::kCannotWrite},
  };
  setEntryRemovedHook(intrude);
  for (const RaceCase& row : cases) {
    SCOPED_TRACE(row.label);
    enterFreshRun();
    writeText(entry(), kOld);  // removed first, so that the other process gets its moment
    intruder = {victim(), row.symbolic, row.times, 0};
    if (row.symbolic) {
      std::error_code error;
      fs::create_symlink(victim(), run() / "probe", error);
      if (error) {
        std::printf("  (no symbolic links on this host)\n");
        continue;
      }
    }
    EXPECT_EQ(createAndWrite(nullptr), row.result);
    EXPECT_GE(intruder.calls, 2) << "the entry the other process made was not removed";
    EXPECT_EQ(testsupport::readFile(victim()), kOld);
    if (row.result == CreateResult::kCreated) expectNewFile();
  }
}
#endif

#ifdef _WIN32
// The slots of this program's import table through which it calls the
// native rename and the directory listing: a test puts calls of its own
// there, which fail on cue, as a library preloaded on Linux would.
extern "C" void* __imp_NtSetInformationFile;
extern "C" void* __imp_NtQueryDirectoryFile;

constexpr NTSTATUS kStatusAccessDenied = static_cast<NTSTATUS>(0xC0000022L);

using SetInformationFile = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                            FILE_INFORMATION_CLASS);
using QueryDirectoryFile = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID,
                                            ULONG, FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING,
                                            BOOLEAN);

// How the rename over an entry fails: done all the same, as wine can
// report one; or refused, as over a FIFO, after which the directory can
// no longer be listed.
enum class RenameFault { kDoneButReportedFailed, kRefused, kRefusedThenNoListing };

struct HostFaults {
  RenameFault rename = RenameFault::kRefused;
  bool listingFails = false;
  SetInformationFile realSetInformation = nullptr;
  QueryDirectoryFile realQueryDirectory = nullptr;
};
HostFaults hostFaults;

NTSTATUS NTAPI faultySetInformation(HANDLE file, PIO_STATUS_BLOCK status, PVOID information,
                                    ULONG length, FILE_INFORMATION_CLASS kind) {
  if (kind != FileRenameInformation) {
    return hostFaults.realSetInformation(file, status, information, length, kind);
  }
  switch (hostFaults.rename) {
    case RenameFault::kDoneButReportedFailed:
      (void)hostFaults.realSetInformation(file, status, information, length, kind);
      break;
    case RenameFault::kRefused:
      break;
    case RenameFault::kRefusedThenNoListing:
      hostFaults.listingFails = true;
      break;
  }
  return kStatusAccessDenied;
}

NTSTATUS NTAPI faultyQueryDirectory(HANDLE directory, HANDLE event, PVOID routine, PVOID context,
                                    PIO_STATUS_BLOCK status, PVOID information, ULONG length,
                                    FILE_INFORMATION_CLASS kind, BOOLEAN single,
                                    PUNICODE_STRING name, BOOLEAN restart) {
  if (hostFaults.listingFails) return kStatusAccessDenied;
  return hostFaults.realQueryDirectory(directory, event, routine, context, status, information,
                                       length, kind, single, name, restart);
}

// Puts `replacement` in an import slot for the scope's lifetime.
class ImportSlot {
 public:
  ImportSlot(void*& slot, void* replacement) : slot_(slot), original_(slot) { set(replacement); }
  ~ImportSlot() { set(original_); }
  ImportSlot(const ImportSlot&) = delete;
  ImportSlot& operator=(const ImportSlot&) = delete;
  void* original() const { return original_; }

 private:
  void set(void* value) {
    DWORD protection = 0;
    (void)VirtualProtect(&slot_, sizeof slot_, PAGE_READWRITE, &protection);
    slot_ = value;
    (void)VirtualProtect(&slot_, sizeof slot_, protection, &protection);
  }
  void*& slot_;
  void* original_;
};

struct RenameFaultCase {
  const char* label;
  RenameFault fault;
  CreateResult result;
};

// A rename over an entry that reports a failure is judged by what the name
// reaches afterwards: the run's own file (the rename was done) is written;
// otherwise the run's file is deleted and the name passed over, and a
// directory that can no longer be looked at is the write error. Either
// way no temporary file stays.
TEST_F(CreateOutputFile, AFailedRenameIsJudgedByWhatTheNameReaches) {
  const std::vector<RenameFaultCase> cases = {
      {"done but reported failed", RenameFault::kDoneButReportedFailed, CreateResult::kCreated},
      {"refused", RenameFault::kRefused, CreateResult::kRefused},
      {"refused, then no listing", RenameFault::kRefusedThenNoListing, CreateResult::kCannotWrite},
  };
  const ImportSlot rename(__imp_NtSetInformationFile,
                          reinterpret_cast<void*>(faultySetInformation));
  const ImportSlot listing(__imp_NtQueryDirectoryFile,
                           reinterpret_cast<void*>(faultyQueryDirectory));
  hostFaults.realSetInformation = reinterpret_cast<SetInformationFile>(rename.original());
  hostFaults.realQueryDirectory = reinterpret_cast<QueryDirectoryFile>(listing.original());
  for (const RenameFaultCase& row : cases) {
    SCOPED_TRACE(row.label);
    enterFreshRun();
    writeText(entry(), kOld);
    hostFaults.rename = row.fault;
    hostFaults.listingFails = false;
    EXPECT_EQ(createAndWrite(nullptr), row.result);
    hostFaults.listingFails = false;
    if (row.result == CreateResult::kCreated) {
      expectNewFile();
    } else {
      EXPECT_EQ(testsupport::readFile(entry()), kOld);
    }
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(run())) {
      names.push_back(item.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{kName}) << "a temporary file is left";
  }
}
#endif

TEST_F(CreateOutputFile, ANameTheHostDoesNotTakeIsRefusedAlone) {
  OutputFile file;
  EXPECT_EQ(createHere(std::string(300, 'A').c_str(), nullptr, file), CreateResult::kRefused);
  EXPECT_EQ(createAndWrite(nullptr), CreateResult::kCreated);
  expectNewFile();
}

#ifndef _WIN32
// Nothing in the way, and still no file: that says everything about the
// directory, here one that is gone.
TEST_F(CreateOutputFile, ADirectoryThatIsGoneCannotBeWritten) {
  fs::remove(run());
  EXPECT_EQ(createAndWrite(nullptr), CreateResult::kCannotWrite);
}
#endif

}  // namespace
