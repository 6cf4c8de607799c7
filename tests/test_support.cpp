#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device random;
  for (;;) {
    fs::path candidate =
        fs::temp_directory_path() / ("quillonfile-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      path_ = fs::canonical(candidate);
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

ScopedChdir::ScopedChdir(const fs::path& dir) : previous_(fs::current_path()) {
  fs::current_path(dir);
}

ScopedChdir::~ScopedChdir() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

std::string writeImage(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  const fs::path path = dir / name;
  if (!imagebuilder::writeFile(path.string(), bytes))
    throw std::runtime_error("cannot write image");
  return path.string();
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string asString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string textStream(const std::string& text) {
#ifdef _WIN32
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
#else
  return text;
#endif
}

namespace {

// The name as the disk holds it: on Windows the tool stores names decoded
// from Shift_JIS, whatever the process's code page, so they are encoded
// back with code page 932, not the ANSI code page or the UTF-8 that the
// library's narrow paths would give.
std::string narrowName(const fs::path& path) {
#ifdef _WIN32
  const std::wstring wide = path.generic_wstring();
  const int size = WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                       0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
#else
  return path.generic_string();
#endif
}

}  // namespace

#ifdef _WIN32
std::string unixPathOf(const fs::path& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  // Through void*, as GetProcAddress's result must be cast to the real type.
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (unixName == nullptr) return {};
  char* name = unixName(fs::absolute(path).wstring().c_str());
  if (name == nullptr) return {};
  std::string result = name;
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

bool startOnUnixSide(const std::string& command) {
  if (unixPathOf(fs::temp_directory_path()).empty()) return false;
  // wine splits the line as Windows does, by double quotes; the command
  // quotes with single ones.
  std::string line = "/bin/sh -c \"" + command + "\"";
  std::wstring wide(line.begin(), line.end());
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(L"Z:\\bin\\sh", &wide[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool runOnUnixSide(const std::string& command) {
  // wine cannot wait for a Unix process: the command leaves a mark when
  // it has ended.
  const fs::path mark = fs::temp_directory_path() /
                        ("quillonfile-unix-" + std::to_string(GetCurrentProcessId()) + ".done");
  std::error_code ignored;
  fs::remove(mark, ignored);
  if (!startOnUnixSide(command + "; touch '" + unixPathOf(mark) + "'")) return false;
  for (int waited = 0; waited < 500; ++waited) {
    if (fs::exists(mark, ignored)) {
      fs::remove(mark, ignored);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}
#endif

Tree readTree(const fs::path& root) {
  Tree tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = narrowName(fs::relative(entry.path(), root));
    tree[relative] = entry.is_directory() ? kDirMark : readFile(entry.path());
  }
  return tree;
}

}  // namespace testsupport
