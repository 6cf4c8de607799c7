#ifndef QUILLONFILE_TESTS_DAMAGED_IMAGES_H
#define QUILLONFILE_TESTS_DAMAGED_IMAGES_H

// Damaged images that the checker's own tests, the tests of the built
// program and the page's browser tests read: what a dump recorded about
// sectors, and bytes that lie outside their disk.

#include <cstdint>
#include <vector>

#include "image_builder.h"

namespace testsupport {

// Sets what the dump recorded in the record of sector R `r` of `track`.
void recordSector(imagebuilder::Disk& disk, int track, int r, std::uint8_t deletedMark,
                  std::uint8_t status);

// One-cluster files A to I in clusters 9 to 17; the dump recorded a deleted
// mark (byte 7, then as status 0x10) for A and B and each kind of error for
// C to H. Cluster 300, which no file uses, and track 0 are recorded too.
imagebuilder::Bytes recordedTroubleImage();

// The volume's tracks, one file on them, with every record for the other
// side's head: track t's on cylinder t / 2, head 1 - t % 2. The run asks
// for none of them.
imagebuilder::Disk everyHeadTheOtherSide();

// One disk whose size field is 100 bytes short of its last sector, which
// the last file's second cluster (399) is.
imagebuilder::Bytes sizeFieldShort();

// Two disks; disk 0's entry for track `track` equals its size, so that a scan
// of it starts at disk 1's header. Disk 1's name reads as a record of 672
// data bytes, and the sector counts of its tracks 0 and 1 do not stop the
// scan: it goes on into disk 1's own tracks.
imagebuilder::Bytes scanIntoNextDisk(int track);

// `own`, whose entry for track `track` is made its size, then scanIntoNextDisk's
// disk 1, which the scan of that track runs into: disk 1's name reads as a
// record and its tracks 0 and 1 do not stop the scan.
imagebuilder::Bytes scanIntoNextDisk(imagebuilder::Disk own, int track);

// Disks whose scan of one track runs into the next disk's volume, while
// their own tracks hold no record at all, 16 sectors of 256 bytes on track
// 0, or the volume's records, every count 0: what a load finds past a
// disk's bytes says nothing of what the disk is. The scan of track 1 runs
// on; that of track 2 for the counts of 0.
imagebuilder::Bytes emptyDiskScanIntoNextDisk();
imagebuilder::Bytes otherDiskScanIntoNextDisk();
imagebuilder::Bytes countsZeroScanIntoNextDisk();

// One disk whose last track's R3 holds 100 data bytes and the image ends 40
// bytes into them: a record shorter than 1024 bytes stops the run, so R4
// and R5 are never asked for. File LAST.BIN is cluster 398, track 79 R4.
imagebuilder::Bytes shortRecordCutByTheEnd();

// A one-file volume (LONG.BIN, clusters 9 to 13) whose cluster 11 (track 2
// R3) holds 1,040 data bytes, read without error: its first 1,024 are the
// file's, 16 more follow. The file reads right.
imagebuilder::Disk longSectorDisk();
// The file's disk with cluster 11 as it should be: 1,024 bytes.
imagebuilder::Disk longSectorTrueDisk();
// Another dump of it, whose cluster 11 holds 1,024 wrong bytes recorded with
// a data CRC error (status 0xB0): merged with longSectorDisk, the clean copy
// is the one to take.
imagebuilder::Disk longSectorCrcDisk();

// Three dumps of one volume (MAP.BIN, clusters 9 to 48), each sector of
// the ones below read its own way, for a merge that takes from each and
// tells each way: on track 0, R1 and R2 only in dumps 1 and 2, R3 clean in
// those and with a data CRC error in dump 0, R4 in none, R5 only in dump 2
// (N 1); track 5 R2 missing from dump 0; track 6 R3 short (512 bytes) in
// dump 0 alone; track 7 R1 other bytes in dump 0 (a conflict); track 8 R4
// with a data CRC error in dumps 0 and 1, not in dump 2 (taken from
// errors); track 9 R5 with a data CRC error in all three, a bit of each
// flipped (rebuilt); track 10 R1 in none; track 11 R2 only in dump 2, 300
// bytes (short); track 12 R3 only in dump 2; track 20 R4 twice in dump 0,
// first with a data CRC error; track 30 only in dump 2.
std::vector<imagebuilder::Bytes> mapDumps();

}  // namespace testsupport

#endif
