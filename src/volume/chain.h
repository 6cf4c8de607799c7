#ifndef QUILLONFILE_VOLUME_CHAIN_H
#define QUILLONFILE_VOLUME_CHAIN_H

#include <cstddef>

#include "volume/volume.h"

// The clusters of one file's FAT chain, in the order the run writes them:
// from the first cluster up to the one whose link is 0xFFFF, or up to where
// the chain breaks. It breaks where a link (or the first cluster) names no
// cluster, or comes back to a cluster already in it: such a chain would
// never end.
struct Chain {
  int clusters[vol::kClusterCount];
  int length = 0;
  bool broken = false;
  // When broken: the first cluster or the link that breaks it.
  int breakingLink = -1;
};

void followChain(const Volume& volume, int firstCluster, Chain& chain);

// Copies the chain's clusters one after another into `out`, which has room
// for all of them (a chain holds at most 400); returns how many bytes.
std::size_t copyChainBytes(const Volume& volume, const Chain& chain, unsigned char* out);

#endif
