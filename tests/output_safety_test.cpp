// Where the built binary's writes land, and what it shows: every file a new
// one of its own, never written through a link, a hard link, a device or a
// FIFO, never over its own image, nothing raw on a terminal, and a host
// that cannot take more files reported as a write error. Each run starts
// in a fresh directory, with a sentinel outside it that must stay
// untouched.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#endif

#include "image_builder.h"
#include "process_runner.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using imagebuilder::Bytes;
using imagebuilder::patternBytes;
using imagebuilder::VolumeBuilder;
using testsupport::asString;
using testsupport::kDirMark;
using testsupport::RunResult;
using testsupport::sameBytes;
using testsupport::sameTree;
using testsupport::TempDir;
using testsupport::Tree;

const std::string kSentinel = "the sentinel outside the run's directory";

std::string cluster(const Bytes& data) {
  return asString(imagebuilder::padToClusters(data));
}

// Symbolic links need a privilege on Windows and are not made by every
// emulation of it; where none can be made, the link cases prove nothing.
// Under wine they are made from the Unix side.
bool makeLink(const fs::path& target, const fs::path& link, bool directory) {
#ifdef _WIN32
  const std::string from = testsupport::unixPathOf(target);
  if (!from.empty()) {
    return testsupport::runOnUnixSide("ln -s '" + from + "' '" + testsupport::unixPathOf(link) +
                                      "'");
  }
#endif
  std::error_code error;
  if (directory) {
    fs::create_directory_symlink(target, link, error);
  } else {
    fs::create_symlink(target, link, error);
  }
  return !error && fs::is_symlink(fs::symlink_status(link));
}

class OutputSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    sentinel_ = outside_.path() / "victim.txt";
    std::ofstream(sentinel_, std::ios::binary) << kSentinel;
  }
  RunResult run(const std::vector<std::string>& args, const testsupport::RunOptions& options = {}) {
    return testsupport::runProgram(QUILLONFILE_EXE, args, work_.path(), options);
  }
  std::string image(const Bytes& bytes, const std::string& name = "in.d88") {
    return testsupport::writeImage(images_.path(), name, bytes);
  }
  const fs::path& images() const { return images_.path(); }
  const fs::path& work() const { return work_.path(); }
  const fs::path& outside() const { return outside_.path(); }
  const fs::path& sentinel() const { return sentinel_; }
  Tree tree() const { return testsupport::readTree(work_.path()); }
  void expectOutsideUntouched() const {
    EXPECT_PRED_FORMAT2(sameTree, testsupport::readTree(outside_.path()),
                        (Tree{{"victim.txt", kSentinel}}));
  }

 private:
  TempDir images_;
  TempDir work_;
  TempDir outside_;
  fs::path sentinel_;
};

struct TwoDisks {
  Bytes readme = patternBytes(1500, 1), other = patternBytes(100, 2), next = patternBytes(300, 3);
  Bytes image() const {
    VolumeBuilder zero, one;
    zero.addFile("README", "TXT", readme);
    zero.addFile("OTHER", "", other);
    one.addFile("NEXT", "BIN", next);
    return imagebuilder::buildImage({zero.toDisk("ZERO"), one.toDisk("ONE")});
  }
  static std::string subdirOutput() {
    return "\n[ZERO] -> 000\nREADME.TXT  \nOTHER       \n\n[ONE] -> 001\nNEXT.BIN    \n";
  }
};

struct EntryCase {
  const char* label;
  // Puts something in the place of disk 0's README.TXT; false where the
  // host cannot.
  bool (*plant)(const fs::path& at, const fs::path& sentinel);
  bool refused;  // the name is passed over, what is there stays
};

bool plantHardLink(const fs::path& at, const fs::path& sentinel) {
  std::error_code error;
  fs::create_hard_link(sentinel, at, error);
  return !error;
}

bool plantDirectory(const fs::path& at, const fs::path&) {
  return fs::create_directory(at);
}

#ifndef _WIN32
bool plantCharacterDevice(const fs::path& at, const fs::path&) {
  return ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // what /dev/null is
}

bool plantFifo(const fs::path& at, const fs::path&) {
  return ::mkfifo(at.c_str(), 0666) == 0;
}
#endif

// Whatever is in a file's place is never opened: the file is made anew, a
// regular file of its own, and a directory there is passed over. A hard
// link is what a snapshot of an earlier tree (cp -al) leaves: that tree
// keeps its bytes. A FIFO's reader gets nothing.
TEST_F(OutputSafety, AnEntryInAFilesPlaceIsNeverWrittenThrough) {
  const std::vector<EntryCase> cases = {
      {"a hard link to a file of an earlier tree", plantHardLink, false},
#ifndef _WIN32
      {"a character device", plantCharacterDevice, false},
      {"a FIFO with a reader", plantFifo, false},
#endif
      {"a directory", plantDirectory, true},
  };
  const TwoDisks disks;
  const std::string path = image(disks.image());
  for (const EntryCase& row : cases) {
    SCOPED_TRACE(row.label);
    fs::remove_all(work());
    fs::create_directories(work() / "000");
    const fs::path place = work() / "000" / "README.TXT";
    if (!row.plant(place, sentinel())) {
      std::printf("  (cannot make %s here)\n", row.label);
      continue;
    }
#ifndef _WIN32
    // Held open without blocking; a writer would have to be the run.
    const int reader = fs::is_fifo(place) ? ::open(place.c_str(), O_RDONLY | O_NONBLOCK) : -1;
#endif

    const RunResult result = run({path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, testsupport::textStream(TwoDisks::subdirOutput()));
    EXPECT_EQ(result.err, "");
    expectOutsideUntouched();
    // Reading the tree would wait for ever on a FIFO left in place.
    ASSERT_TRUE(row.refused || fs::is_regular_file(fs::symlink_status(place)));
    EXPECT_PRED_FORMAT2(sameTree, tree(),
                        (Tree{{"000", kDirMark},
                              {"000/README.TXT", row.refused ? kDirMark : cluster(disks.readme)},
                              {"000/OTHER", cluster(disks.other)},
                              {"001", kDirMark},
                              {"001/NEXT.BIN", cluster(disks.next)}}));
#ifndef _WIN32
    if (reader >= 0) {
      char byte = 0;
      EXPECT_LE(::read(reader, &byte, 1), 0) << "the FIFO's reader got bytes";
      (void)::close(reader);
    }
#endif
  }
}

struct FileLinkCase {
  const char* label;
  bool flat;          // with -d
  bool danglingLink;  // the link points at a file that does not exist
};

TEST_F(OutputSafety, ALinkWithAFilesNameIsReplacedNotFollowed) {
  const std::vector<FileLinkCase> cases = {
      {"in a disk directory", false, false},
      {"in the current directory with -d", true, false},
      {"pointing at nothing", false, true},
  };
  const TwoDisks disks;
  const std::string path = image(disks.image());
  for (const FileLinkCase& row : cases) {
    SCOPED_TRACE(row.label);
    fs::remove_all(work());
    fs::create_directory(work());
    const fs::path dir = row.flat ? work() : work() / "000";
    fs::create_directories(dir);
    const fs::path target = row.danglingLink ? outside() / "made.txt" : sentinel();
    if (!makeLink(target, dir / "README.TXT", false)) GTEST_SKIP() << "no symbolic links here";

    const RunResult result =
        run(row.flat ? std::vector<std::string>{path, "-d"} : std::vector<std::string>{path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    expectOutsideUntouched();
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir / "README.TXT")));
    EXPECT_PRED_FORMAT2(sameBytes, testsupport::readFile(dir / "README.TXT"),
                        cluster(disks.readme));
  }
}

struct DirLinkCase {
  const char* label;
  const char* linkName;  // the disk directory that is a link
  const char* target;    // a directory below the outside one, made first
};

// A disk directory that is a link is not entered: that disk's files go
// where the run stands, and the run goes on in its own directory.
TEST_F(OutputSafety, ADiskDirectoryThatIsALinkIsNotEntered) {
  const std::vector<DirLinkCase> cases = {
      {"the second disk's directory", "001", "out"},
      {"the first disk's, two levels out", "000", "elsewhere/deep"},
  };
  const TwoDisks disks;
  const std::string path = image(disks.image());
  for (const DirLinkCase& row : cases) {
    SCOPED_TRACE(row.label);
    fs::remove_all(work());
    fs::create_directory(work());
    fs::create_directories(outside() / row.target);
    const Tree outsideBefore = testsupport::readTree(outside());
    if (!makeLink(outside() / row.target, work() / row.linkName, true)) {
      GTEST_SKIP() << "no symbolic links here";
    }

    const RunResult result = run({path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, testsupport::textStream(TwoDisks::subdirOutput()));
    EXPECT_EQ(result.err, "");
    EXPECT_PRED_FORMAT2(sameTree, testsupport::readTree(outside()), outsideBefore);
#ifndef _WIN32
    // (wine shows a Unix link to a directory as the directory.)
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(work() / row.linkName)));
#endif
    const bool firstIsLink = std::string(row.linkName) == "000";
    const fs::path zero = firstIsLink ? work() : work() / "000";
    const fs::path one = firstIsLink ? work() / "001" : work();
    EXPECT_PRED_FORMAT2(sameBytes, testsupport::readFile(zero / "README.TXT"),
                        cluster(disks.readme));
    EXPECT_PRED_FORMAT2(sameBytes, testsupport::readFile(zero / "OTHER"), cluster(disks.other));
    EXPECT_PRED_FORMAT2(sameBytes, testsupport::readFile(one / "NEXT.BIN"), cluster(disks.next));
#ifdef _WIN32
    // wine cannot remove a Unix link to a directory.
    const std::string link = testsupport::unixPathOf(work() / row.linkName);
    if (!link.empty()) {
      EXPECT_TRUE(testsupport::runOnUnixSide("rm '" + link + "'"));
    }
#endif
    fs::remove_all(outside() / fs::path(row.target).begin()->string());
  }
}

struct OwnImageCase {
  const char* label;
  bool flat;          // with -d, run where the image lies
  bool relativePath;  // the image named relative to the run's directory
  bool hardLink;      // 000/X.D88 is a hard link to the image, which lies elsewhere
};

// The image lies where its disk's files go, under a name its disk holds, or
// one of its hard links does: that file is passed over after its name line,
// every other one written.
TEST_F(OutputSafety, TheImageItselfIsNeverWritten) {
  const std::vector<OwnImageCase> cases = {
      {"-d, the image named by its whole path", true, false, false},
      {"-d, the image named relative to the directory", true, true, false},
      {"into 000, where the image lies", false, true, false},
      {"into 000, where a hard link to the image lies", false, false, true},
  };
  for (const OwnImageCase& row : cases) {
    SCOPED_TRACE(row.label);
    fs::remove_all(work());
    fs::create_directory(work());
    VolumeBuilder volume;
    const Bytes before = patternBytes(100, 4), after = patternBytes(2000, 5);
    volume.addFile("BEFORE", "", before);
    volume.addFile("X", "D88", patternBytes(2048, 6));
    volume.addFile("AFTER", "", after);
    VolumeBuilder second;
    second.addFile("X", "D88", patternBytes(10, 7));
    const Bytes bytes = imagebuilder::buildImage({volume.toDisk("OWN"), second.toDisk("TWO")});
    const std::string dir = row.flat ? "" : "000/";
    fs::create_directories(work() / dir);
    std::string path = row.relativePath ? dir + "X.D88" : (work() / dir / "X.D88").string();
    if (row.hardLink) {
      path = image(bytes, "X.D88");
      std::error_code error;
      fs::create_hard_link(path, work() / dir / "X.D88", error);
      if (error) {
        std::printf("  (no hard links here)\n");
        continue;
      }
    } else {
      testsupport::writeImage(work() / dir, "X.D88", bytes);
    }

    const RunResult result =
        run(row.flat ? std::vector<std::string>{path, "-d"} : std::vector<std::string>{path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const std::string lines = "BEFORE      \nX.D88       \nAFTER       \n";
    Tree expected = {
        {"X.D88", asString(bytes)}, {"BEFORE", cluster(before)}, {"AFTER", cluster(after)}};
    if (row.flat) {
      EXPECT_EQ(result.out, testsupport::textStream(lines + "X.D88       \n"));
    } else {
      EXPECT_EQ(result.out, testsupport::textStream("\n[OWN] -> 000\n" + lines +
                                                    "\n[TWO] -> 001\nX.D88       \n"));
      Tree inDirs = {{"000", kDirMark}, {"001", kDirMark}};
      for (const auto& [name, content] : expected) inDirs["000/" + name] = content;
      inDirs["001/X.D88"] = cluster(patternBytes(10, 7));  // not the image's directory
      expected = inDirs;
    }
    EXPECT_PRED_FORMAT2(sameTree, tree(), expected);
    if (row.hardLink) {
      EXPECT_PRED_FORMAT2(sameBytes, testsupport::readFile(path), asString(bytes));
    }
  }
}

#ifndef _WIN32
// A chain of directories whose path is longer than the host takes at once
// (PATH_MAX), made, read and removed by descriptors, one name at a time.
class DeepDirectory {
 public:
  DeepDirectory(const fs::path& root, int levels) : names_(levels, std::string(200, 'd')) {
    top_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    int at = ::dup(top_);
    for (const std::string& name : names_) {
      const int next = ::mkdirat(at, name.c_str(), 0755) == 0
                           ? ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY)
                           : -1;
      (void)::close(at);
      at = next;
      if (at < 0) break;
    }
    deepest_ = at;
  }
  ~DeepDirectory() {
    if (deepest_ >= 0) (void)::close(deepest_);
    const int first = ::openat(top_, names_.front().c_str(), O_RDONLY | O_DIRECTORY);
    if (first >= 0) {
      removeContents(first);
      (void)::close(first);
      (void)::unlinkat(top_, names_.front().c_str(), AT_REMOVEDIR);
    }
    (void)::close(top_);
  }
  DeepDirectory(const DeepDirectory&) = delete;
  DeepDirectory& operator=(const DeepDirectory&) = delete;

  bool made() const { return deepest_ >= 0; }
  std::size_t pathLength(const fs::path& root) const {
    return root.string().size() + names_.size() * (names_.front().size() + 1);
  }
  const std::vector<std::string>& names() const { return names_; }
  bool write(const std::string& name, const std::string& bytes) const {
    const int fd = ::openat(deepest_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    const bool written =
        fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return fd >= 0 && ::close(fd) == 0 && written;
  }
  // The files of the deepest directory and their bytes.
  Tree files() const {
    Tree tree;
    DIR* dir = ::fdopendir(::dup(deepest_));
    while (const dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string bytes;
      const int fd = ::openat(deepest_, name.c_str(), O_RDONLY);
      char buffer[4096];
      for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(got));
      }
      if (fd >= 0) (void)::close(fd);
      tree[name] = bytes;
    }
    if (dir != nullptr) (void)::closedir(dir);
    return tree;
  }

 private:
  static void removeContents(int dirFd) {
    DIR* dir = ::fdopendir(::dup(dirFd));
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    (void)::closedir(dir);
    for (const std::string& name : names) {
      if (name == "." || name == "..") continue;
      if (::unlinkat(dirFd, name.c_str(), 0) == 0) continue;
      const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (sub < 0) continue;
      removeContents(sub);
      (void)::close(sub);
      (void)::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
    }
  }

  std::vector<std::string> names_;
  int top_ = -1;
  int deepest_ = -1;
};

// No path is looked up to know the image: in a start directory whose path
// is longer than PATH_MAX, -d still passes over the name that is the image.
TEST_F(OutputSafety, TheImageIsKnownInAStartDirectoryPastPathMax) {
  const DeepDirectory deep(work(), 24);
  ASSERT_TRUE(deep.made());
  ASSERT_GT(deep.pathLength(work()), static_cast<std::size_t>(PATH_MAX));
  VolumeBuilder volume;
  const Bytes before = patternBytes(100, 12), after = patternBytes(1500, 13);
  volume.addFile("BEFORE", "", before);
  volume.addFile("X", "D88", patternBytes(3000, 14));
  volume.addFile("AFTER", "", after);
  const Bytes bytes = imagebuilder::buildImage({volume.toDisk("DEEP")});
  ASSERT_TRUE(deep.write("X.D88", asString(bytes)));

  testsupport::RunOptions below;
  below.descend = deep.names();
  const RunResult result = run({"X.D88", "-d"}, below);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "BEFORE      \nX.D88       \nAFTER       \n");
  EXPECT_EQ(result.err, "");
  EXPECT_PRED_FORMAT2(
      sameTree, deep.files(),
      (Tree{{"X.D88", asString(bytes)}, {"BEFORE", cluster(before)}, {"AFTER", cluster(after)}}));
}
#endif

// Names holding ESC sequences and other control bytes: a terminal gets '?'
// in their place, a pipe gets every byte as the disk holds it.
TEST_F(OutputSafety, ControlBytesNeverReachATerminal) {
  if (!testsupport::terminalAvailable()) GTEST_SKIP() << "no pseudo-terminal here";
  const std::string diskName =
      "\x1B]0;OWNED\x07"
      "D";
  const std::string escName = "A\x1B[2JB", escExt = "\x7F\x01Z";
  const std::string sjisName = "\x83\x40\x83\x5C\x83\x7E";  // second bytes 40, 5C, 7E
  VolumeBuilder volume;
  const Bytes data = patternBytes(10, 8);
  volume.addFile(escName, escExt, data);
  volume.addFile(sjisName, "TXT", data);
  const Bytes bytes = imagebuilder::buildImage({volume.toDisk(diskName)});
  const std::string path = image(bytes);

  const std::string raw =
      "\n[" + diskName + "] -> 000\n" + escName + "." + escExt + "  \n" + sjisName + ".TXT  \n";
  const std::string masked = "\n[?]0;OWNED?D] -> 000\nA?[2JB.??Z  \n" + sjisName + ".TXT  \n";
  testsupport::RunOptions onTerminal;
  onTerminal.terminalOutput = true;
  const RunResult shown = run({path}, onTerminal);
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, masked);
  for (const char byte : shown.out) {
    EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 || byte == '\n') << int(byte);
  }
  const Tree written = {{"000", kDirMark},
                        {"000/" + escName + "." + escExt, cluster(data)},
                        {"000/" + sjisName + ".TXT", cluster(data)}};
  EXPECT_PRED_FORMAT2(sameTree, tree(), written);

  fs::remove_all(work() / "000");
  const RunResult piped = run({path});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, raw);
  EXPECT_PRED_FORMAT2(sameTree, tree(), written);
}

// A full disk shows at the write of the file's bytes, and the run reports
// that, whatever the chain does after the bytes the host took.
TEST_F(OutputSafety, AFullDiskBeforeABrokenLinkIsAWriteError) {
  if (!testsupport::processOptionsSupported()) GTEST_SKIP() << "no file-size limit here";
  VolumeBuilder volume;
  const Bytes big = patternBytes(4096, 9);
  const std::vector<int> chain = volume.addFile("BIG", "BIN", big);
  volume.setLink(chain.back(), 400);
  testsupport::RunOptions limited;
  limited.fileSizeLimit = 3000;
  const RunResult result = run({image(imagebuilder::buildImage({volume.toDisk("FULL")}))}, limited);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "\n[FULL] -> 000\nBIG.BIN     \n");
  EXPECT_EQ(result.err, testsupport::kWriteErrorMessage);
  EXPECT_PRED_FORMAT2(sameTree, tree(),
                      (Tree{{"000", kDirMark}, {"000/BIG.BIN", asString(big).substr(0, 3000)}}));
}

// Out of descriptors: no file can be created, and the run says so rather
// than passing every file over in silence.
TEST_F(OutputSafety, RunningOutOfDescriptorsIsAWriteError) {
  if (!testsupport::processOptionsSupported()) GTEST_SKIP() << "no descriptor limit here";
  VolumeBuilder volume;
  volume.addFile("FIRST", "BIN", patternBytes(10, 10));
  volume.addFile("SECOND", "BIN", patternBytes(10, 11));
  testsupport::RunOptions limited;
  limited.openFileLimit = 5;  // the three streams, the image, the start directory
  const RunResult result =
      run({image(imagebuilder::buildImage({volume.toDisk("FEW")})), "-d"}, limited);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "FIRST.BIN   \n");
  EXPECT_EQ(result.err, testsupport::kWriteErrorMessage);
  EXPECT_TRUE(tree().empty());
}

struct NoFileCase {
  const char* label;
  bool flat;
  // The start directory cannot be written, for the unprivileged user that
  // runs the tool when the test runs as root.
  bool unwritable;
  std::optional<testsupport::HostFaults> faults;
  int status;
  std::string out;
  std::string err;
  Tree tree;
};

testsupport::HostFaults failingCreation(int error) {
  testsupport::HostFaults faults;
  faults.createError = error;
  return faults;
}

testsupport::HostFaults failingDirectory(int error) {
  testsupport::HostFaults faults;
  faults.mkdirError = error;
  return faults;
}

testsupport::HostFaults failingHold(int call) {
  testsupport::HostFaults faults;
  faults.openDirectoryCall = call;
  return faults;
}

// Where nothing stands in a file's place and the file still cannot be
// made, the directory takes no file: that is the write error, not a name
// passed over, and so is a disk directory that cannot be made for another
// reason than that its name is taken, or held once it is made (its files
// would otherwise go into the start directory, over those of the disk
// before). Only failures that concern the name itself pass it over.
TEST_F(OutputSafety, ADirectoryThatTakesNoFileIsAWriteError) {
  const TwoDisks disks;
  const std::string firstLines = "\n[ZERO] -> 000\nREADME.TXT  \n";
  const std::string firstDisk = "\n[ZERO] -> 000\nREADME.TXT  \nOTHER       \n";
  const Tree firstTree = {{"000", kDirMark},
                          {"000/README.TXT", cluster(disks.readme)},
                          {"000/OTHER", cluster(disks.other)}};
  Tree firstTreeAndOne = firstTree;
  firstTreeAndOne["001"] = kDirMark;
  const std::vector<NoFileCase> cases = {
      {"a start directory that cannot be written",
       false,
       true,
       std::nullopt,
       1,
       "\n[ZERO] -> 000\n",
       testsupport::kWriteErrorMessage,
       {}},
      {"the same, with -d",
       true,
       true,
       std::nullopt,
       1,
       "README.TXT  \n",
       testsupport::kWriteErrorMessage,
       {}},
      {"every creation failing with EIO",
       true,
       false,
       failingCreation(EIO),
       1,
       "README.TXT  \n",
       testsupport::kWriteErrorMessage,
       {}},
      {"the directory gone (ENOENT)",
       false,
       false,
       failingCreation(ENOENT),
       1,
       firstLines,
       testsupport::kWriteErrorMessage,
       {{"000", kDirMark}}},
      {"every name refused (EILSEQ)",
       false,
       false,
       failingCreation(EILSEQ),
       0,
       TwoDisks::subdirOutput(),
       "",
       {{"000", kDirMark}, {"001", kDirMark}}},
      {"no room for 000 (ENOSPC)",
       false,
       false,
       failingDirectory(ENOSPC),
       1,
       "\n[ZERO] -> 000\n",
       testsupport::kWriteErrorMessage,
       {}},
      {"a read-only file system (EROFS)",
       false,
       false,
       failingDirectory(EROFS),
       1,
       "\n[ZERO] -> 000\n",
       testsupport::kWriteErrorMessage,
       {}},
      {"the name taken (EEXIST): the start directory", false, false, failingDirectory(EEXIST), 0,
       "\n[ZERO] -> 000\nREADME.TXT  \nOTHER       \n\n[ONE] -> 001\nNEXT.BIN    \n", "",
       Tree{{"README.TXT", cluster(disks.readme)},
            {"OTHER", cluster(disks.other)},
            {"NEXT.BIN", cluster(disks.next)}}},
      {"001 made and not held (EACCES)", false, false, failingHold(3), 1,
       firstDisk + "\n[ONE] -> 001\n", testsupport::kWriteErrorMessage, firstTreeAndOne},
  };
  const std::string path = image(disks.image());
  std::string skipped;
  for (const NoFileCase& row : cases) {
    SCOPED_TRACE(row.label);
    fs::remove_all(work());
    fs::create_directory(work());
    testsupport::RunOptions options;
    const auto skip = [&](const std::string& why) {
      skipped += std::string(skipped.empty() ? "" : "; ") + row.label + ": " + why;
    };
    if (row.faults && !testsupport::hostFaultsUnavailable().empty()) {
      skip(testsupport::hostFaultsUnavailable());
      continue;
    }
    if (row.unwritable && !testsupport::processOptionsSupported()) {
      skip("no unprivileged user here");
      continue;
    }
    options.faults = row.faults;
    options.unprivileged = row.unwritable;
    if (row.unwritable) {
      fs::permissions(work(),
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      fs::permissions(images(), fs::perms::others_read | fs::perms::others_exec,
                      fs::perm_options::add);
      fs::permissions(path, fs::perms::others_read, fs::perm_options::add);
    }

    const RunResult result = run(
        row.flat ? std::vector<std::string>{path, "-d"} : std::vector<std::string>{path}, options);
    fs::permissions(work(), fs::perms::owner_write, fs::perm_options::add);
    if (result.status == testsupport::kStatusNotUnprivileged ||
        (row.unwritable && result.status == testsupport::kStatusNotStarted)) {
      skip("the tool cannot run as an unprivileged user here");
      continue;
    }
    if (row.faults && !result.faultsReached) {
      skip("preloading does not reach the tool's calls here");
      continue;
    }
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, testsupport::textStream(row.out));
    EXPECT_EQ(result.err, row.err);
    EXPECT_PRED_FORMAT2(sameTree, tree(), row.tree);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

#ifdef _WIN32
// The 8.3 short name Windows gives `path`; empty when it has none.
std::string shortNameOf(const fs::path& path) {
  wchar_t name[MAX_PATH];
  const DWORD length = GetShortPathNameW(path.wstring().c_str(), name, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  const std::wstring shortName = fs::path(name).filename().wstring();
  return std::string(shortName.begin(), shortName.end());
}

struct ShortNameCase {
  const char* label;
  bool flat;  // with -d, in the start directory
};

// A disk file named by another file's short name reaches that file, whose
// long name differs: it is passed over after its name line and the other
// file stays as it was.
TEST_F(OutputSafety, AShortNameReachesNoOtherFile) {
  const std::vector<ShortNameCase> cases = {
      {"in a reused disk directory", false},
      {"in the start directory with -d", true},
  };
  for (const ShortNameCase& row : cases) {
    SCOPED_TRACE(row.label);
    fs::remove_all(work());
    fs::create_directory(work());
    const fs::path dir = row.flat ? work() : work() / "000";
    fs::create_directories(dir);
    std::ofstream(dir / "longfilename.txt", std::ios::binary) << kSentinel;
    const std::string shortName = shortNameOf(dir / "longfilename.txt");
    const std::size_t dot = shortName.find('.');
    if (shortName.empty() || shortName == "longfilename.txt" || dot == std::string::npos) {
      GTEST_SKIP() << "no short names on this file system";
    }
    VolumeBuilder volume;
    const Bytes other = patternBytes(10, 40);
    volume.addFile(shortName.substr(0, dot), shortName.substr(dot + 1), patternBytes(10, 41));
    volume.addFile("OTHER", "", other);
    const std::string path = image(imagebuilder::buildImage({volume.toDisk("SHORT")}));

    const RunResult result =
        run(row.flat ? std::vector<std::string>{path, "-d"} : std::vector<std::string>{path});
    std::string listed = shortName;
    listed.resize(12, ' ');
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              testsupport::textStream(std::string(row.flat ? "" : "\n[SHORT] -> 000\n") + listed +
                                      "\nOTHER       \n"));
    EXPECT_EQ(result.err, "");
    EXPECT_PRED_FORMAT2(sameTree, testsupport::readTree(dir),
                        (Tree{{"longfilename.txt", kSentinel}, {"OTHER", cluster(other)}}));
  }
}

// A FIFO in a file's place, planted from the Unix side under wine: the
// rename over it is refused, and the name alone is passed over; nobody
// ever opens it, which would wait for a writer.
TEST_F(OutputSafety, AFifoInAFilesPlaceIsPassedOver) {
  const TwoDisks disks;
  fs::create_directories(work() / "000");
  const std::string fifo = testsupport::unixPathOf(work() / "000" / "README.TXT");
  if (fifo.empty() || !testsupport::runOnUnixSide("mkfifo '" + fifo + "'")) {
    GTEST_SKIP() << "no Unix side to plant a FIFO from";
  }
  const RunResult result = run({image(disks.image())});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, testsupport::textStream(TwoDisks::subdirOutput()));
  EXPECT_EQ(result.err, "");
  expectOutsideUntouched();
  EXPECT_PRED_FORMAT2(sameBytes, testsupport::readFile(work() / "000" / "OTHER"),
                      cluster(disks.other));
  EXPECT_PRED_FORMAT2(sameBytes, testsupport::readFile(work() / "001" / "NEXT.BIN"),
                      cluster(disks.next));
  EXPECT_TRUE(testsupport::runOnUnixSide("test -p '" + fifo + "' && rm '" + fifo + "'"));
}

// Many disks of many files, for a run that lasts while another process
// moves things about.
Bytes longRunImage() {
  std::vector<imagebuilder::Disk> disks;
  for (int d = 0; d < 4; ++d) {
    VolumeBuilder volume;
    for (int f = 0; f < 40; ++f)
      volume.addFile("F" + std::to_string(f), "BIN", patternBytes(10, f));
    disks.push_back(volume.toDisk("LONG"));
  }
  return imagebuilder::buildImage(disks);
}

// Writes a Python script that the Unix side runs; its path there.
std::string unixScript(const fs::path& dir, const std::string& text) {
  std::ofstream(dir / "script.py", std::ios::binary) << text;
  return testsupport::unixPathOf(dir / "script.py");
}

// Another process swaps 000 for a link to a directory outside and back,
// as fast as it can, while a run goes on: the run holds each directory it
// writes to, so nothing ever lands outside, whichever it meets. Each run
// has a start directory of its own, so that it makes new files: wine
// resolves a rename through the path a directory handle was opened by,
// and renaming over an entry of an earlier run could follow the swap.
TEST_F(OutputSafety, ADiskDirectorySwappedForALinkSendsNothingOutside) {
  const std::string path = image(longRunImage());
  fs::create_directories(outside() / "target");
  const fs::path current = images() / "current";
  const fs::path stop = images() / "stop";
  const std::string script = unixScript(images(), R"(import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
current, stop = sys.argv[1:3]
while not os.path.exists(stop) and os.path.exists(os.path.dirname(stop)):
    try:
        with open(current) as f:
            where = f.read().encode()
    except OSError:
        continue
    libc.renameat2(-100, where + b"/000", -100, where + b"/swap", 2)
)");
  if (script.empty()) GTEST_SKIP() << "no Unix side to plant links from";
  ASSERT_TRUE(testsupport::startOnUnixSide("python3 '" + script + "' '" +
                                           testsupport::unixPathOf(current) + "' '" +
                                           testsupport::unixPathOf(stop) + "'"));
  const Tree outsideBefore = {{"victim.txt", kSentinel}, {"target", kDirMark}};
  int failures = 0;
  for (int i = 0; i < 100 && failures == 0; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    const fs::path start = work() / std::to_string(i);
    fs::create_directories(start / "000");
    ASSERT_TRUE(makeLink(outside() / "target", start / "swap", true));
    std::ofstream(current, std::ios::binary) << testsupport::unixPathOf(start);
    const RunResult result =
        testsupport::runProgram(QUILLONFILE_EXE, {path}, start, testsupport::RunOptions{});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    if (testsupport::readTree(outside()) != outsideBefore) ++failures;
  }
  std::ofstream(stop) << "";
  EXPECT_EQ(failures, 0) << "a run wrote outside its start directory";
  EXPECT_PRED_FORMAT2(sameTree, testsupport::readTree(outside()), outsideBefore);
  // The links go from the Unix side, before the work directory is removed.
  EXPECT_TRUE(testsupport::runOnUnixSide("sleep 0.2; find '" + testsupport::unixPathOf(work()) +
                                         "' -type l -delete"));
}

// The start directory is moved away while the run writes, and a link to
// a directory outside takes its place: the run goes on in the directory
// it holds, wherever that now is, and writes nothing outside.
TEST_F(OutputSafety, AStartDirectoryMovedAwaySendsNothingOutside) {
  const std::string path = image(longRunImage());
  fs::create_directories(outside() / "target");
  const fs::path moved = images() / "moved";
  const std::string script = unixScript(images(), R"(import os, sys, time
work, moved, target = sys.argv[1:4]
deadline = time.time() + 30
while time.time() < deadline and not os.path.exists(os.path.join(work, "000", "F3.BIN")):
    pass
os.rename(work, moved)
os.symlink(target, work)
)");
  if (script.empty()) GTEST_SKIP() << "no Unix side to move the directory from";
  ASSERT_TRUE(testsupport::startOnUnixSide("python3 '" + script + "' '" +
                                           testsupport::unixPathOf(work()) + "' '" +
                                           testsupport::unixPathOf(moved) + "' '" +
                                           testsupport::unixPathOf(outside() / "target") + "'"));
  const RunResult result = run({path});
  // Back as it was, so that the work directory is removed, not the target.
  const bool restored = testsupport::runOnUnixSide(
      "while [ ! -L '" + testsupport::unixPathOf(work()) + "' ]; do sleep 0.05; done; rm '" +
      testsupport::unixPathOf(work()) + "' && mv '" + testsupport::unixPathOf(moved) + "' '" +
      testsupport::unixPathOf(work()) + "'");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_PRED_FORMAT2(sameTree, testsupport::readTree(outside()),
                      (Tree{{"victim.txt", kSentinel}, {"target", kDirMark}}));
  ASSERT_TRUE(restored);
  // Every disk's directory, and each file in it or, where a disk directory
  // made after the move could not be opened, in the start directory the
  // run holds, as for any disk directory it cannot enter: wine opens a name
  // relative to a directory through the path that directory was opened by,
  // which now leads to the link, where Windows goes through the handle.
  const Tree written = tree();
  std::string names;
  for (const auto& entry : written) names += entry.first + " ";
  SCOPED_TRACE("in the moved directory: " + names + result.out);
  for (int disk = 0; disk < 4; ++disk) {
    const std::string directory = "00" + std::to_string(disk);
    ASSERT_EQ(written.count(directory), 1u);
  }
  for (int f = 0; f < 40; ++f) {
    EXPECT_EQ(written.count("000/F" + std::to_string(f) + ".BIN"), 1u)
        << "disk 0's files, written before the move, in its directory";
  }
  for (const auto& entry : written) {
    const std::string& name = entry.first;
    const std::size_t slash = name.find('/');
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    const bool diskDirectory = slash == std::string::npos && name.size() == 3 && name[0] == '0';
    EXPECT_TRUE(diskDirectory || (file.size() > 5 && file[0] == 'F' &&
                                  file.compare(file.size() - 4, 4, ".BIN") == 0))
        << name << ": nothing but the disks' directories and files";
  }
}
#endif

// The names in `tree`, each file with its size, for a failure's message.
std::string namesOf(const Tree& tree) {
  std::string names;
  for (const auto& [name, bytes] : tree) {
    names += name + (bytes == kDirMark ? "/ " : " (" + std::to_string(bytes.size()) + ") ");
  }
  return names;
}

#ifdef _WIN32
// Whether `path` comes to exist within about ten seconds.
bool waitFor(const fs::path& path) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The start directory is moved away, and a link to a directory outside
// put in its place, at the moment a file of the run's own is made to
// replace a user's file: wine then renames through the path the start
// directory was opened by, and can report a rename failed that it did, or
// fail to delete the run's file. Whatever it does, the run writes nothing
// outside, and a status of 0 leaves no user's file emptied and no file of
// its own behind; what it cannot tell is the write message and status 1.
// (Before the run looked at a name again after a failed rename, 6 of 10
// such runs left a user's file at 0 bytes with status 0.)
TEST_F(OutputSafety, AStartDirectoryMovedAsAFileIsReplacedLosesNoUsersFile) {
  VolumeBuilder volume;
  for (int f = 0; f < 40; ++f) volume.addFile("F" + std::to_string(f), "BIN", patternBytes(10, f));
  const std::string path = image(imagebuilder::buildImage({volume.toDisk("USER")}));
  fs::create_directories(outside() / "target");
  const std::string script = unixScript(images(), R"(import os, sys, time
start, moved, target, stop, done = sys.argv[1:6]
deadline = time.time() + 10
swapped = False
while time.time() < deadline and not swapped and not os.path.exists(stop):
    try:
        names = os.listdir(os.path.join(start, "000"))
    except OSError:
        break
    if any(name.startswith("quillonfile-") for name in names):
        os.rename(start, moved)
        os.symlink(target, start)
        swapped = True
with open(done, "w") as f:
    f.write("swapped" if swapped else "")
)");
  if (script.empty()) GTEST_SKIP() << "no Unix side to move the directory from";
  const std::string user = "the user's file";
  int failures = 0;
  int swaps = 0;
  int writeErrors = 0;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    const fs::path start = work() / std::to_string(i);
    const fs::path moved = images() / ("moved" + std::to_string(i));
    const fs::path stop = images() / ("stop" + std::to_string(i));
    const fs::path done = images() / ("done" + std::to_string(i));
    fs::create_directories(start / "000");
    for (int f = 0; f < 40; ++f) {
      std::ofstream(start / "000" / ("F" + std::to_string(f) + ".BIN"), std::ios::binary) << user;
    }
    ASSERT_TRUE(testsupport::startOnUnixSide(
        "python3 '" + script + "' '" + testsupport::unixPathOf(start) + "' '" +
        testsupport::unixPathOf(moved) + "' '" + testsupport::unixPathOf(outside() / "target") +
        "' '" + testsupport::unixPathOf(stop) + "' '" + testsupport::unixPathOf(done) + "'"));
    const RunResult result = testsupport::runProgram(QUILLONFILE_EXE, {path}, start, {});
    std::ofstream(stop) << "";
    ASSERT_TRUE(waitFor(done));
    const bool swapped = testsupport::readFile(done) == "swapped";
    if (swapped) {
      ++swaps;
      ASSERT_TRUE(testsupport::runOnUnixSide("rm '" + testsupport::unixPathOf(start) + "' && mv '" +
                                             testsupport::unixPathOf(moved) + "' '" +
                                             testsupport::unixPathOf(start) + "'"));
    }
    const Tree outsideNow = testsupport::readTree(outside());
    EXPECT_EQ(outsideNow, (Tree{{"victim.txt", kSentinel}, {"target", kDirMark}}))
        << "outside: " << namesOf(outsideNow);
    if (result.status != 0) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, testsupport::textStream(testsupport::kWriteErrorMessage));
      ++writeErrors;
      continue;
    }
    EXPECT_EQ(result.err, "");
    for (const auto& [name, bytes] : testsupport::readTree(start)) {
      const bool own = name.find("quillonfile-") != std::string::npos;
      if (own || bytes.empty()) {
        ADD_FAILURE() << name << ": " << (own ? "a file of the run's left" : "emptied");
        ++failures;
      }
    }
  }
  std::printf("  (%d of 20 runs moved as a file was replaced; %d ended with the write message)\n",
              swaps, writeErrors);
  EXPECT_EQ(failures, 0);
  if (swaps == 0) GTEST_SKIP() << "no run was caught replacing a file";
}
#endif

// Moves the start directory away and puts a link to `target` in its place
// once the run has opened the FIFO that brings its image, then writes the
// image through it: the run has started, and has not yet held any
// directory. Done by another process (under wine, from the Unix side) or
// thread; undo() puts the directory back.
class StartDirectorySwap {
 public:
  StartDirectorySwap(const fs::path& fifo, const std::string& image, const fs::path& start,
                     const fs::path& moved, const fs::path& target)
      : fifo_(fifo), start_(start), moved_(moved) {
#ifdef _WIN32
    const fs::path dir = moved.parent_path();
    std::ofstream(dir / "image.d88", std::ios::binary) << image;
    std::ofstream(dir / "swap.py", std::ios::binary) << R"(import os, sys, time
fifo, image, start, moved, target, ready = (os.path.realpath(p) for p in sys.argv[1:7])
# Held open for writing before the run opens it, so that the run's reads
# wait for the bytes instead of meeting the end at once.
fd = os.open(fifo, os.O_RDWR)
open(ready, "w").close()
def held_elsewhere():
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            for entry in os.listdir("/proc/%s/fd" % pid):
                if os.readlink("/proc/%s/fd/%s" % (pid, entry)) == fifo:
                    return True
        except OSError:
            pass
    return False
try:
    deadline = time.time() + 30
    while not held_elsewhere() and time.time() < deadline:
        time.sleep(0.01)
    os.rename(start, moved)
    os.symlink(target, start)
finally:
    # The run gets its image whatever happened, and ends.
    with open(image, "rb") as f:
        os.write(fd, f.read())
    os.close(fd)
)";
    const std::string unixFifo = testsupport::unixPathOf(fifo);
    started_ =
        !unixFifo.empty() && testsupport::runOnUnixSide("mkfifo '" + unixFifo + "'") &&
        testsupport::startOnUnixSide(
            "python3 '" + testsupport::unixPathOf(dir / "swap.py") + "' '" + unixFifo + "' '" +
            testsupport::unixPathOf(dir / "image.d88") + "' '" + testsupport::unixPathOf(start) +
            "' '" + testsupport::unixPathOf(moved) + "' '" + testsupport::unixPathOf(target) +
            "' '" + testsupport::unixPathOf(dir / "ready") + "'") &&
        waitFor(dir / "ready");
#else
    started_ = ::mkfifo(fifo.c_str(), 0666) == 0;
    if (!started_) return;
    feeder_ = std::thread([fifo, image, start, moved, target] {
      // Opened once the run opens the FIFO for reading, which then waits
      // for the bytes; given up after about ten seconds.
      int fd = -1;
      for (int tries = 0; tries < 1000 && fd < 0; ++tries) {
        fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (fd < 0) return;
      (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      fs::rename(start, moved);
      fs::create_directory_symlink(target, start);
      (void)::write(fd, image.data(), image.size());
      (void)::close(fd);
    });
#endif
  }
  ~StartDirectorySwap() {
    undo();
  }
  StartDirectorySwap(const StartDirectorySwap&) = delete;
  StartDirectorySwap& operator=(const StartDirectorySwap&) = delete;

  bool started() const {
    return started_;
  }
  // Waits for the swap to be over, then removes the link and moves the
  // directory back; false when it was not done as planned.
  bool undo() {
    if (!started_) return false;
    started_ = false;
#ifdef _WIN32
    // The FIFO goes from the Unix side too: wine would open it to delete
    // it.
    const std::string start = testsupport::unixPathOf(start_);
    return testsupport::runOnUnixSide("rm '" + testsupport::unixPathOf(fifo_) + "' && test -L '" +
                                      start + "' && rm '" + start + "' && mv '" +
                                      testsupport::unixPathOf(moved_) + "' '" + start + "'");
#else
    feeder_.join();
    std::error_code error;
    const bool swapped = fs::is_symlink(fs::symlink_status(start_));
    if (swapped) fs::remove(start_, error);
    if (fs::exists(moved_)) fs::rename(moved_, start_, error);
    return swapped && !error;
#endif
  }

 private:
  fs::path fifo_;
  fs::path start_;
  fs::path moved_;
  bool started_ = false;
#ifndef _WIN32
  std::thread feeder_;
#endif
};

// The start directory is swapped for a link to a directory outside after
// the run has started and before it holds any directory: the run holds the
// directory it was started in through the process's own hold on it, never
// through its path, so every file lands in that directory, now moved, and
// nothing outside. (Under wine, a swap during wine's own start-up, which
// makes that hold through the path, can still redirect the run.)
TEST_F(OutputSafety, AStartDirectorySwappedBeforeItIsHeldSendsNothingOutside) {
  const TwoDisks disks;
  fs::create_directories(outside() / "target");
  const fs::path fifo = images() / "in.fifo";
  StartDirectorySwap swap(fifo, asString(disks.image()), work(), images() / "moved",
                          outside() / "target");
  if (!swap.started()) GTEST_SKIP() << "no FIFO, or no Unix side to plant one from, here";
  const RunResult result = run({fifo.string()});
  ASSERT_TRUE(swap.undo()) << "the start directory was not swapped as planned";
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, testsupport::textStream(TwoDisks::subdirOutput()));
  EXPECT_EQ(result.err, "");
  const Tree outsideNow = testsupport::readTree(outside());
  EXPECT_EQ(outsideNow, (Tree{{"victim.txt", kSentinel}, {"target", kDirMark}}))
      << "outside: " << namesOf(outsideNow);
  const Tree inDisks = {{"000", kDirMark},
                        {"000/README.TXT", cluster(disks.readme)},
                        {"000/OTHER", cluster(disks.other)},
                        {"001", kDirMark},
                        {"001/NEXT.BIN", cluster(disks.next)}};
  const Tree written = tree();
#ifdef _WIN32
  // wine opens a name relative to a directory through the path that
  // directory was opened by, which now leads to the link: the disk
  // directories it makes in the moved directory cannot be held, and their
  // files go where the run stands, as for any disk directory the run
  // cannot enter. Windows goes through the handle.
  const Tree inStart = {{"000", kDirMark},
                        {"001", kDirMark},
                        {"README.TXT", cluster(disks.readme)},
                        {"OTHER", cluster(disks.other)},
                        {"NEXT.BIN", cluster(disks.next)}};
  EXPECT_TRUE(written == inDisks || written == inStart) << "written: " << namesOf(written);
#else
  EXPECT_TRUE(written == inDisks) << "written: " << namesOf(written);
#endif
}

#ifdef __linux__
// A tmpfs of its own over the run's directory, in a mount namespace of this
// test process; unmounted at the end.
class SmallFileSystem {
 public:
  SmallFileSystem(const fs::path& where, int inodes) : where_(where) {
    const std::string options = "size=1m,nr_inodes=" + std::to_string(inodes);
    mounted_ = ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) (void)::umount(where_.c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path where_;
  bool mounted_ = false;
};

TEST_F(OutputSafety, AFileSystemOutOfInodesIsAWriteError) {
  const SmallFileSystem small(work(), 4);  // its root and three files
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a file system here";
  VolumeBuilder volume;
  std::vector<Bytes> contents;
  for (int i = 0; i < 5; ++i) {
    contents.push_back(patternBytes(10, 20 + i));
    volume.addFile("F" + std::to_string(i), "", contents.back());
  }
  const RunResult result = run({image(imagebuilder::buildImage({volume.toDisk("INODES")})), "-d"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "F0          \nF1          \nF2          \nF3          \n");
  EXPECT_EQ(result.err, testsupport::kWriteErrorMessage);
  EXPECT_PRED_FORMAT2(sameTree, tree(),
                      (Tree{{"F0", cluster(contents[0])},
                            {"F1", cluster(contents[1])},
                            {"F2", cluster(contents[2])}}));
}

// With no inode left for 000, the disk has nowhere to go: its files must
// not replace those that a run with -d left in the start directory.
TEST_F(OutputSafety, ADiskDirectoryWithoutAnInodeIsAWriteError) {
  const SmallFileSystem small(work(), 3);  // its root and the two files there
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a file system here";
  const Tree before = {{"README.TXT", "from the run before"}, {"OTHER", "this one too"}};
  for (const auto& [name, bytes] : before) std::ofstream(work() / name, std::ios::binary) << bytes;
  const RunResult result = run({image(TwoDisks().image())});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "\n[ZERO] -> 000\n");
  EXPECT_EQ(result.err, testsupport::kWriteErrorMessage);
  EXPECT_PRED_FORMAT2(sameTree, tree(), before);
}
#endif

}  // namespace
