// The map of a disk's clusters, laid out by track and sector: each cell
// coloured by the file whose chain holds it and marked with its state, as
// the binding computes them from the checker's report. How clusters lie on
// the tracks, the states' marks and sentences, and where the FAT and the
// directory are all come from the view the worker hands over. Its bands
// and its keys serve the mend's map too.

// The map's own layout: tracks drawn side by side in bands of this many.
const TRACKS_PER_BAND = 20;

// The part of the system track (the FAT, the directory) that holds
// `cluster`, or undefined.
function partOf(geometry, cluster) {
  return geometry.parts.find((part) => cluster >= part.first && cluster <= part.last);
}

// What a cell shows besides its colour, so that no state is told by colour
// alone: its state's mark, or that of the part of the system track it is,
// where its state is that part's.
function markOf(words, geometry, state, cluster) {
  const row = words.cluster_states.find((s) => s.state === state);
  if (row && row.mark !== '') return row.mark;
  const part = partOf(geometry, cluster);
  return part && part.state === state ? part.mark : '';
}

// A hue of its own for each entry, far from its neighbours'.
export function hueOf(entry) {
  return Math.round((entry * 137.508) % 360);
}

// Kept short, as 25,600 of them may be drawn at once: the looks come from
// the state, the colour from the first owner's hue.
function cellHtml(cluster, state, owners, mark) {
  const first = owners === '' ? -1 : Number(owners.split(' ', 1)[0]);
  const hue = first >= 0 ? ` style="--h:${hueOf(first)}"` : '';
  return `<span data-cluster="${cluster}" data-owner="${owners}" data-state="${state}"${hue}>` +
    `${mark}</span>`;
}

function legendItem(state, mark, words) {
  return `<span class="item" data-legend="${state}"><span class="key k-${state}" style="--h:150" ` +
    `aria-hidden="true">${mark}</span>${words}</span>`;
}

// Every state as the view words it; a state of parts of the system track
// as those parts.
function legendHtml(view) {
  const items = [];
  for (const row of view.words.cluster_states) {
    const parts = view.geometry.parts.filter((part) => part.state === row.state);
    if (parts.length === 0) items.push(legendItem(row.state, row.mark, row.sentence));
    for (const part of parts) items.push(legendItem(row.state, part.mark, part.name));
  }
  return `<p class="legend">${items.join('')}</p>`;
}

// The cells of a map of `geometry`'s clusters, in bands of tracks: a row
// of track numbers, then one row per sector, `cellOf(c)` the html of
// cluster c's cell. The disk map and the mend's map draw theirs so.
export function bandsHtml(geometry, cellOf) {
  const sectors = geometry.sectors_per_track;
  const firstR = geometry.first_sector;
  const parts = [];
  for (let first = 0; first < geometry.tracks; first += TRACKS_PER_BAND) {
    const last = Math.min(first + TRACKS_PER_BAND, geometry.tracks);
    parts.push('<span class="axis" aria-hidden="true"></span>');
    for (let t = first; t < last; ++t) {
      parts.push(`<span class="axis" aria-hidden="true">${t % 5 === 0 ? t : ''}</span>`);
    }
    for (let s = 0; s < sectors; ++s) {
      parts.push(`<span class="axis" aria-hidden="true">R${s + firstR}</span>`);
      for (let t = first; t < last; ++t) parts.push(cellOf(t * sectors + s));
    }
  }
  return parts.join('');
}

export function mapHtml(diskIndex, diskView, view) {
  const { geometry, words } = view;
  const sectors = geometry.sectors_per_track;
  const firstR = geometry.first_sector;
  const cells = bandsHtml(geometry, (c) => {
    const state = diskView.states[c];
    return cellHtml(c, state, diskView.owners[c], markOf(words, geometry, state, c));
  });
  const named = geometry.parts.map((part) => `${part.name} (${part.mark})`).join(' and ');
  return `<p class="map-caption">Its ${geometry.clusters} clusters: tracks 0 to ` +
    `${geometry.tracks - 1} across, ${TRACKS_PER_BAND} to a band, sectors R${firstR} to ` +
    `R${sectors + firstR - 1} down; cluster = ${sectors} × track + R − ${firstR}. ` +
    `Track ${geometry.unread_track} is never read; track ${geometry.system_track} holds ${named}.</p>` +
    `<div class="map" role="group" aria-label="Clusters of disk ${diskIndex} by track and sector">` +
    `${cells}</div>` +
    '<p class="map-info">Point at a cluster, or move through them with the arrow keys.</p>' +
    legendHtml(view);
}

// "Cluster 57, track 11 R3: ... " for the info line and for a reader: a
// missing sector's cause as the checker's table words it.
export function cellSentence(cell, disk, diskView, view, fileNameOf) {
  const { geometry, words } = view;
  const sectors = geometry.sectors_per_track;
  const cluster = Number(cell.dataset.cluster);
  const track = Math.floor(cluster / sectors);
  const r = (cluster % sectors) + geometry.first_sector;
  const owners = cell.dataset.owner === '' ? [] : cell.dataset.owner.split(' ').map(Number);
  const who = owners.length === 0
    ? 'no file'
    : owners.map((e) => `entry ${e} ${fileNameOf(e)}`).join(', ');
  const row = words.cluster_states.find((s) => s.state === cell.dataset.state);
  let state = row ? row.sentence : cell.dataset.state;
  const missing = disk.missing_sectors.findIndex((m) => m.track === track && m.r === r);
  if (missing >= 0) state = `not read: ${diskView.causes[diskView.cause_of_sector[missing]]}`;
  const part = partOf(geometry, cluster);
  return `Cluster ${cluster}, track ${track} R${r}${part ? `, ${part.name}` : ''}: ${who}; ${state}.`;
}

// Hover and focus over the cells of `map` tell the cell (`tell(cell)`);
// arrows move along sectors (up, down) and tracks (left, right), Home and
// End to the first and last; Enter, Space or a click chooses the cell
// (`choose(cell)`). One cell at a time is in the tab order, with `role`.
export function wireCells(map, geometry, role, tell, choose) {
  const clusters = geometry.clusters;
  const sectors = geometry.sectors_per_track;
  const first = map.querySelector('[data-cluster="0"]');
  first.tabIndex = 0;
  first.setAttribute('role', role);
  let current = first;
  const moveTo = (cell) => {
    current.removeAttribute('tabindex');
    cell.tabIndex = 0;
    cell.setAttribute('role', role);
    current = cell;
    cell.focus();
  };
  const told = (event) => {
    const cell = event.target.closest('[data-cluster]');
    if (cell) tell(cell);
  };
  map.addEventListener('mouseover', told);
  map.addEventListener('focusin', told);
  map.addEventListener('keydown', (event) => {
    const cell = event.target.closest('[data-cluster]');
    if (!cell) return;
    const c = Number(cell.dataset.cluster);
    const step = { ArrowDown: 1, ArrowUp: -1, ArrowRight: sectors, ArrowLeft: -sectors }[event.key];
    let next = null;
    if (step !== undefined) next = c + step;
    if (event.key === 'Home') next = 0;
    if (event.key === 'End') next = clusters - 1;
    if (next !== null) {
      event.preventDefault();
      if (next >= 0 && next < clusters) moveTo(map.querySelector(`[data-cluster="${next}"]`));
    } else if (choose && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      choose(cell);
    }
  });
  if (choose) {
    map.addEventListener('click', (event) => {
      const cell = event.target.closest('[data-cluster]');
      if (cell) choose(cell);
    });
  }
}

// The disk map's cells tell their cluster; Enter or a click chooses the
// cell's file.
export function wireMap(section, disk, diskView, view, fileNameOf, chooseEntry) {
  const map = section.querySelector('.map');
  const info = section.querySelector('.map-info');
  const tell = (cell) => {
    const sentence = cellSentence(cell, disk, diskView, view, fileNameOf);
    info.textContent = sentence;
    cell.setAttribute('aria-label', sentence);
  };
  const choose = (cell) => {
    if (cell.dataset.owner !== '') chooseEntry(Number(cell.dataset.owner.split(' ', 1)[0]), false);
  };
  wireCells(map, view.geometry, 'button', tell, choose);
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
