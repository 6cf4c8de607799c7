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
