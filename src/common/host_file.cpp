// The host's file calls that are the same on every host, built on the few
// calls of host_calls.h that each host file gives.

#include "common/host_file.h"

#include <cerrno>

#include "common/host_calls.h"

namespace {

constexpr int kStandardStreams = 3;
constexpr int kStandardOutput = 1;

}  // namespace

bool writeOutputFile(OutputFile& file, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    const long written = hostcalls::writeSome(file.descriptor, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool holdStandardStreams() {
  bool outputClosed = false;
  for (int stream = 0; stream < kStandardStreams; ++stream) {
    if (!hostcalls::isStreamClosed(stream)) continue;
    if (stream == kStandardOutput) outputClosed = true;
    hostcalls::openNullDeviceAs(stream);
  }
  return outputClosed;
}
