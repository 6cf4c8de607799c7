// What the mender's output calls do alike on every host: where OUT's
// temporary file goes and what it is named.

#include <cerrno>
#include <cstring>
#include <string>

#include "common/host_config.h"
#include "mend/out_file_calls.h"

namespace mend {

namespace {

constexpr const char* kPathSeparators = kWindowsHost ? "/\\:" : "/";
// The temporary file's name: a prefix that hides it the host's way (a dot
// on POSIX hosts, a tilde as Windows programs have it) and a few random
// characters, 10 bytes in all, so that it fits wherever OUT's name fits.
constexpr const char* kTempPrefix = kWindowsHost ? "~qm-" : ".qm-";
constexpr char kTempCharacters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kTempRandomCharacters = 6;
static_assert(std::char_traits<char>::length(kTempPrefix) + kTempRandomCharacters <
                  outcalls::kMaxTempName,
              "a temporary name the signal handlers can hold");
// Each try but the first follows a name that another file has.
constexpr int kMaxTempTries = 64;

std::string temporaryName(std::uint64_t& state) {
  std::string name = kTempPrefix;
  for (int i = 0; i < kTempRandomCharacters; ++i) {
    // Knuth's 64-bit linear congruential generator; its high bits.
    state = state * 6364136223846793005u + 1442695040888963407u;
    name += kTempCharacters[(state >> 33) % (sizeof kTempCharacters - 1)];
  }
  return name;
}

bool isSeparator(char c) {
  return std::strchr(kPathSeparators, c) != nullptr;
}

}  // namespace

OutPlace placeOf(const char* out) {
  const std::string path(out);
  const std::size_t at = path.find_last_of(kPathSeparators);
  OutPlace place;
  if (at == std::string::npos) {
    place.directory = ".";
    place.name = path;
    return place;
  }
  place.prefix = path.substr(0, at + 1);
  place.name = path.substr(at + 1);
  const std::string parent = path.substr(0, at);
  if (path[at] == ':') {
    // A drive's current directory (C:out.d88).
    place.directory = place.prefix + ".";
  } else if (parent.empty() || isSeparator(parent.back())) {
    // A root ("/", "C:\") is itself only with its separator.
    place.directory = place.prefix;
  } else {
    place.directory = parent;
  }
  return place;
}

bool createTempBeside(const char* out, TempFile& temp, int& error) {
  const OutPlace place = placeOf(out);
  if (!outcalls::holdOutDirectory(place.directory, temp.directory, error)) return false;
  std::uint64_t state = outcalls::temporarySeed();
  for (int tries = 0; tries < kMaxTempTries; ++tries) {
    const std::string name = temporaryName(state);
    if (outcalls::createTempIn(temp, name, error)) {
      temp.name = name;
      temp.path = place.prefix + name;
      return true;
    }
    if (error != EEXIST) break;
  }
  releaseDirectory(temp.directory);
  return false;
}

}  // namespace mend
