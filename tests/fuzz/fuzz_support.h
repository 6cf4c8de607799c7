#ifndef QUILLONFILE_TESTS_FUZZ_FUZZ_SUPPORT_H
#define QUILLONFILE_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// The image layer reads from a file, so each input is written to one first.
inline bool writeInput(const std::filesystem::path& path, const std::uint8_t* data,
                       std::size_t size) {
  std::FILE* out = std::fopen(path.string().c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
  return std::fclose(out) == 0 && written;
}

// The sandbox of this process, removed when it exits.
inline std::filesystem::path& sandboxToRemove() {
  static std::filesystem::path dir;
  return dir;
}

inline void removeSandbox() {
  std::error_code ignored;
  // Out of it first: some hosts cannot remove the current directory.
  std::filesystem::current_path(std::filesystem::temp_directory_path(ignored), ignored);
  std::filesystem::remove_all(sandboxToRemove(), ignored);
}

// A directory of this process's own under the temporary directory, gone
// when the process exits (a crash leaves it, for the finding).
inline std::filesystem::path makeSandbox(const char* name) {
  std::error_code ignored;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path(ignored) /
      (std::string(name) + "-" + std::to_string(std::random_device()()));
  std::filesystem::remove_all(dir, ignored);
  std::filesystem::create_directories(dir, ignored);
  sandboxToRemove() = dir;
  (void)std::atexit(removeSandbox);
  return dir;
}

// A broken invariant is a finding: stop the way a sanitizer would.
#define FUZZ_CHECK(condition)                                                             \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

#endif
