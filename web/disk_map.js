// The map of a disk's 400 clusters, laid out by track and sector: each
// cell coloured by the file whose chain holds it and marked with its state,
// as the binding computes them from the checker's report.

import { stateSentence, whySentence, sourceWords } from './words.js';

const SECTORS = 5;
const TRACKS = 80;
const TRACKS_PER_BAND = 20;
const FAT_CLUSTER = 5;

// What a cell shows besides its colour, so that no state is told by colour
// alone.
const MARK = {
  'missing': '×',
  'earlier': '←',
  'shared': '!',
  'track0': '0',
  'ok': '',
  'free': '',
};

function markOf(state, cluster) {
  if (state === 'system') return cluster === FAT_CLUSTER ? 'F' : 'D';
  return MARK[state] ?? '?';
}

// A hue of its own for each entry, far from its neighbours'.
export function hueOf(entry) {
  return Math.round((entry * 137.508) % 360);
}

// Kept short, as 25,600 of them may be drawn at once: the looks come from
// the state, the colour from the first owner's hue.
function cellHtml(cluster, state, owners) {
  const first = owners === '' ? -1 : Number(owners.split(' ', 1)[0]);
  const hue = first >= 0 ? ` style="--h:${hueOf(first)}"` : '';
  return `<span data-cluster="${cluster}" data-owner="${owners}" data-state="${state}"${hue}>` +
    `${markOf(state, cluster)}</span>`;
}

function legendItem(state, mark, words) {
  return `<span class="item"><span class="key k-${state}" style="--h:150" aria-hidden="true">` +
    `${mark}</span>${words}</span>`;
}

const LEGEND = '<p class="legend">' + [
  legendItem('ok', '', 'a file\'s (its colour)'),
  legendItem('free', '', 'free'),
  legendItem('missing', MARK.missing, 'not read: zeros written'),
  legendItem('earlier', MARK.earlier, 'not read: an earlier disk\'s bytes written'),
  legendItem('shared', MARK.shared, 'in two or more files'),
  legendItem('track0', MARK.track0, 'track 0, never read'),
  legendItem('system', 'F', 'the FAT'),
  legendItem('system', 'D', 'the directory'),
].join('') + '</p>';

// Bands of 20 tracks: a row of track numbers, then one row per sector.
export function mapHtml(diskIndex, diskView) {
  const parts = [];
  for (let band = 0; band < TRACKS / TRACKS_PER_BAND; ++band) {
    const first = band * TRACKS_PER_BAND;
    parts.push('<span class="axis" aria-hidden="true"></span>');
    for (let t = first; t < first + TRACKS_PER_BAND; ++t) {
      parts.push(`<span class="axis" aria-hidden="true">${t % 5 === 0 ? t : ''}</span>`);
    }
    for (let s = 0; s < SECTORS; ++s) {
      parts.push(`<span class="axis" aria-hidden="true">R${s + 1}</span>`);
      for (let t = first; t < first + TRACKS_PER_BAND; ++t) {
        const c = t * SECTORS + s;
        parts.push(cellHtml(c, diskView.states[c], diskView.owners[c]));
      }
    }
  }
  return `<p class="map-caption">Its 400 clusters: tracks 0 to 79 across, 20 to a band, ` +
    'sectors R1 to R5 down; cluster = 5 × track + R − 1. Track 0 is never read; ' +
    'track 1 holds the FAT (F) and the directory (D).</p>' +
    `<div class="map" role="group" aria-label="Clusters of disk ${diskIndex} by track and sector">` +
    `${parts.join('')}</div>` +
    '<p class="map-info" aria-live="polite">Point at a cluster, or move through them with the arrow keys.</p>' +
    LEGEND;
}

// "cluster 57, track 11 R3: ... " for the info line and for a reader.
export function cellSentence(cell, disk, fileNameOf) {
  const cluster = Number(cell.dataset.cluster);
  const track = Math.floor(cluster / SECTORS);
  const r = (cluster % SECTORS) + 1;
  const owners = cell.dataset.owner === '' ? [] : cell.dataset.owner.split(' ').map(Number);
  const who = owners.length === 0
    ? 'no file'
    : owners.map((e) => `entry ${e} ${fileNameOf(e)}`).join(', ');
  let state = stateSentence(cell.dataset.state);
  const missing = disk.missing_sectors.find((m) => m.track === track && m.r === r);
  if (missing) {
    state = `not read${missing.why ? ` (${whySentence(missing.why)})` : ''}: ` +
      `${sourceWords(missing.written)} written`;
  }
  const role = cluster === FAT_CLUSTER ? ', the FAT'
    : cluster > FAT_CLUSTER && cluster <= FAT_CLUSTER + 3 ? ', the directory' : '';
  return `Cluster ${cluster}, track ${track} R${r}${role}: ${who}; ${state}.`;
}

// Hover and focus tell the cell; arrows move along sectors (up, down) and
// tracks (left, right); Enter or a click chooses the cell's file.
export function wireMap(section, disk, fileNameOf, chooseEntry) {
  const map = section.querySelector('.map');
  const info = section.querySelector('.map-info');
  // One cell at a time is in the tab order; the arrows move it.
  const first = map.querySelector('[data-cluster="0"]');
  first.tabIndex = 0;
  first.setAttribute('role', 'button');
  let current = first;
  const tell = (cell) => {
    const sentence = cellSentence(cell, disk, fileNameOf);
    info.textContent = sentence;
    cell.setAttribute('aria-label', sentence);
  };
  const moveTo = (cell) => {
    current.removeAttribute('tabindex');
    cell.tabIndex = 0;
    cell.setAttribute('role', 'button');
    current = cell;
    cell.focus();
  };
  map.addEventListener('mouseover', (event) => {
    const cell = event.target.closest('[data-cluster]');
    if (cell) tell(cell);
  });
  map.addEventListener('focusin', (event) => {
    const cell = event.target.closest('[data-cluster]');
    if (cell) tell(cell);
  });
  map.addEventListener('keydown', (event) => {
    const cell = event.target.closest('[data-cluster]');
    if (!cell) return;
    const c = Number(cell.dataset.cluster);
    const step = { ArrowDown: 1, ArrowUp: -1, ArrowRight: SECTORS, ArrowLeft: -SECTORS }[event.key];
    let next = null;
    if (step !== undefined) next = c + step;
    if (event.key === 'Home') next = 0;
    if (event.key === 'End') next = SECTORS * TRACKS - 1;
    if (next !== null) {
      event.preventDefault();
      if (next >= 0 && next < SECTORS * TRACKS) moveTo(map.querySelector(`[data-cluster="${next}"]`));
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      choose(cell);
    }
  });
  const choose = (cell) => {
    if (cell.dataset.owner !== '') chooseEntry(Number(cell.dataset.owner.split(' ', 1)[0]), false);
  };
  map.addEventListener('click', (event) => {
    const cell = event.target.closest('[data-cluster]');
    if (cell) choose(cell);
  });
}

// Marks the clusters of the chosen entry, and only those.
export function highlightEntry(section, entry) {
  const map = section.querySelector('.map');
  for (const cell of map.querySelectorAll('.chosen')) cell.classList.remove('chosen');
  map.classList.toggle('choosing', entry !== null);
  if (entry === null) return;
  for (const cell of map.querySelectorAll('[data-owner]')) {
    if (cell.dataset.owner.split(' ').includes(String(entry))) cell.classList.add('chosen');
  }
}
