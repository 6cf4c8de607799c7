#ifndef QUILLONFILE_TOOLS_HOSTILE_IMAGES_H
#define QUILLONFILE_TOOLS_HOSTILE_IMAGES_H

// Images made to cost a reader as much as possible, for benchmarks and fuzz
// seeds. Their records overlap one another, which the track-by-track image
// builder cannot express, so they are laid out byte by byte here.

#include "image_builder.h"

namespace hostileimages {

// The cache-busting shape: `runs` runs of `recordsPerRun` records, the
// records of one run `dataSize` + 16 bytes apart and those of neighbouring
// runs 16 bytes apart, so record k of run j lies at
// 688 + k * (16 + dataSize) + 16 * j and no two scans read a record at the
// same place. Every record is C 0xAA, H 0, R 0, N 3, which the volume never
// asks for; the first of a run says its track has 300 sectors and the rest
// say 1, so no scan ends before its bound. Disk 0 holds the runs, its track
// t (1 to 79) starting at run t; disks 1 to disks - 1 are bare headers whose
// tracks point back into disk 0, track t of disk d at run (d * 80 + t) % runs.
struct CacheBusting {
  int runs = 4096;
  int recordsPerRun = 256;
  int dataSize = 0xFFFF;
  int disks = 64;
};

imagebuilder::Bytes cacheBustingImage(const CacheBusting& shape);

// The shuttle shape: one well-formed volume whose even tracks are stored
// first and odd tracks after them, so that reading the tracks in order
// jumps back and forth across the disk, and `disks` - 1 bare headers whose
// tracks point back into it. Every disk reads as the first one.
imagebuilder::Bytes shuttleImage(const imagebuilder::VolumeBuilder& volume, int disks);

}  // namespace hostileimages

#endif
