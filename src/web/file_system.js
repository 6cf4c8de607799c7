// What the worker needs of Emscripten's in-memory file system beyond its
// usual calls.

// Paths from C are byte strings, as on a POSIX host, and the names on
// these disks are Shift_JIS, not UTF-8. Each byte is read as one character
// (U+0001 to U+00FF), so that the file system keeps every name the run
// creates exactly, and the worker reads its bytes back from the names it
// lists.
SYSCALLS.getStr = function (ptr) {
  var path = '';
  for (var byte; (byte = HEAPU8[ptr++]);) path += String.fromCharCode(byte);
  return path;
};

// A file's bytes as the file system holds them, without a copy: the zip
// takes thousands of files, each read once. The file system keeps what C
// wrote as signed bytes; they are handed out unsigned.
Module['fileBytes'] = function (path) {
  var data = MEMFS.getFileDataAsTypedArray(FS.lookupPath(path).node);
  return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
};

// The dumps of a mend, on WORKERFS: each File is read a slice at a time as
// the mend asks for it, never copied whole into the module's memory. The
// mend reads in blocks of a few KiB, and each read the browser hands over
// costs far more than its bytes: the file is read ahead a slice of
// MEND_SLICE at a time (one slice kept per input). The time the browser
// takes to hand over those slices is kept apart from the mend's own, and a
// slice the browser cannot read (the file changed or went away after it
// was chosen) is a read error, as on a host, rather than an exception
// through the module.
var MEND_SLICE = 4 * 1024 * 1024;
Module['WORKERFS'] = WORKERFS;
Module['handOverMs'] = 0;

function readAhead(node, position, length) {
  var started = performance.now();
  try {
    var end = Math.min(node.size, position + Math.max(length, MEND_SLICE));
    var bytes = WORKERFS.reader.readAsArrayBuffer(node.contents.slice(position, end));
    node.readAhead = { start: position, bytes: new Uint8Array(bytes) };
  } catch (error) {
    throw new FS.ErrnoError(29 /* EIO */);
  } finally {
    Module['handOverMs'] += performance.now() - started;
  }
}

WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
  var node = stream.node;
  if (position >= node.size) return 0;
  length = Math.min(length, node.size - position);
  var kept = node.readAhead;
  if (!kept || position < kept.start || position + length > kept.start + kept.bytes.length) {
    readAhead(node, position, length);
    kept = node.readAhead;
  }
  var from = position - kept.start;
  buffer.set(kept.bytes.subarray(from, from + length), offset);
  return length;
};
