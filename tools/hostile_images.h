#ifndef QUILLONFILE_TOOLS_HOSTILE_IMAGES_H
#define QUILLONFILE_TOOLS_HOSTILE_IMAGES_H

// Images made to cost a reader as much as possible, for benchmarks and fuzz
// seeds. Their records overlap one another, which the track-by-track image
// builder cannot express, so they are laid out byte by byte here.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "image_builder.h"

namespace hostileimages {

// The cache-busting shape: `runs` runs of `recordsPerRun` records, the
// records of one run `dataSize` + 16 bytes apart and those of neighbouring
// runs 16 bytes apart, so record k of run j lies at
// runsOffset + k * (16 + dataSize) + 16 * j and no two scans read a record
// at the same place. Every record is C 0xAA, H 0, R 0, N 3, which the volume
// never asks for; the first of a run says its track has 300 sectors and the
// rest say 1, so no scan ends before its bound. Disk 0 holds the runs, its
// track t (1 to 79) starting at run t; disks 1 to disks - 1 are bare headers
// after it whose tracks point back into disk 0, track t of disk d at run
// (d * 80 + t) % runs.
struct CacheBusting {
  int runs = 4096;
  int recordsPerRun = 256;
  int dataSize = 0xFFFF;
  int disks = 64;
  // Where the runs begin, from the start of the image: right after disk 0's
  // header, or far into the file, the bytes before them left a hole.
  std::int64_t runsOffset = imagebuilder::kHeaderSize;
  // Track t of every disk starts at run runs - t instead, and the last five
  // records of that run are R1 to R5 of track t (C t / 2, H t % 2, N 3):
  // every lookup finds its sector at the end of its scan, so each track
  // costs five whole scans. The last run serves track 1: its data lies past
  // every other run's records and reads as zeros, so the directory is
  // empty. Needs 80 runs or more.
  bool sectorsAtRunEnds = false;
};

// An image as the pieces that hold its bytes, in order; every byte between
// them is 0, a hole where the file is written sparse.
struct SparseImage {
  std::int64_t size = 0;
  std::vector<std::pair<std::int64_t, imagebuilder::Bytes>> pieces;
};

SparseImage cacheBustingPieces(const CacheBusting& shape);
// The same image with its holes filled in.
imagebuilder::Bytes cacheBustingImage(const CacheBusting& shape);
// Writes the pieces at their offsets and leaves the holes unwritten.
bool writeSparseImage(const std::string& path, const SparseImage& image);

// The shuttle shape: one well-formed volume whose even tracks are stored
// first and odd tracks after them, so that reading the tracks in order
// jumps back and forth across the disk, and `disks` - 1 bare headers whose
// tracks point back into it. Every disk reads as the first one.
imagebuilder::Bytes shuttleImage(const imagebuilder::VolumeBuilder& volume, int disks);

}  // namespace hostileimages

#endif
