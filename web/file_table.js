// A disk's table of files: one row per directory entry with its name, first
// cluster, bytes, status and findings as the checker reports them, and a
// preview of its bytes, hex beside the text they make in Shift_JIS.

const ESCAPES = {
  '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;', '\r': '&#13;',
};

// Names come from the image: nothing in them may become markup. A carriage
// return stays one: the parser would read it as a line feed.
export function escapeHtml(text) {
  return String(text).replace(/[&<>"'\r]/g, (c) => ESCAPES[c]);
}

export function spacedHex(hex) {
  return hex.replace(/(..)(?!$)/g, '$1 ');
}

// Whether the run writes bytes for the entry, and whether its chain can be
// taken as it stands up to the break: the page's view tells both for the
// disk's files in order (`written`, `salvage`); `run` is the entry's pair.
export function runOfEntry(diskView, index) {
  return { written: diskView.written[index], salvage: diskView.salvage[index] };
}

// A file's findings as the checker's table tells them, one each.
function findingsHtml(sentences) {
  if (sentences.length === 0) return '';
  return `<ul data-sentences="file-findings">${sentences.map((s) => `<li>${escapeHtml(s)}</li>`).join('')}</ul>`;
}

// Kept short: a disk image can list 12,288 of them. The columns' looks come
// from their place in the row.
function rowHtml(file, run, sentences) {
  const named = escapeHtml(file.name);
  const save = run.written
    ? `<button data-download="file" aria-label="Save ${named}">Save</button>` : '';
  const salvage = run.salvage
    ? `<button data-download="salvage" aria-label="Salvage the chain of ${named}">Salvage the chain</button>` : '';
  const status = escapeHtml(file.status);
  return `<tr data-entry="${file.entry}" data-status="${status}" ` +
    `data-name-hex="${escapeHtml(file.name_hex)}"><td>${file.entry}</td>` +
    `<th scope="row"><button class="choose" aria-expanded="false">${escapeHtml(file.name)}</button></th>` +
    `<td>${file.first_cluster}</td><td>${file.bytes}</td><td>${status}</td>` +
    `<td>${findingsHtml(sentences)}</td><td>${save}${salvage}</td></tr>`;
}

export function tableHtml(disk, diskView, notes) {
  if (disk.files.length === 0) {
    return `<p class="no-files">${escapeHtml(capitalized(notes['no-files']))}.</p>`;
  }
  const rows = disk.files.map((file, i) => rowHtml(file, runOfEntry(diskView, i), diskView.file_findings[i]));
  return `<table class="files"><caption>Files of disk ${disk.index}</caption><thead><tr>` +
    '<th scope="col">Entry</th><th scope="col">Name</th><th scope="col">First cluster</th>' +
    '<th scope="col">Bytes</th><th scope="col">Status</th><th scope="col">Findings</th>' +
    `<th scope="col"><span class="hidden-text">Downloads</span></th></tr></thead><tbody>${rows.join('')}</tbody></table>`;
}

// The checker's hashes of something (`of`: image, disk or file), each
// algorithm by its name in the report, as its JSON gives them; nothing
// when it gives none.
export function hashesHtml(hashes, of) {
  if (!hashes) return '';
  const items = Object.entries(hashes).map(([algorithm, hex]) =>
    `<dt>${escapeHtml(algorithm)}</dt><dd><code data-hash="${escapeHtml(algorithm)}">` +
    `${escapeHtml(hex)}</code></dd>`);
  return `<dl class="hashes" data-hashes="${of}">${items.join('')}</dl>`;
}

const PREVIEW_BYTES = 4096;

function hexDump(bytes) {
  const lines = [];
  for (let at = 0; at < bytes.length; at += 16) {
    const row = Array.from(bytes.subarray(at, at + 16), (b) => b.toString(16).padStart(2, '0'));
    lines.push(`${at.toString(16).padStart(6, '0')}  ${row.join(' ')}`);
  }
  return lines.join('\n');
}

// Control characters other than line ends and tabs as the pictures that
// stand for them, so that the text shows where they are.
function shownText(text) {
  return text.replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f]/g,
    (c) => String.fromCharCode(0x2400 + c.charCodeAt(0)));
}

export function capitalized(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// The preview row under a file's row: what the run writes for it, or for an
// entry it writes nothing for, what its chain holds.
export function previewHtml(file, run, preview, savedName, statusSentence) {
  const what = run.written
    ? `${file.bytes} bytes written`
    : run.salvage
      ? `nothing written; its chain holds ${preview.size} bytes up to where it ends or breaks`
      : 'nothing written';
  const shown = Math.min(preview.size, PREVIEW_BYTES);
  const more = preview.size > shown ? ` (the first ${shown} shown)` : '';
  return '<tr class="preview"><td colspan="7"><div class="preview-box">' +
    `<p>Entry ${file.entry}, <strong>${escapeHtml(file.name)}</strong>, saved as ` +
    `<code>${escapeHtml(savedName)}</code>: ${what}${more}. ` +
    `${escapeHtml(capitalized(statusSentence))}. ` +
    `Name bytes: <code>${spacedHex(file.name_hex)}</code>.</p>` +
    (file.hashes ? `<p>Hashes of the bytes written:</p>${hashesHtml(file.hashes, 'file')}` : '') +
    (shown === 0 ? '' : '<div class="panes">' +
      `<pre class="hex" tabindex="0" aria-label="Bytes in hexadecimal">${hexDump(preview.bytes.subarray(0, shown))}</pre>` +
      `<pre class="text" tabindex="0" aria-label="Text in Shift_JIS">${escapeHtml(shownText(preview.text))}</pre></div>`) +
    '</div></td></tr>';
}

export { PREVIEW_BYTES };
