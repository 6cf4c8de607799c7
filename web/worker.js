// The page's worker: the checker and the run, compiled from the same C++ as
// the two programs, on Emscripten's in-memory file system; and the zip of
// what the run writes. Working here keeps the page responsive and lets it
// show progress.

/* global createQuillonfile, fflate, hashwasm */
importScripts('quillonfile.js', 'fflate.js', 'hash-wasm.js');

const IMAGE = '/image';
// A new image is checked here first: the open image stays at IMAGE until
// the new one has been read and checked.
const STAGED = '/image-next';
// The checker's exit status when it cannot read the image at all.
const CHECK_TROUBLE = 2;
// Progress is told at most this often.
const PROGRESS_MS = 100;

let qf = null;
let runs = 0;
let imageName = '';

// The checker hashes with hash-wasm's hashers, of which it holds at most
// three of each algorithm at once (hashes.h's kMaxLiveHashers); they are
// made before its first call, since hash-wasm makes them asynchronously.
const HASHERS_EACH = 3;
const HASHER_MAKERS = {
  crc32: () => hashwasm.createCRC32(),
  md5: () => hashwasm.createMD5(),
  sha1: () => hashwasm.createSHA1(),
  sha256: () => hashwasm.createSHA256(),
};

async function makeHashers() {
  const hashers = {};
  for (const [name, make] of Object.entries(HASHER_MAKERS)) {
    hashers[name] = await Promise.all(Array.from({ length: HASHERS_EACH }, make));
  }
  return hashers;
}

// Settles once the module and the hashers are loaded and warmed up, with
// the demo image or null; fails with why the worker cannot work: the
// module or the hash library did not load (no WebAssembly, or a file
// missing or broken), or the warm-up failed.
const ready = Promise.all([createQuillonfile({
  // The run's own streams go to files; anything else the module prints is
  // an error of the page's and is told as one.
  print: (text) => postMessage({ type: 'log', text }),
  printErr: (text) => postMessage({ type: 'log', text }),
}), makeHashers()]).then(([module, hashers]) => {
  qf = module;
  qf.hashers = hashers;
  return warmUp();
});
ready.then(
  (demo) => postMessage({ type: 'ready', demo }, demo ? [demo.buffer] : []),
  (error) => postMessage({ type: 'failed', text: reasonOf(error) }));

function reasonOf(error) {
  return String(error && error.message ? error.message : error);
}

function call(name, returns, types, args) {
  return qf.ccall(name, returns, types, args);
}

// Calls the binding and reads the block it hands back with `read(status,
// parts)`, each part a view of the module's memory that lasts only while
// `read` runs: the block is freed after it.
function take(name, types, args, read) {
  const pointer = call(name, 'number', types, args);
  if (pointer === 0) throw new Error(`${name}: the module is out of memory`);
  try {
    const view = new DataView(qf.HEAPU8.buffer, pointer);
    const status = view.getInt32(0, true);
    const count = view.getUint32(4, true);
    const parts = [];
    let at = 8;
    for (let i = 0; i < count; i += 1) {
      const size = view.getUint32(at, true);
      at += 4;
      parts.push(qf.HEAPU8.subarray(pointer + at, pointer + at + size));
      at += size;
    }
    return read(status, parts);
  } finally {
    call('qf_free', null, ['number'], [pointer]);
  }
}

const decoder = new TextDecoder();
const text = (part) => (part === undefined ? '' : decoder.decode(part));
// A part's bytes, copied out of the module's memory.
const bytesOf = (part) => (part === undefined ? new Uint8Array(0) : part.slice());

// The browser runs WebAssembly first as it compiles it quickest, and
// optimises a function only once it has run for a while: the first image
// checked would pay for that. While the page loads, the worker checks the
// site's demo image a few times over, so that the user's first image is
// checked by optimised code; the page then offers the demo image. Null
// when the site has none.
const WARM_UP_IMAGE = '/demo.d88';
const WARM_UP_CHECKS = 10;
const WARM_UP_MENDS = 5;
const WARM_UP_MENDED = '/demo-mended.d88';

async function warmUp() {
  let bytes;
  try {
    const response = await fetch('demo.d88');
    if (!response.ok) return null;
    bytes = new Uint8Array(await response.arrayBuffer());
  } catch (error) {
    return null;
  }
  qf.FS.writeFile(WARM_UP_IMAGE, bytes);
  for (let i = 0; i < WARM_UP_CHECKS; i += 1) {
    const status = take('qf_check', ['string', 'string', 'number', 'number', 'number'],
      [WARM_UP_IMAGE, 'demo.d88', i % 2, 0, 1], (checked) => checked);
    if (status > 1) throw new Error(`the warm-up check of the demo image ended with status ${status}`);
  }
  // The mend's code too, on the demo image as two dumps of itself: the
  // merge's pairing and comparing of copies, which a single dump skips.
  for (let i = 0; i < WARM_UP_MENDS; i += 1) {
    const status = take('qf_mend', ['string', 'string', 'number', 'string', 'string'],
      [`${WARM_UP_IMAGE}\0${WARM_UP_IMAGE}\0`, 'demo.d88\0demo.d88\0', 2, WARM_UP_MENDED,
        'demo-mended.d88'], (mended) => mended);
    if (status > 1) throw new Error(`the warm-up mend of the demo image ended with status ${status}`);
    qf.FS.unlink(WARM_UP_MENDED);
  }
  qf.FS.unlink(WARM_UP_IMAGE);
  return bytes;
}

function progressTeller(id) {
  let last = 0;
  return (done, total, what) => {
    const now = performance.now();
    if (now - last < PROGRESS_MS && done < total) return;
    last = now;
    postMessage({ id, progress: { done, total, what } });
  };
}

// A large image is read in slices, so that it shows its progress; one of
// up to a slice is read whole, which takes half the time of two slices and
// their copy.
const READ_SLICE = 64 * 1024 * 1024;

async function readFile(file, tell) {
  if (file.size <= READ_SLICE) return new Uint8Array(await file.arrayBuffer());
  const bytes = new Uint8Array(file.size);
  for (let at = 0; at < file.size; at += READ_SLICE) {
    bytes.set(new Uint8Array(await file.slice(at, at + READ_SLICE).arrayBuffer()), at);
    tell(Math.min(at + READ_SLICE, file.size), file.size, 'reading');
  }
  return bytes;
}

function unreadableFile(name) {
  return take('qf_unreadable_file', ['string'], [name], (status, parts) => text(parts[0]));
}

// The checker's status and report, with every hash unless told not to,
// the view and the SHA-256 sums of the files the run leaves, of this
// host's run or with `windows` of the Windows build's; for an image it
// cannot read, its message as the report and no view.
function check(flat, windows, path = IMAGE, name = imageName, hashed = true) {
  return take('qf_check', ['string', 'string', 'number', 'number', 'number'],
    [path, name, flat ? 1 : 0, windows ? 1 : 0, hashed ? 1 : 0],
    (status, parts) => ({
      // The sums' names are the bytes the run writes, Shift_JIS as it is.
      status, report: text(parts[0]), view: text(parts[1]), sums: bytesOf(parts[2]),
    }));
}

// The bytes of a name the in-memory file system lists: it keeps each byte
// of a path as one character.
function nameBytes(name) {
  return Uint8Array.from(name, (c) => c.charCodeAt(0));
}

// The path of a report's file in the run's tree, from its name's bytes.
function treePath(disk, file) {
  const bytes = file.name_hex.match(/../g) ?? [];
  const name = String.fromCharCode(...bytes.map((hex) => parseInt(hex, 16)));
  return disk.directory === null ? name : `${disk.directory}/${name}`;
}

// The files of a tree written here by Windows name rules that the Windows
// build's run, as `report` tells it, does not leave: those a later file of
// the zipped disks (`disk`, or all of them when below 0) replaces because
// Windows takes both names for one. A path that a file Windows keeps has
// too stays. The names the run passes over it never wrote here either:
// the path of one that is empty, '.' or '..' is a directory of the tree.
function lostOnWindows(report, disk) {
  const zipped = (index) => disk < 0 || index === disk;
  const kept = new Set();
  const lost = [];
  for (const d of report.disks.filter((each) => zipped(each.index))) {
    for (const file of d.files) {
      if (file.status === 'skipped' || file.status === 'not-reached') continue;
      const replaced = file.findings.some((f) => f.kind === 'replaced' && zipped(f.by.disk));
      if (replaced) lost.push(treePath(d, file));
      else kept.add(treePath(d, file));
    }
  }
  return lost.filter((path) => !kept.has(path));
}

// The names of one directory as the zip writes them, in one call.
function zipNamesOf(names) {
  const joined = new Uint8Array(names.reduce((sum, name) => sum + name.length + 1, 0));
  let at = 0;
  for (const name of names) {
    joined.set(nameBytes(name), at);
    at += name.length + 1;
  }
  const zipped = take('qf_zip_names', ['array', 'number'], [joined, joined.length],
    (status, parts) => text(parts[0]));
  return zipped.split('\0').slice(0, names.length);
}

// Every directory and file under `root`, as the zip names them.
function listTree(root) {
  const entries = [];
  const walk = (path, zipPath) => {
    const names = qf.FS.readdir(path).filter((name) => name !== '.' && name !== '..');
    const zipNames = zipNamesOf(names);
    names.forEach((name, i) => {
      const full = `${path}/${name}`;
      const inZip = zipPath + zipNames[i];
      if (qf.FS.isDir(qf.FS.lstat(full).mode)) {
        entries.push({ path: full, name: `${inZip}/`, directory: true });
        walk(full, `${inZip}/`);
      } else {
        entries.push({ path: full, name: inZip, directory: false });
      }
    });
  };
  walk(root, '');
  entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  return entries;
}

function removeTree(path) {
  for (const name of qf.FS.readdir(path)) {
    if (name === '.' || name === '..') continue;
    const full = `${path}/${name}`;
    if (qf.FS.isDir(qf.FS.lstat(full).mode)) removeTree(full);
    else qf.FS.unlink(full);
  }
  qf.FS.rmdir(path);
}

// Members are written as made on Unix: for a member made on MS-DOS,
// Info-ZIP's unzip reads the name in a DOS code page whatever its UTF-8
// flag says, and without a mode it writes the file with no permissions.
// The mode stands in the attributes' high 16 bits; a folder keeps MS-DOS's
// directory attribute too, which other readers take for a folder.
const ZIP_MADE_ON_UNIX = 3;
const ZIP_FILE_ATTRS = 0o100644 << 16;
const ZIP_DIRECTORY_ATTRS = (0o040755 << 16) | 0x10;
// Zip's parts are gathered into blobs of about this size as they come, so
// that the browser may keep them outside the page's memory.
const BLOB_PART = 64 * 1024 * 1024;

// Zips the tree under `root`, taking each file out of the in-memory file
// system once it is in the zip. Stored, not compressed: the zip holds the
// files' bytes as they are, at the speed of a copy.
function zipTree(root, tell) {
  return new Promise((resolve, reject) => {
    const entries = listTree(root);
    const blobs = [];
    let chunks = [];
    let chunkBytes = 0;
    const zip = new fflate.Zip((error, chunk, final) => {
      if (error) {
        reject(error);
        return;
      }
      chunks.push(chunk);
      chunkBytes += chunk.length;
      if (chunkBytes >= BLOB_PART || final) {
        blobs.push(new Blob(chunks));
        chunks = [];
        chunkBytes = 0;
      }
      if (final) resolve(new Blob(blobs, { type: 'application/zip' }));
    });
    const now = Date.now();
    entries.forEach((entry, index) => {
      const member = new fflate.ZipPassThrough(entry.name);
      member.mtime = now;
      member.os = ZIP_MADE_ON_UNIX;
      member.attrs = entry.directory ? ZIP_DIRECTORY_ATTRS : ZIP_FILE_ATTRS;
      zip.add(member);
      if (entry.directory) {
        member.push(new Uint8Array(0), true);
      } else {
        member.push(qf.fileBytes(entry.path), true);
        qf.FS.unlink(entry.path);
      }
      tell(index + 1, entries.length, 'zipping');
    });
    zip.end();
  });
}

async function makeZip(flat, windows, disk, tell) {
  const root = `/run-${++runs}`;
  tell(0, 1, 'extracting');
  const { status, messages, words } = take('qf_extract',
    ['string', 'string', 'number', 'number', 'number'],
    [IMAGE, root, flat ? 1 : 0, disk, windows ? 1 : 0],
    (ran, parts) => ({ status: ran, messages: text(parts[0]), words: text(parts[1]) }));
  // Nothing ran: there is no tree to zip.
  if (status < 0) throw new Error(messages);
  try {
    if (windows) {
      const { report } = check(flat, true, IMAGE, imageName, false);
      for (const path of lostOnWindows(JSON.parse(report), disk)) {
        if (qf.FS.analyzePath(`${root}/${path}`).exists) qf.FS.unlink(`${root}/${path}`);
      }
    }
    const blob = await zipTree(root, tell);
    return { status, messages, words, blob };
  } finally {
    removeTree(root);
  }
}

function chain(disk, entry) {
  const { status, bytes } = take('qf_chain_bytes', ['string', 'number', 'number'],
    [IMAGE, disk, entry], (found, parts) => ({ status: found, bytes: parts[0].slice() }));
  if (status !== 0) throw new Error(`disk ${disk} has no entry ${entry}`);
  return bytes;
}

function preview(disk, entry, limit) {
  const bytes = chain(disk, entry);
  const shown = bytes.subarray(0, limit);
  const decoded = take('qf_text', ['array', 'number'], [shown, shown.length],
    (status, parts) => text(parts[0]));
  return { size: bytes.length, bytes: shown, text: decoded };
}

// A mend's dumps are mounted here while it runs, each under its place in
// the order of the inputs; its image is written beside the open image and
// takes its place once checked.
const DUMPS = '/dumps';
const MENDED = '/image-mended';
// The mend's exit status when it wrote nothing.
const MEND_TROUBLE = 2;

// Strings for the binding: each ended by a 0 byte, one after another.
function joined(strings) {
  return strings.map((string) => `${string}\0`).join('');
}

function mendInto(paths, names, outName) {
  return take('qf_mend', ['string', 'string', 'number', 'string', 'string'],
    [joined(paths), joined(names), paths.length, MENDED, outName],
    (status, parts) => ({
      status, json: text(parts[0]), text: text(parts[1]), meaning: text(parts[2]),
      view: text(parts[3]),
    }));
}

// The mend of the dumps `files` (or, with none, of the open image alone),
// the mended image named `outName`: its report, and the checker's on the
// mended image, which becomes the open one. How long the mend took, and
// how much of that the browser took to hand over the dumps' bytes, for the
// benchmark.
function mend({ files, outName, flat, windows }) {
  const names = files.length > 0 ? files.map((file) => file.name) : [imageName];
  let paths = [IMAGE];
  if (files.length > 0) {
    qf.FS.mkdir(DUMPS);
    qf.FS.mount(qf.WORKERFS, { blobs: files.map((data, i) => ({ name: String(i), data })) }, DUMPS);
    paths = files.map((file, i) => `${DUMPS}/${i}`);
  }
  qf.handOverMs = 0;
  const started = performance.now();
  let mended;
  try {
    mended = mendInto(paths, names, outName);
  } finally {
    if (files.length > 0) {
      qf.FS.unmount(DUMPS);
      qf.FS.rmdir(DUMPS);
    }
  }
  const mendMs = performance.now() - started;
  const handOverMs = qf.handOverMs;
  if (mended.status === MEND_TROUBLE) return { mend: mended };
  const checked = check(flat, windows, MENDED, outName);
  if (checked.status === CHECK_TROUBLE) {
    qf.FS.unlink(MENDED);
    return { ...checked, mend: mended };
  }
  if (qf.FS.analyzePath(IMAGE).exists) qf.FS.unlink(IMAGE);
  qf.FS.rename(MENDED, IMAGE);
  imageName = outName;
  return { ...checked, mend: mended, mendMs, handOverMs };
}

const handlers = {
  mend,
  // The open image's bytes, as a mend wrote them.
  image: () => {
    const bytes = qf.FS.readFile(IMAGE);
    return { bytes };
  },
  async open({ file, flat, windows }, tell) {
    const started = performance.now();
    let bytes;
    try {
      bytes = await readFile(file, tell);
    } catch (error) {
      // The browser hands over a file only as it stands when it is read:
      // one moved or deleted since it was chosen is gone.
      return { unreadable: unreadableFile(file.name) };
    }
    // How long the browser took to hand over the file, for the benchmark.
    const readingMs = performance.now() - started;
    qf.FS.writeFile(STAGED, bytes, { canOwn: true });
    tell(0, 1, 'checking');
    const checked = check(flat, windows, STAGED, file.name);
    if (checked.status === CHECK_TROUBLE) {
      qf.FS.unlink(STAGED);
    } else {
      if (qf.FS.analyzePath(IMAGE).exists) qf.FS.unlink(IMAGE);
      qf.FS.rename(STAGED, IMAGE);
      imageName = file.name;
    }
    return { ...checked, readingMs };
  },
  check: ({ flat, windows }) => check(flat, windows),
  zip: ({ flat, windows, disk }, tell) => makeZip(flat, windows, disk, tell),
  chain: ({ disk, entry }) => ({ bytes: chain(disk, entry) }),
  preview: ({ disk, entry, limit }) => preview(disk, entry, limit),
};

onmessage = async ({ data }) => {
  const { id, type } = data;
  try {
    await ready;
    const result = await handlers[type](data, progressTeller(id));
    postMessage({ id, result });
  } catch (error) {
    postMessage({ id, error: reasonOf(error) });
  }
};
