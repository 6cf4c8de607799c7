// A mend on the page: the dumps in the order the mend takes them, which
// the user may change, and the names of what it saves. The mend itself,
// its rules and its report's words are quillonfile-mend's, in the worker.

import { baseName } from './downloads.js';
import { escapeHtml } from './file_table.js';

// quillonfile-mend takes at most this many images.
export const MEND_INPUTS_LIMIT = 16;

// The order a mend of several files starts with: by file name, as a shell
// lists them.
export function inFileNameOrder(files) {
  return [...files].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

// `list` with its item at `from` moved to `to`; the same list where `to`
// lies outside it.
export function moved(list, from, to) {
  if (to < 0 || to >= list.length || from === to) return list;
  const out = [...list];
  const [item] = out.splice(from, 1);
  out.splice(to, 0, item);
  return out;
}

function moveButton(name, at, step, count) {
  const target = at + step;
  const word = step < 0 ? 'up' : 'down';
  const off = target < 0 || target >= count ? ' disabled' : '';
  return `<button type="button" data-move="${step}" aria-label="Move ${escapeHtml(name)} ${word}"` +
    `${off}>${step < 0 ? '↑' : '↓'}</button>`;
}

// The list of inputs, each movable by its buttons or, focused, by Alt and
// an arrow key.
export function mendInputsHtml(files) {
  return files.map((file, i) => `<li tabindex="0" data-mend-input="${i}">` +
    `<span>${escapeHtml(file.name)}</span>${moveButton(file.name, i, -1, files.length)}` +
    `${moveButton(file.name, i, 1, files.length)}</li>`).join('');
}

// "read1.d88" -> "read1-mended.d88": quillonfile-mend's OUT, as the page
// names it after the first input.
export function mendedFileName(firstName) {
  return `${baseName(firstName)}-mended.d88`;
}

// "read1-mended.d88" -> "read1-mended.mend.json": the mend's report, after
// the mended image's name as it is saved.
export function mendReportFileName(mendedName) {
  return `${baseName(mendedName)}.mend.json`;
}
