// What the page hands the user as files: the report, the sums of the tree
// the run writes, a zip of it (or of one disk's part of it), a file's
// bytes and a chain's salvage. Each is made on this machine and saved through a link to a
// blob: nothing is uploaded.

// Past this a zip is refused: cross-linked chains can make a run write
// gigabytes, more than a browser tab can hold.
export const ZIP_LIMIT = 1024 * 1024 * 1024;
// A zip entry's headers: two of about 46 bytes with the name in each, and
// the data descriptor.
const ZIP_ENTRY_OVERHEAD = 160;

export function zipWouldPassLimit(view) {
  return view.tree_bytes + ZIP_ENTRY_OVERHEAD * (view.tree_files + view.disks.length) > ZIP_LIMIT;
}

export function saveBlob(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  // The download has its own copy once it has started.
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// "games.d88" -> "games"
export function baseName(fileName) {
  const dot = fileName.lastIndexOf('.');
  return (dot > 0 ? fileName.slice(0, dot) : fileName) || 'image';
}

// The names below are made from the image's name as the view gives it
// (`saved_name`), already escaped where a browser would change it.

// What the Windows build's run would write, told apart from this host's.
const WINDOWS_MARK = '-windows';

export function zipFileName(fileName, flat, disk, windows) {
  const part = disk >= 0 ? `-disk-${String(disk).padStart(3, '0')}` : '';
  return `${baseName(fileName)}${flat ? '-d' : ''}${part}${windows ? WINDOWS_MARK : ''}.zip`;
}

export function reportFileName(fileName, flat, windows) {
  return `${baseName(fileName)}${flat ? '-d' : ''}${windows ? WINDOWS_MARK : ''}.check.json`;
}

export function sumsFileName(fileName, flat, windows) {
  return `${baseName(fileName)}${flat ? '-d' : ''}${windows ? WINDOWS_MARK : ''}.sha256`;
}

export function salvageFileName(name) {
  return `${name}.salvage`;
}

export function formatBytes(bytes) {
  if (bytes < 1024) return `${bytes} bytes`;
  const units = ['KiB', 'MiB', 'GiB'];
  let value = bytes;
  let unit = -1;
  // 1023.5 KiB and up would read "1024 KiB": told as the next unit.
  while (value >= 1023.5 && unit < units.length - 1) {
    value /= 1024;
    ++unit;
  }
  return `${value.toFixed(value < 10 ? 1 : 0)} ${units[unit]}`;
}

// A size and the limit it is told beside, as two texts: in bytes, exactly,
// where the two are within 1% or would read the same rounded, so that a
// size just over (or under) a limit is never told as the limit itself.
export function sizesBeside(bytes, limit) {
  const near = Math.abs(bytes - limit) * 100 < limit || formatBytes(bytes) === formatBytes(limit);
  return near ? [`${bytes} bytes`, `${limit} bytes (${formatBytes(limit)})`]
    : [formatBytes(bytes), formatBytes(limit)];
}

// What the run said, after a zip: its exit status and its messages, each
// with what it means as the view's words tell it (`words`: the view's
// `words`; `said`: the words of the messages the run printed).
export function runOutcome(status, messages, said, words) {
  const means = said.split(' ').filter((word) => word !== '')
    .map((word) => words.run_messages[word] ?? word).join('; ');
  const told = messages.trim() === '' ? '' : `, “${messages.trim()}”${means ? ` (${means})` : ''}`;
  const meaning = words.run_statuses[status];
  return `The run ends with status ${status}${meaning ? `: ${meaning}` : ''}${told}.`;
}
