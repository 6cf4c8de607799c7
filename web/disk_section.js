// A disk's section: what the disk is and where its directory and FAT come
// from, which sectors are missing and why, in words; then its map and its
// table of files.

import { diskFindingSentence, formatSentence, sourceWords, whySentence } from './words.js';
import { escapeHtml, spacedHex, tableHtml } from './file_table.js';
import { mapHtml } from './disk_map.js';

const SECTORS = 5;

function ownSource(disk, word) {
  return word === `disk ${disk.index}` ? 'this disk' : sourceWords(word);
}

function sourcesText(disk) {
  const directory = disk.directory_from;
  const own = `disk ${disk.index}`;
  const directoryText = directory.every((w) => w === directory[0])
    ? (directory[0] === own ? 'this disk' : `${ownSource(disk, directory[0])} (R2 to R4)`)
    : directory.map((w, i) => `R${i + 2} from ${ownSource(disk, w)}`).join(', ');
  return `Directory: ${directoryText}. FAT: ${ownSource(disk, disk.fat_from)}.`;
}

// Runs of missing sectors of one cause: "tracks 2–79, every sector" or
// "track 5 R3–R5".
function missingRuns(missing) {
  const key = (m) => `${m.why ?? ''}|${m.written}`;
  const byTrack = [];
  for (const m of missing) {
    const last = byTrack[byTrack.length - 1];
    if (last && last.track === m.track && last.key === key(m) && last.lastR + 1 === m.r) {
      last.lastR = m.r;
    } else {
      byTrack.push({ track: m.track, firstR: m.r, lastR: m.r, key: key(m), why: m.why, written: m.written });
    }
  }
  const runs = [];
  for (const part of byTrack) {
    const whole = part.firstR === 1 && part.lastR === SECTORS;
    const last = runs[runs.length - 1];
    if (whole && last && last.whole && last.key === part.key && last.lastTrack + 1 === part.track) {
      last.lastTrack = part.track;
    } else {
      runs.push({ ...part, whole, firstTrack: part.track, lastTrack: part.track });
    }
  }
  return runs.map((run) => {
    const where = run.whole
      ? run.firstTrack === run.lastTrack
        ? `track ${run.firstTrack}, every sector`
        : `tracks ${run.firstTrack}–${run.lastTrack}, every sector`
      : `track ${run.track} R${run.firstR}${run.lastR > run.firstR ? `–R${run.lastR}` : ''}`;
    const why = run.why ? `: ${whySentence(run.why)}` : '';
    return `${where}${why}; ${sourceWords(run.written)} written`;
  });
}

function factsHtml(disk) {
  const rows = [];
  const fact = (term, html) => rows.push(`<dt>${term}</dt><dd>${html}</dd>`);
  fact('Output directory', disk.directory === null
    ? 'none: every disk\'s files go into one directory'
    : `<code>${escapeHtml(disk.directory)}</code>`);
  if (disk.format !== undefined) fact('Format', escapeHtml(formatSentence(disk.format)));
  fact('Media and size', `media 0x${disk.media.toString(16).padStart(2, '0').toUpperCase()}, ` +
    `size field ${disk.size} bytes`);
  fact('Directory and FAT', escapeHtml(sourcesText(disk)));
  const missing = missingRuns(disk.missing_sectors);
  fact('Missing sectors', missing.length === 0
    ? 'none: the load put every sector in place'
    : `<ul>${missing.map((m) => `<li>${escapeHtml(m)}</li>`).join('')}</ul>`);
  if (disk.findings !== undefined && disk.findings.length > 0) {
    fact('Findings', `<ul>${disk.findings.map((f) => `<li>${escapeHtml(diskFindingSentence(f))}</li>`).join('')}</ul>`);
  }
  return `<dl class="facts">${rows.join('')}</dl>`;
}

// About how tall the section is drawn, so that sections not drawn yet hold
// their place and the page does not jump as they come into view.
function estimatedHeight(disk) {
  const findings = disk.files.reduce((sum, f) => sum + f.findings.length, 0);
  return 900 + 34 * disk.files.length + 20 * findings + 24 * disk.missing_sectors.length;
}

export function diskSectionHtml(disk, diskView, entryName) {
  const title = `disk-${disk.index}-title`;
  const reached = diskView.reached
    ? '<button type="button" data-download="disk-zip">Zip of this disk\'s files</button>'
    : '<button type="button" data-download="disk-zip" disabled>Zip of this disk\'s files</button> ' +
      '<span class="note">The run stops at a broken chain before this disk and writes none of its files; ' +
      'each can still be salvaged from its row.</span>';
  return `<section class="disk" data-disk="${disk.index}" aria-labelledby="${title}" ` +
    `style="contain-intrinsic-size: auto ${estimatedHeight(disk)}px">` +
    `<h2 id="${title}">Disk ${disk.index} <span class="disk-name" title="bytes ${spacedHex(disk.name_hex)}">` +
    `${escapeHtml(disk.name)}</span></h2>${factsHtml(disk)}` +
    `<div class="map-block">${mapHtml(disk.index, diskView)}</div>` +
    `${tableHtml(disk, diskView, entryName)}<p class="disk-zip">${reached}</p></section>`;
}
