// The way to the damage on an image of many disks: a link to each disk's
// section with how many of its files have each status, and the switch that
// hides the rows with nothing to tell.

import { escapeHtml } from './file_table.js';

// The statuses in the order the report's summary counts them, then any
// other a disk holds, in the order of its rows; those with a count of 0
// left out: "ok 190 damaged 2".
export function statusCounts(summary, disk) {
  const counts = new Map(Object.keys(summary).filter((key) => key !== 'files')
    .map((status) => [status, 0]));
  for (const file of disk.files) counts.set(file.status, (counts.get(file.status) ?? 0) + 1);
  return [...counts].filter(([, count]) => count > 0)
    .map(([status, count]) => `${status} ${count}`).join(' ');
}

export function diskIndexHtml(report) {
  const links = report.disks.map((disk) => {
    const counts = statusCounts(report.summary, disk);
    const told = counts === '' ? 'no files' : counts.replace(/ (\d+)(?= )/g, ' $1,');
    return `<li><a href="#disk-${disk.index}-title" data-index-disk="${disk.index}" ` +
      `data-counts="${escapeHtml(counts)}">Disk ${disk.index} ` +
      `<span class="disk-name">${escapeHtml(disk.name)}</span>: ${escapeHtml(told)}</a></li>`;
  });
  return `<ul>${links.join('')}</ul>`;
}

// A row with nothing to tell: written whole, with no finding.
function isQuiet(file) {
  return file.status === 'ok' && file.findings.length === 0;
}

// Hides (or shows again) the quiet rows of a disk's section, and the
// preview under any of them; the rows stay in the table.
export function showOnlyProblems(section, disk, only) {
  const rows = section.querySelectorAll('tr[data-entry]');
  disk.files.forEach((file, i) => {
    const row = rows[i];
    if (!row) return;
    const hide = only && isQuiet(file);
    row.hidden = hide;
    const next = row.nextElementSibling;
    if (next && next.classList.contains('preview')) next.hidden = hide;
  });
}
