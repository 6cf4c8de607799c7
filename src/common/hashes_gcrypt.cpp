// The hashes through libgcrypt: one message-digest handle with every
// algorithm of the set enabled, so that each byte is handed over once.

#include <gcrypt.h>

#include "common/hashes.h"

namespace hashes {

namespace {

int libraryAlgorithm(Algorithm algorithm) {
  switch (algorithm) {
    case Algorithm::kCrc32:
      // ISO 3309 / ITU-T V.42, zip's, with the digest's bytes in the order
      // that reads as the usual big-endian value (cbf43926 for
      // "123456789").
      return GCRY_MD_CRC32;
    case Algorithm::kMd5:
      return GCRY_MD_MD5;
    case Algorithm::kSha1:
      return GCRY_MD_SHA1;
    case Algorithm::kSha256:
      return GCRY_MD_SHA256;
  }
  return GCRY_MD_NONE;
}

// libgcrypt must be told it is initialised before the first handle; no
// secure memory is needed for hashes of disk images. False when the
// library found at run time is older than the one built against.
bool libraryReady() {
  static const bool ready = [] {
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
    (void)gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    (void)gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  return ready;
}

void appendHex(const unsigned char* bytes, std::size_t size, std::string& out) {
  static const char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
}

}  // namespace

struct Hasher::Library {
  gcry_md_hd_t handle = nullptr;
};

std::string unavailable(Algorithm algorithm) {
  if (!libraryReady()) {
    return std::string("libgcrypt ") + GCRYPT_VERSION + " or later is needed, " +
           gcry_check_version(nullptr) + " was found";
  }
  const gcry_error_t error = gcry_md_test_algo(libraryAlgorithm(algorithm));
  if (error == 0) return "";
  return std::string("libgcrypt: ") + gcry_strerror(error);
}

Hasher::Hasher(AlgorithmSet algorithms) : algorithms_(algorithms), library_(new Library) {
  (void)libraryReady();
  // Only algorithms that unavailable() lets through are asked for, so
  // neither call can fail but for want of memory, which libgcrypt treats
  // as fatal itself.
  (void)gcry_md_open(&library_->handle, 0, 0);
  for (Algorithm algorithm : algorithms_.list()) {
    (void)gcry_md_enable(library_->handle, libraryAlgorithm(algorithm));
  }
}

Hasher::~Hasher() {
  gcry_md_close(library_->handle);
}

void Hasher::update(const unsigned char* bytes, std::size_t size) {
  gcry_md_write(library_->handle, bytes, size);
}

Digests Hasher::finish() {
  Digests digests;
  for (Algorithm algorithm : algorithms_.list()) {
    const int which = libraryAlgorithm(algorithm);
    Digest digest{algorithm, ""};
    appendHex(gcry_md_read(library_->handle, which), gcry_md_get_algo_dlen(which), digest.hex);
    digests.push_back(std::move(digest));
  }
  gcry_md_reset(library_->handle);
  return digests;
}

}  // namespace hashes
