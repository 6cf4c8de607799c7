#include "volume/chain.h"

#include <bitset>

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
