#ifndef QUILLONFILE_TESTS_TEST_SUPPORT_H
#define QUILLONFILE_TESTS_TEST_SUPPORT_H

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "image_builder.h"

namespace testsupport {

using imagebuilder::Bytes;

// A fresh, empty directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Changes the current directory for the scope's lifetime.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::filesystem::path& dir);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::filesystem::path previous_;
};

// Writes `bytes` as `name` inside `dir` and returns the path.
std::string writeImage(const std::filesystem::path& dir, const std::string& name,
                       const Bytes& bytes);

std::string readFile(const std::filesystem::path& path);
std::string asString(const Bytes& bytes);

// Every file and directory below `root`, by relative path with '/' between
// parts: a file maps to its bytes, a directory to "<dir>".
using Tree = std::map<std::string, std::string>;
Tree readTree(const std::filesystem::path& root);
constexpr const char* kDirMark = "<dir>";

}  // namespace testsupport

#endif
