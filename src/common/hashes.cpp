#include "common/hashes.h"

namespace hashes {

Digests digestsOf(AlgorithmSet algorithms, const unsigned char* bytes, std::size_t size) {
  Hasher hasher(algorithms);
  hasher.update(bytes, size);
  return hasher.finish();
}

}  // namespace hashes
