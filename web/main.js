// The page: takes an image from the picker or a drop, hands it to the
// worker, and shows the checker's report on it disk by disk. It never reads
// the image itself.

import { diskSectionHtml } from './disk_section.js';
import { highlightEntry, wireMap } from './disk_map.js';
import { escapeHtml, previewHtml, PREVIEW_BYTES, runOfEntry } from './file_table.js';
import {
  formatBytes, reportFileName, runOutcome, salvageFileName, saveBlob, zipFileName,
  zipWouldPassLimit, ZIP_LIMIT,
} from './downloads.js';
import { BUSY, PAGE } from './words.js';

// Larger images are refused before they are read.
const IMAGE_LIMIT = 256 * 1024 * 1024;

const picker = document.querySelector('input[type=file]');
const demoButton = document.getElementById('demo');
const flatSwitch = document.querySelector('input[data-flat]');
const message = document.getElementById('message');
const progress = document.getElementById('progress');
const imageSection = document.getElementById('image');
const disksBox = document.getElementById('disks');

const worker = new Worker('worker.js');
const pending = new Map();
let nextId = 1;

// What is open: the image's File, the report's text as the checker writes
// it, and the report and view as objects.
const state = { file: null, reportText: '', report: null, view: null, flat: false };

function tell(text) {
  message.textContent = text;
}
tell(PAGE.loading);

function showProgress(step) {
  if (!step) {
    progress.hidden = true;
    return;
  }
  progress.hidden = false;
  progress.max = step.total || 1;
  progress.value = step.done;
  const counted = step.what === 'reading' ? ` (${formatBytes(step.done)} of ${formatBytes(step.total)})`
    : step.what === 'zipping' ? ` (${step.done} of ${step.total} entries)` : '';
  tell(`${BUSY[step.what] ?? step.what}…${counted}`);
}

function ask(type, args = {}) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    worker.postMessage({ id, type, ...args });
  });
}

// The site's demo image, as the worker fetched it while the page loaded.
let demoImage = null;

worker.onmessage = ({ data }) => {
  if (data.type === 'ready') {
    picker.disabled = false;
    if (data.demo) {
      demoImage = new File([data.demo], 'demo.d88');
      demoButton.hidden = false;
      demoButton.disabled = false;
    }
    tell(PAGE.ready);
    return;
  }
  if (data.type === 'failed') {
    tell(`${PAGE.cannotStart}: ${data.text}`);
    return;
  }
  if (data.type === 'log') {
    console.error(`quillonfile module: ${data.text}`);
    return;
  }
  const waiting = pending.get(data.id);
  if (!waiting) return;
  if (data.progress) {
    showProgress(data.progress);
    return;
  }
  pending.delete(data.id);
  if (data.error !== undefined) waiting.reject(new Error(data.error));
  else waiting.resolve(data.result);
};
worker.onerror = (event) => {
  console.error(`quillonfile worker: ${event.message}`);
  tell(`${PAGE.cannotStart}: its worker fails (${event.message ?? 'no reason given'}). Reload it.`);
};

// What went wrong in a call, told on the page and not only in the console.
function tellFailure(error) {
  console.error(error);
  tell(`${PAGE.failed}: ${error.message}`);
}

// One task at a time: while the worker reads, checks or zips, the page's
// own controls are off and its buttons do nothing.
let busy = false;
const topControls = [picker, demoButton, flatSwitch,
  ...document.querySelectorAll('#image [data-download]')];

function setBusy(now) {
  busy = now;
  disksBox.setAttribute('aria-busy', now ? 'true' : 'false');
  for (const control of topControls) control.disabled = now;
  if (!demoImage) demoButton.disabled = true;
}

async function whileBusy(work) {
  if (busy) return undefined;
  setBusy(true);
  try {
    return await work();
  } catch (error) {
    tellFailure(error);
    return undefined;
  } finally {
    showProgress(null);
    setBusy(false);
  }
}

function diskOf(index) {
  return state.report.disks[index];
}

function fileOf(disk, entry) {
  return diskOf(disk).files.find((f) => f.entry === entry);
}

function indexOf(disk, entry) {
  return diskOf(disk).files.findIndex((f) => f.entry === entry);
}

function zipNameOf(disk, entry) {
  return state.view.disks[disk].zip_names[indexOf(disk, entry)];
}

function summaryHtml() {
  const { report, view, file } = state;
  const lines = [`<strong>${escapeHtml(file.name)}</strong>: ${report.disk_count} ` +
    `${report.disk_count === 1 ? 'disk' : 'disks'}, ${report.image_size} bytes.`];
  lines.push(`The checker: ${escapeHtml(view.summary)}${report.ok ? '; nothing else found' : ''}.`);
  for (const sentence of view.ignored) {
    lines.push(`<span data-sentences="ignored">${escapeHtml(sentence)}</span>.`);
  }
  if (report.disk_count === 0) lines.push('No disk found: this is not a D88 image, or an empty one.');
  lines.push(`The run writes ${view.tree_files} ${view.tree_files === 1 ? 'file' : 'files'}, ` +
    `${formatBytes(view.tree_bytes)}${state.flat ? ', all into one directory' : ''}.`);
  return lines.map((line) => `<p>${line}</p>`).join('');
}

function drawReport() {
  const started = performance.now();
  // Drawn once the frame that shows it has been painted.
  requestAnimationFrame(() => setTimeout(() => {
    performance.measure('drawn', { start: started, end: performance.now() });
  }));
  const { report, view } = state;
  imageSection.hidden = false;
  document.getElementById('summary').innerHTML = summaryHtml();
  document.getElementById('zip-note').textContent = '';
  const entryName = (d, e) => {
    const other = report.disks[d] && report.disks[d].files.find((f) => f.entry === e);
    return other ? other.name : '';
  };
  disksBox.innerHTML = report.disks.map((disk, i) => diskSectionHtml(disk, view.disks[i], view))
    .join('');
  for (const section of disksBox.querySelectorAll('[data-disk]')) {
    const index = Number(section.dataset.disk);
    wireMap(section, report.disks[index], view.disks[index], view, (e) => entryName(index, e),
      (entry) => chooseEntry(section, entry, true));
  }
}

async function checkAgain() {
  const result = await ask('check', { flat: state.flat });
  return takeReport(result);
}

function takeReport(result) {
  if (result.status === 2) {
    state.report = null;
    imageSection.hidden = true;
    disksBox.innerHTML = '';
    tell(`The checker: ${result.report}.`);
    return false;
  }
  state.reportText = result.report;
  state.report = JSON.parse(result.report);
  state.view = JSON.parse(result.view);
  drawReport();
  tell(`${state.file.name}: ${state.view.summary}.`);
  return true;
}

async function openImage(file) {
  if (!file) return;
  if (file.size > IMAGE_LIMIT) {
    tell(`${file.name} is ${formatBytes(file.size)}: this page opens images of up to ` +
      `${formatBytes(IMAGE_LIMIT)}. quillonfile-check and quillonfile take larger ones.`);
    return;
  }
  await whileBusy(async () => {
    state.file = file;
    const started = performance.now();
    const result = await ask('open', { file, flat: state.flat });
    performance.measure('report', { start: started, end: performance.now() });
    performance.measure('reading', { start: started, duration: result.readingMs });
    takeReport(result);
  });
}

// Shows the entry's clusters on the map and its bytes under its row.
async function chooseEntry(section, entry, scroll) {
  if (busy) return;
  const disk = Number(section.dataset.disk);
  const row = section.querySelector(`tr[data-entry="${entry}"]`);
  const open = row.nextElementSibling && row.nextElementSibling.classList.contains('preview');
  for (const old of section.querySelectorAll('tr.preview')) old.remove();
  for (const button of section.querySelectorAll('.choose[aria-expanded="true"]')) {
    button.setAttribute('aria-expanded', 'false');
  }
  if (open && !scroll) {
    highlightEntry(section, null);
    return;
  }
  highlightEntry(section, entry);
  const file = fileOf(disk, entry);
  let preview;
  try {
    preview = await ask('preview', { disk, entry, limit: PREVIEW_BYTES });
  } catch (error) {
    tellFailure(error);
    return;
  }
  const run = runOfEntry(state.view.disks[disk], indexOf(disk, entry));
  row.insertAdjacentHTML('afterend', previewHtml(file, run, preview, zipNameOf(disk, entry),
    state.view.words.statuses[file.status] ?? file.status));
  const button = row.querySelector('.choose');
  button.setAttribute('aria-expanded', 'true');
  if (scroll) {
    row.scrollIntoView({ block: 'nearest' });
    button.focus();
  }
}

async function saveChain(section, row, salvage) {
  const disk = Number(section.dataset.disk);
  const entry = Number(row.dataset.entry);
  const { bytes } = await ask('chain', { disk, entry });
  const name = zipNameOf(disk, entry);
  saveBlob(new Blob([bytes], { type: 'application/octet-stream' }),
    salvage ? salvageFileName(name) : name);
  const file = fileOf(disk, entry);
  tell(salvage
    ? `Saved what the chain of ${file.name} holds up to where it ends or breaks: ${bytes.length} bytes.`
    : `Saved ${file.name}: the ${bytes.length} bytes the run writes for it.`);
}

async function saveZip(disk) {
  if (disk < 0 && zipWouldPassLimit(state.view)) {
    document.getElementById('zip-note').textContent =
      `The run would write ${formatBytes(state.view.tree_bytes)}, more than a zip of ` +
      `${formatBytes(ZIP_LIMIT)} that this page makes: take each disk's files as a zip of their own.`;
    return;
  }
  await whileBusy(async () => {
    const started = performance.now();
    const { status, messages, meaning, blob } = await ask('zip', { flat: state.flat, disk });
    saveBlob(blob, zipFileName(state.file.name, state.flat, disk));
    performance.measure('zip', { start: started, end: performance.now() });
    tell(`Saved the zip, ${formatBytes(blob.size)}. ${runOutcome(status, messages, meaning)}`);
  });
}

picker.addEventListener('change', () => {
  const file = picker.files[0];
  // Choosing the same file again opens it again.
  picker.value = '';
  openImage(file);
});
demoButton.addEventListener('click', () => openImage(demoImage));
flatSwitch.addEventListener('change', async () => {
  state.flat = flatSwitch.checked;
  if (state.report) await whileBusy(checkAgain);
});
document.querySelector('[data-download="report"]').addEventListener('click', () => {
  saveBlob(new Blob([state.reportText], { type: 'application/json' }),
    reportFileName(state.file.name, state.flat));
  tell('Saved the report: the document quillonfile-check --json writes.');
});
document.querySelector('[data-download="zip"]').addEventListener('click', () => saveZip(-1));

disksBox.addEventListener('click', (event) => {
  const section = event.target.closest('[data-disk]');
  if (!section) return;
  const button = event.target.closest('button');
  if (!button) return;
  const row = button.closest('tr[data-entry]');
  if (button.classList.contains('choose')) {
    chooseEntry(section, Number(row.dataset.entry), false);
  } else if (button.dataset.download === 'file' || button.dataset.download === 'salvage') {
    if (!busy) saveChain(section, row, button.dataset.download === 'salvage').catch(tellFailure);
  } else if (button.dataset.download === 'disk-zip') {
    saveZip(Number(section.dataset.disk));
  }
});
// A name shows its bytes when pointed at.
disksBox.addEventListener('mouseover', (event) => {
  const button = event.target.closest('.choose');
  if (!button || button.title) return;
  const hex = button.closest('tr').dataset.nameHex;
  button.title = `bytes ${hex.replace(/(..)(?!$)/g, '$1 ')}`;
});

// Drop anywhere on the page.
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) document.body.classList.remove('dropping');
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  if (!picker.disabled && event.dataTransfer.files.length > 0) openImage(event.dataTransfer.files[0]);
});
