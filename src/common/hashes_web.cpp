// The hashes in the page: its worker hands the module, as Module.hashers,
// kMaxLiveHashers hashers of each algorithm made with hash-wasm (hashes
// compiled to WebAssembly, from npm) before the first call, since making
// one is asynchronous; each Hasher here takes one of each of its
// algorithms for as long as it lives, and gives them back.

#include <emscripten/emscripten.h>

#include <algorithm>

#include "common/hashes.h"

namespace hashes {

namespace {

// Module.hashers[name]: the free hashers of that algorithm; Module.inUse:
// the ones taken, by the number each was handed out under.
EM_JS(int, takeHasher, (const char* name), {
  const free = (Module['hashers'] || {})[UTF8ToString(name)];
  if (!free || !free.length) {
    throw new Error('quillonfile: no ' + UTF8ToString(name) + ' hasher is free');
  }
  const inUse = Module['inUse'] || (Module['inUse'] = []);
  let slot = inUse.indexOf(null);
  if (slot < 0) slot = inUse.push(null) - 1;
  const hasher = free.pop();
  hasher.init();
  inUse[slot] = {'hasher' : hasher, 'name' : UTF8ToString(name)};
  return slot;
});

EM_JS(void, feedHasher, (int slot, const unsigned char* bytes, int size),
      { Module['inUse'][slot].hasher.update(HEAPU8.subarray(bytes, bytes + size)); });

// Writes the digest in hexadecimal into `hex` and starts the hasher afresh.
EM_JS(void, finishHasher, (int slot, char* hex, int size), {
  const taken = Module['inUse'][slot];
  stringToUTF8(taken.hasher.digest('hex'), hex, size);
  taken.hasher.init();
});

EM_JS(void, giveHasherBack, (int slot), {
  const taken = Module['inUse'][slot];
  Module['inUse'][slot] = null;
  Module['hashers'][taken.name].push(taken.hasher);
});

EM_JS(int, hasHashers, (const char* name), {
  const free = (Module['hashers'] || {})[UTF8ToString(name)];
  return free && free.length > 0 ? 1 : 0;
});

// The longest digest, SHA-256's, in hexadecimal, and its closing 0 byte.
constexpr int kHexRoom = 65;
// What one call hands over at most.
constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

}  // namespace

struct Hasher::Library {
  int slots[kAlgorithmCount] = {};
};

std::string unavailable(Algorithm algorithm) {
  if (hasHashers(algorithmName(algorithm)) != 0) return "";
  return "the page's hash library has not loaded";
}

Hasher::Hasher(AlgorithmSet algorithms) : algorithms_(algorithms), library_(new Library) {
  for (Algorithm algorithm : algorithms_.list()) {
    library_->slots[static_cast<int>(algorithm)] = takeHasher(algorithmName(algorithm));
  }
}

Hasher::~Hasher() {
  for (Algorithm algorithm : algorithms_.list()) {
    giveHasherBack(library_->slots[static_cast<int>(algorithm)]);
  }
}

void Hasher::update(const unsigned char* bytes, std::size_t size) {
  for (std::size_t at = 0; at < size; at += kMaxPiece) {
    const int piece = static_cast<int>(std::min(kMaxPiece, size - at));
    for (Algorithm algorithm : algorithms_.list()) {
      feedHasher(library_->slots[static_cast<int>(algorithm)], bytes + at, piece);
    }
  }
}

Digests Hasher::finish() {
  Digests digests;
  for (Algorithm algorithm : algorithms_.list()) {
    char hex[kHexRoom] = {};
    finishHasher(library_->slots[static_cast<int>(algorithm)], hex, kHexRoom);
    digests.push_back(Digest{algorithm, hex});
  }
  return digests;
}

}  // namespace hashes
