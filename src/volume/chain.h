#ifndef QUILLONFILE_VOLUME_CHAIN_H
#define QUILLONFILE_VOLUME_CHAIN_H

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

#endif
