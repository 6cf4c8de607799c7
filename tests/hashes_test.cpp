// The hashes, against the test vectors of the standards that define them:
// RFC 1321's for MD5, FIPS 180's for SHA-1 and SHA-256, and the check value
// of CRC-32/ISO-HDLC, the CRC of zip.

#include "common/hashes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hashes::Algorithm;
using hashes::AlgorithmSet;

// One row of the table. The name only labels failures through SCOPED_TRACE, and the digest is
// compared as text, so it must be in lowercase hexadecimal like the rows below.
struct Vector {
  const char* name;
  Algorithm algorithm;
  std::string message;
  const char* digest;
};

// A million bytes is exactly 15625 blocks of 64, so the padding of SHA-1 and SHA-256 has to go
// into a block of its own.
const std::string kMillionA(1000000, 'a');
// 56 bytes, or 448 bits. The padding byte and the 8-byte length no longer fit beside them in one
// 64-byte block (56 + 1 + 8 = 65), so the digest takes a second block.
const std::string kFips448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// The table is built on the first call and kept, so the million-byte messages are copied into it
// once.
const std::vector<Vector>& vectors() {
  static const std::vector<Vector> table = {
      {"crc32 check value", Algorithm::kCrc32, "123456789", "cbf43926"},
      {"crc32 empty", Algorithm::kCrc32, "", "00000000"},
      {"crc32 fox", Algorithm::kCrc32, "The quick brown fox jumps over the lazy dog", "414fa339"},
      {"md5 empty", Algorithm::kMd5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"md5 a", Algorithm::kMd5, "a", "0cc175b9c0f1b6a831c399e269772661"},
      {"md5 abc", Algorithm::kMd5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"md5 message digest", Algorithm::kMd5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"md5 alphabet", Algorithm::kMd5, "abcdefghijklmnopqrstuvwxyz",
       "c3fcd3d76192e4007dfb496cca67e13b"},
      {"md5 eighty digits", Algorithm::kMd5,
       "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {"sha1 abc", Algorithm::kSha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"sha1 448 bits", Algorithm::kSha1, kFips448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"sha1 a million a", Algorithm::kSha1, kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"sha256 empty", Algorithm::kSha256, "",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"sha256 abc", Algorithm::kSha256, "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"sha256 448 bits", Algorithm::kSha256, kFips448,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"sha256 a million a", Algorithm::kSha256, kMillionA,
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  return table;
}

// The pointer leads into the string's own buffer. For a literal argument that string is a
// temporary, so the pointer is good only until the end of the full expression that makes the call.
const unsigned char* bytesOf(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(Hashes, EveryAlgorithmCanBeUsed) {
  for (Algorithm algorithm : hashes::kAlgorithms) {
    EXPECT_EQ(hashes::unavailable(algorithm), "") << hashes::algorithmName(algorithm);
  }
}

// Each vector whole, and in pieces of 1, 63 and 4096 bytes: a digest does
// not depend on how its bytes were handed over.
TEST(Hashes, StandardTestVectors) {
  for (const Vector& row : vectors()) {
    SCOPED_TRACE(row.name);
    AlgorithmSet one;
    one.add(row.algorithm);
    const hashes::Digests whole = hashes::digestsOf(one, bytesOf(row.message), row.message.size());
    // Stops the test here, since the next lines index the first digest.
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].algorithm, row.algorithm);
    EXPECT_EQ(whole[0].hex, row.digest);
    // 63 is one byte short of a 64-byte block, so pieces after the first straddle block
    // boundaries: the eighty digits arrive as 63 and 17 bytes. 4096 is 64 whole blocks at once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{4096}}) {
      hashes::Hasher hasher(one);
      // An empty message never enters this loop, so finish() must give the right digest without
      // any update().
      for (std::size_t at = 0; at < row.message.size(); at += piece) {
        hasher.update(bytesOf(row.message) + at, std::min(piece, row.message.size() - at));
      }
      const hashes::Digests pieces = hasher.finish();
      ASSERT_EQ(pieces.size(), 1u);
      EXPECT_EQ(pieces[0].hex, row.digest) << "in pieces of " << piece;
    }
  }
}

// Several algorithms at once give each its own digest, in the report's
// order; a finished hasher starts afresh.
TEST(Hashes, SeveralAtOnceAndAfresh) {
  hashes::Hasher hasher(AlgorithmSet::all());
  hasher.update(bytesOf("ab"), 2);
  hasher.update(bytesOf("c"), 1);
  const hashes::Digests first = hasher.finish();
  // Digests of "abc" in the order of hashes::kAlgorithms, which the loops below match by index.
  const std::vector<std::string> abc = {
      "352441c2", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"};
  ASSERT_EQ(first.size(), 4u);
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].algorithm, hashes::kAlgorithms[i]);
    EXPECT_EQ(first[i].hex, abc[i]) << hashes::algorithmName(first[i].algorithm);
  }
  // If finish() left any state behind, this would give the digests of "abcabc" instead.
  hasher.update(bytesOf("abc"), 3);
  const hashes::Digests again = hasher.finish();
  ASSERT_EQ(again.size(), 4u);
  for (std::size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].hex, abc[i]);
  // Nothing was added since the last finish(), so these are the digests of the empty message.
  const hashes::Digests nothing = hasher.finish();
  EXPECT_EQ(*hashes::digestOf(nothing, Algorithm::kSha256),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Looking up an algorithm the digests don't hold gives a null pointer.
  EXPECT_EQ(hashes::digestOf(hashes::Digests{}, Algorithm::kMd5), nullptr);
}

TEST(Hashes, NamesAsTheCommandLineSpellsThem) {
  for (Algorithm algorithm : hashes::kAlgorithms) {
    Algorithm named{};
    ASSERT_TRUE(hashes::algorithmNamed(hashes::algorithmName(algorithm), named));
    EXPECT_EQ(named, algorithm);
  }
  Algorithm named{};
  // Names must match exactly: other case, an added hyphen, a mere prefix or the word for the whole
  // set is refused.
  for (const char* wrong : {"SHA256", "sha-256", "crc", "", "all"}) {
    EXPECT_FALSE(hashes::algorithmNamed(wrong, named)) << wrong;
  }
}

}  // namespace
