// The map of a mend: each mended disk's sectors laid out as the disk map
// lays out clusters, each cell in the colour of the input OUT took it from
// and marked with its state; pointed at, a cell tells its sector, where OUT
// took it from and how each input read it. Every word of it, the legend's
// and the cells', comes from the view the binding makes of the mender's
// report.

import { bandsHtml, hueOf, wireCells } from './disk_map.js';
import { escapeHtml } from './file_table.js';

// Kept short, as 25,600 of them may be drawn at once: the colour is the
// input's, the looks the state's.
function cellHtml(cluster, from, state, mark) {
  const hue = typeof from === 'number' ? ` style="--h:${hueOf(from)}"` : '';
  return `<span data-cluster="${cluster}" data-from="${from}" data-mend-state="${state}"${hue}>` +
    `${mark}</span>`;
}

function legendHtml(disk, mendView) {
  const inputs = disk.legend.map((sentence, k) => `<span class="item" data-legend-input="${k}">` +
    `<span class="key k-input" style="--h:${hueOf(k)}" aria-hidden="true"></span>` +
    `${escapeHtml(sentence)}</span>`);
  const states = mendView.states.map((row) => `<span class="item" data-legend="${row.state}">` +
    `<span class="key" data-mend-state="${row.state}" aria-hidden="true">${row.mark}</span>` +
    `${escapeHtml(row.sentence)}</span>`);
  return `<p class="legend">${inputs.join('')}${states.join('')}</p>`;
}

// One disk of the mend: its title, its map and the words beside it.
export function mendDiskHtml(disk, mendView) {
  const cells = bandsHtml(mendView.geometry, (c) => {
    const row = mendView.states[disk.states[c]];
    return cellHtml(c, disk.from[c], row.state, row.mark);
  });
  const title = `mend-disk-${disk.index}-title`;
  return `<section class="mend-disk" data-mend-disk="${disk.index}" aria-labelledby="${title}">` +
    `<h4 id="${title}">${escapeHtml(disk.title)}</h4><div class="map-block">` +
    `<p class="map-caption">${escapeHtml(mendView.caption)}</p>` +
    `<div class="map mend-map" role="group" aria-label="${escapeHtml(disk.label)}">${cells}</div>` +
    `<p class="map-info">${escapeHtml(mendView.hint)}</p>${legendHtml(disk, mendView)}</div></section>`;
}

// "track 12 R3: a clean copy taken; taken from a.d88; ...", as the view
// words each part.
function cellSentence(cell, disk, mendView) {
  const c = Number(cell.dataset.cluster);
  return `${mendView.names[c]}: ${mendView.descriptions[disk.cells[c]]}`;
}

// Hover and focus tell the sector; the arrows move as on the disk map.
export function wireMendDisk(section, disk, mendView) {
  const info = section.querySelector('.map-info');
  wireCells(section.querySelector('.map'), mendView.geometry, 'img', (cell) => {
    const sentence = cellSentence(cell, disk, mendView);
    info.textContent = sentence;
    cell.setAttribute('aria-label', sentence);
  }, null);
}
