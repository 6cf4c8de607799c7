#ifndef QUILLONFILE_COMMON_HASHES_H
#define QUILLONFILE_COMMON_HASHES_H

// Hashes of bytes, by the algorithms collections of disk images keep:
// CRC-32 as zip computes it (CRC-32/ISO-HDLC), MD5, SHA-1 and SHA-256. The
// digests come from a well-kept library, never from code of ours: one
// source per place the code runs, the build choosing one (libgcrypt for the
// programs, the page's hash library in the browser).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hashes {

enum class Algorithm { kCrc32, kMd5, kSha1, kSha256 };
constexpr int kAlgorithmCount = 4;
// Every algorithm, in the order a report lists them.
constexpr Algorithm kAlgorithms[kAlgorithmCount] = {Algorithm::kCrc32, Algorithm::kMd5,
                                                    Algorithm::kSha1, Algorithm::kSha256};

// Its name in a report and on a command line: "crc32", "md5", "sha1",
// "sha256".
constexpr const char* algorithmName(Algorithm algorithm) {
  constexpr const char* kNames[kAlgorithmCount] = {"crc32", "md5", "sha1", "sha256"};
  return kNames[static_cast<int>(algorithm)];
}
// The algorithm of that name, spelled as above; false for none.
inline bool algorithmNamed(std::string_view name, Algorithm& algorithm) {
  for (Algorithm candidate : kAlgorithms) {
    if (name == algorithmName(candidate)) {
      algorithm = candidate;
      return true;
    }
  }
  return false;
}

class AlgorithmSet {
 public:
  static AlgorithmSet all() {
    AlgorithmSet set;
    for (Algorithm algorithm : kAlgorithms) set.add(algorithm);
    return set;
  }
  void add(Algorithm algorithm) { bits_ |= bitOf(algorithm); }
  void add(AlgorithmSet other) { bits_ |= other.bits_; }
  bool has(Algorithm algorithm) const { return (bits_ & bitOf(algorithm)) != 0; }
  bool empty() const { return bits_ == 0; }
  // Each of them, in kAlgorithms' order.
  std::vector<Algorithm> list() const {
    std::vector<Algorithm> chosen;
    for (Algorithm algorithm : kAlgorithms) {
      if (has(algorithm)) chosen.push_back(algorithm);
    }
    return chosen;
  }

 private:
  static unsigned bitOf(Algorithm algorithm) { return 1u << static_cast<unsigned>(algorithm); }
  unsigned bits_ = 0;
};

// One algorithm's digest, in lower-case hexadecimal.
struct Digest {
  Algorithm algorithm;
  std::string hex;
};
// The digests of the same bytes, in kAlgorithms' order; none when nothing
// was hashed.
using Digests = std::vector<Digest>;

// The digest of `algorithm` among `digests`; null when it is not there.
inline const std::string* digestOf(const Digests& digests, Algorithm algorithm) {
  for (const Digest& digest : digests) {
    if (digest.algorithm == algorithm) return &digest.hex;
  }
  return nullptr;
}

// Why `algorithm` cannot be used here (a library that refuses it, as in
// FIPS mode, or a page whose hash library did not load); empty when it
// can. A Hasher is only ever made for algorithms that can be used.
std::string unavailable(Algorithm algorithm);

// The bytes given to it hashed by each algorithm of a set at once, as they
// come, so that nothing needs to be held whole. At most kMaxLiveHashers
// live at a time: the page keeps that many of each of its library's
// hashers.
constexpr int kMaxLiveHashers = 3;
class Hasher {
 public:
  explicit Hasher(AlgorithmSet algorithms);
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  void update(const unsigned char* bytes, std::size_t size);
  // The digests of every byte given since the hasher was made or last
  // finished; it starts afresh.
  Digests finish();

 private:
  struct Library;
  AlgorithmSet algorithms_;
  std::unique_ptr<Library> library_;
};

// The digests of `size` bytes at `bytes`.
Digests digestsOf(AlgorithmSet algorithms, const unsigned char* bytes, std::size_t size);

}  // namespace hashes

#endif
