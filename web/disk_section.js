// A disk's section: what the disk is and where its directory and FAT come
// from, which sectors are missing and why, which the dump recorded trouble
// with, in the checker's sentences; then its map and its table of files.

import {
  capitalized, escapeHtml, hashesHtml, spacedHex, tableHtml,
} from './file_table.js';
import { mapHtml } from './disk_map.js';

function listHtml(hook, sentences) {
  return `<ul data-sentences="${hook}">${sentences.map((s) => `<li>${escapeHtml(s)}</li>`).join('')}</ul>`;
}

// The disk's facts as the checker's table tells them, from the view;
// `notes`: the view's words for what the table leaves out.
function factsHtml(disk, diskView, notes) {
  const rows = [];
  const fact = (term, html) => rows.push(`<dt>${term}</dt><dd>${html}</dd>`);
  fact('Output directory', disk.directory === null
    ? escapeHtml(notes['one-directory'])
    : `<code>${escapeHtml(disk.directory)}</code>`);
  fact('Format', escapeHtml(diskView.format));
  fact('Media and size', `media 0x${disk.media.toString(16).padStart(2, '0').toUpperCase()}, ` +
    `size field ${disk.size} bytes`);
  fact('Directory and FAT', `<span data-sentences="sources">${escapeHtml(diskView.sources)}</span>`);
  fact('Missing sectors', diskView.missing.length === 0
    ? escapeHtml(notes['no-missing'])
    : listHtml('missing', diskView.missing) + (diskView.mend === ''
      ? '' : `<p data-sentences="mend">${escapeHtml(diskView.mend)}</p>`));
  if (diskView.recorded.length > 0) fact('Recorded by the dump', listHtml('recorded', diskView.recorded));
  if (diskView.findings.length > 0) fact('Findings', listHtml('disk-findings', diskView.findings));
  // Of its tracks 1 to 79 as its load alone puts them in place: the same
  // for the disk in any image, after any other disk.
  if (disk.hashes) fact('Hashes of its tracks 1 to 79', hashesHtml(disk.hashes, 'disk'));
  return `<dl class="facts">${rows.join('')}</dl>`;
}

// About how tall the section is drawn, so that sections not drawn yet hold
// their place and the page does not jump as they come into view.
function estimatedHeight(disk) {
  const findings = disk.files.reduce((sum, f) => sum + f.findings.length, 0);
  return 900 + 34 * disk.files.length + 20 * findings +
    24 * (disk.missing_sectors.length + disk.recorded.length);
}

export function diskSectionHtml(disk, diskView, view) {
  const title = `disk-${disk.index}-title`;
  const notes = view.words.disk_notes;
  const reached = diskView.reached
    ? '<button type="button" data-download="disk-zip">Zip of this disk\'s files</button>'
    : '<button type="button" data-download="disk-zip" disabled>Zip of this disk\'s files</button> ' +
      `<span class="note">${escapeHtml(capitalized(notes['not-reached']))}; ` +
      'each can still be salvaged from its row.</span>';
  return `<section class="disk" data-disk="${disk.index}" aria-labelledby="${title}" ` +
    `style="contain-intrinsic-size: auto ${estimatedHeight(disk)}px">` +
    `<h2 id="${title}">Disk ${disk.index} <span class="disk-name" title="bytes ${spacedHex(disk.name_hex)}">` +
    `${escapeHtml(disk.name)}</span></h2>${factsHtml(disk, diskView, notes)}` +
    `<div class="map-block">${mapHtml(disk.index, diskView, view)}</div>` +
    `${tableHtml(disk, diskView, notes)}<p class="disk-zip">${reached}</p></section>`;
}
