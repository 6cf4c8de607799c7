#include "volume/chain.h"

#include <bitset>
#include <cstring>

void followChain(const Volume& volume, int firstCluster, Chain& chain) {
  std::bitset<vol::kClusterCount> seen;
  chain.length = 0;
  int cluster = firstCluster;
  for (;;) {
    if (cluster >= vol::kClusterCount || seen.test(static_cast<std::size_t>(cluster))) {
      chain.broken = true;
      chain.breakingLink = cluster;
      return;
    }
    seen.set(static_cast<std::size_t>(cluster));
    chain.clusters[chain.length++] = cluster;
    const int next = volume.fat[cluster];
    if (next == vol::kEndOfChain) {
      chain.broken = false;
      chain.breakingLink = -1;
      return;
    }
    cluster = next;
  }
}

std::size_t copyChainBytes(const Volume& volume, const Chain& chain, unsigned char* out) {
  for (int i = 0; i < chain.length; ++i) {
    std::memcpy(out + static_cast<std::size_t>(i) * vol::kClusterSize,
                clusterBytes(volume, chain.clusters[i]), vol::kClusterSize);
  }
  return static_cast<std::size_t>(chain.length) * vol::kClusterSize;
}
