// The page: takes an image from the picker or a drop, hands it to the
// worker, and shows the checker's report on it disk by disk. It never reads
// the image itself.

import { diskSectionHtml } from './disk_section.js';
import { highlightEntry, wireMap } from './disk_map.js';
import {
  capitalized, escapeHtml, hashesHtml, previewHtml, PREVIEW_BYTES, runOfEntry,
} from './file_table.js';
import {
  formatBytes, reportFileName, runOutcome, salvageFileName, saveBlob, sizesBeside,
  sumsFileName, zipFileName, zipWouldPassLimit, ZIP_LIMIT,
} from './downloads.js';
import { BUSY, PAGE } from './words.js';
import { diskIndexHtml, showOnlyProblems } from './disk_index.js';
import {
  inFileNameOrder, MEND_INPUTS_LIMIT, mendedFileName, mendInputsHtml, mendReportFileName, moved,
} from './mend.js';
import { mendDiskHtml, wireMendDisk } from './mend_map.js';

// Larger images are refused before they are read.
const IMAGE_LIMIT = 256 * 1024 * 1024;

const picker = document.querySelector('input[type=file]');
const demoButton = document.getElementById('demo');
const flatSwitch = document.querySelector('input[data-flat]');
const windowsSwitch = document.querySelector('input[data-windows]');
const message = document.getElementById('message');
const progress = document.getElementById('progress');
const imageSection = document.getElementById('image');
const disksBox = document.getElementById('disks');
const diskIndex = document.querySelector('nav[data-index]');
const onlyProblems = document.querySelector('input[data-only-problems]');
const openName = document.querySelector('[data-open-image]');
const statusBox = document.getElementById('status');
const mendChoice = document.getElementById('mend-choice');
const mendInputsList = document.querySelector('[data-mend-inputs]');
const mendOffer = document.querySelector('[data-mend-offer]');
const mendBox = document.getElementById('mend');
const mendMaps = document.querySelector('[data-mend-maps]');

const worker = new Worker('worker.js');
const pending = new Map();
let nextId = 1;

// What is open: the image's File, the report's text as the checker writes
// it, the bytes of its SHA-256 sums, and the report and view as objects.
const state = {
  file: null, reportText: '', sums: null, report: null, view: null, flat: false, windows: false,
};
// The last mend, while the image it wrote is the one open: its name, its
// report as quillonfile-mend --json writes it and as its text, and the
// view of its map.
let mended = null;
// The files chosen together, in the order a mend takes them.
let mendInputs = [];

function tell(text) {
  message.textContent = text;
}
tell(PAGE.loading);

// What the page is doing, for anyone waiting on it: loading, ready, busy or
// failed (the last task, or the start).
function setPageState(word) {
  message.dataset.state = word;
}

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
let pageReady = false;

// What was asked for while the page was busy or not ready yet: done, in
// order, once it is free, rather than ignored.
const deferred = [];

function whenFree(task) {
  deferred.push(task);
  if (pageReady && !busy) runDeferred();
}

function runDeferred() {
  while (pageReady && !busy && deferred.length > 0) deferred.shift()();
}

// A row's or a disk's task, done once the page is free if the disk's
// section is still the one shown; a redraw (another image, the switch)
// makes it another's, and the page says so.
function whenFreeInSection(section, what, task) {
  whenFree(() => {
    if (section.isConnected) task();
    else tell(`${what}: not done, since the page has drawn the disks anew meanwhile.`);
  });
}

worker.onmessage = ({ data }) => {
  if (data.type === 'ready') {
    picker.disabled = false;
    if (data.demo) {
      demoImage = new File([data.demo], 'demo.d88');
      demoButton.hidden = false;
      demoButton.disabled = false;
    }
    tell(PAGE.ready);
    setPageState('ready');
    pageReady = true;
    runDeferred();
    return;
  }
  if (data.type === 'failed') {
    tell(`${PAGE.cannotStart}: ${data.text}`);
    setPageState('failed');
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
  setPageState('failed');
};

// What went wrong in a call, told on the page and not only in the console.
function tellFailure(error) {
  console.error(error);
  tell(`${PAGE.failed}: ${error.message}`);
  setPageState('failed');
}

// One task at a time: while the worker reads, checks or zips, the page's
// own controls are off and its buttons do nothing.
let busy = false;
const topControls = [picker, demoButton, flatSwitch, windowsSwitch,
  ...document.querySelectorAll('#image [data-download]'),
  ...document.querySelectorAll('[data-mend], [data-open-first], [data-mend-open]')];

function setBusy(now) {
  busy = now;
  if (now) setPageState('busy');
  disksBox.setAttribute('aria-busy', now ? 'true' : 'false');
  for (const control of topControls) control.disabled = now;
  if (!demoImage) demoButton.disabled = true;
}

// A control turned off while the page is busy loses the focus, and the
// next Tab would start again at the top of the page: once the page is free,
// the control the task was started from gets it back, unless the task has
// moved it to what it shows, or the control is gone.
function giveFocusBack(control) {
  const lost = document.activeElement === null || document.activeElement === document.body;
  if (!lost || !control || control === document.body || !control.isConnected) return;
  if (control.disabled || !control.checkVisibility()) return;
  control.focus();
}

async function whileBusy(work) {
  if (busy) return undefined;
  const focused = document.activeElement;
  setBusy(true);
  try {
    return await work();
  } catch (error) {
    tellFailure(error);
    return undefined;
  } finally {
    showProgress(null);
    if (message.dataset.state === 'busy') setPageState('ready');
    setBusy(false);
    giveFocusBack(focused);
    setTimeout(runDeferred, 0);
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

// The name the entry's bytes are saved under, as the view gives it: those
// the run writes, or for an entry it writes nothing for, its chain's
// salvage.
function savedNameOf(disk, entry, salvage) {
  const name = state.view.disks[disk].saved_names[indexOf(disk, entry)];
  return salvage ? salvageFileName(name) : name;
}

// Disk numbers as the checker's table lists them: "0, 2-5, 7".
function diskList(indexes) {
  const runs = [];
  for (const index of indexes) {
    const last = runs[runs.length - 1];
    if (last && index === last[1] + 1) last[1] = index;
    else runs.push([index, index]);
  }
  return runs.map(([first, last]) => (first === last ? `${first}` : `${first}-${last}`)).join(', ');
}

// What the image is, told before anything else (but the view's sentence
// for a file that does not look like a disk image at all) when it is not
// an image of disks of the volume format: the checker's findings of the
// image itself (no disk at all), which disks are of another format, or
// which give every sector a count of 0, in the checker's sentence for
// each; an image finding with the hook it is read by.
function whatTheImageIs(report, view) {
  const pieces = view.findings.map((text) => ({ text, hook: 'image-findings' }));
  const disksBySentence = new Map();
  report.disks.forEach((disk, i) => {
    // The checker's finding, told as its table tells it: a format finding
    // tells the sector size, which the format word alone does not.
    const kind = disk.format === 'volume' ? 'counts-zero' : 'format';
    const at = disk.findings.findIndex((f) => f.kind === kind);
    const sentence = at >= 0 ? view.disks[i].findings[at]
      : disk.format === 'volume' ? '' : view.disks[i].format;
    if (sentence === '') return;
    disksBySentence.set(sentence, [...(disksBySentence.get(sentence) ?? []), disk.index]);
  });
  for (const [sentence, disks] of disksBySentence) {
    pieces.push({ text: `${disks.length === 1 ? 'Disk' : 'Disks'} ${diskList(disks)}: ${sentence}` });
  }
  return pieces;
}

// The pieces as one sentence, each `shown`, ended by a full stop unless the
// last ends with a mark of its own ("not a D88 disk image?"); '' for none.
function whatSentence(pieces, shown) {
  if (pieces.length === 0) return '';
  const marked = /[.?!]$/.test(pieces[pieces.length - 1].text);
  return `${pieces.map(shown).join('; ')}${marked ? '' : '.'}`;
}

function whatText(pieces) {
  return whatSentence(pieces, (piece) => piece.text);
}

function whatHtml(pieces) {
  return whatSentence(pieces, (piece) => (piece.hook
    ? `<span data-sentences="${piece.hook}">${escapeHtml(piece.text)}</span>`
    : escapeHtml(piece.text)));
}

// The disks' format words, each once, in disk order.
function formatWords(report) {
  return [...new Set(report.disks.map((disk) => disk.format))].join(' ');
}

function summaryHtml() {
  const { report, view, file } = state;
  const what = whatTheImageIs(report, view);
  const lines = [];
  if (view.not_a_disk_image !== '') {
    lines.push(`<strong data-sentences="not-a-disk-image">${escapeHtml(view.not_a_disk_image)}</strong>.`);
  }
  if (what.length > 0) lines.push(`<strong data-what>${whatHtml(what)}</strong>`);
  lines.push(`<strong>${escapeHtml(file.name)}</strong>: ${report.disk_count} ` +
    `${report.disk_count === 1 ? 'disk' : 'disks'}, ${report.image_size} bytes.`);
  lines.push(`The checker: ${escapeHtml(view.summary)}${report.ok ? '; nothing else found' : ''}.`);
  for (const sentence of view.ignored) {
    lines.push(`<span data-sentences="ignored">${escapeHtml(sentence)}</span>.`);
  }
  lines.push(`The run writes ${view.tree_files} ${view.tree_files === 1 ? 'file' : 'files'}, ` +
    `${formatBytes(view.tree_bytes)}${state.flat ? ', all into one directory' : ''}` +
    `${state.windows ? ', as the Windows build does' : ''}.`);
  if (report.hashes) lines.push("The image file's hashes:");
  return lines.map((line) => `<p>${line}</p>`).join('') + hashesHtml(report.hashes, 'image');
}

// Disks go in a few at a time, each batch a task of its own of about this
// long, so that the page stays responsive while an image's 12,288 rows go
// in; #disks stays aria-busy until the last is in.
const DRAW_TASK_MS = 25;
// What each box is drawing: a later drawing into it stops an earlier one.
const drawings = new Map();

function nextTask() {
  return new Promise((resolve) => { setTimeout(resolve, 0); });
}

// Puts `count` pieces into `box`, emptied first, over several tasks:
// `htmlOf(i)` the html of each, `wire(element, i)` what it needs once in.
async function drawInTasks(box, count, htmlOf, wire) {
  const drawing = {};
  drawings.set(box, drawing);
  box.innerHTML = '';
  for (let next = 0; next < count;) {
    const started = performance.now();
    do {
      box.insertAdjacentHTML('beforeend', htmlOf(next));
      wire(box.lastElementChild, next);
      ++next;
    } while (next < count && performance.now() - started < DRAW_TASK_MS);
    if (next < count) {
      await nextTask();
      if (drawings.get(box) !== drawing) return;
    }
  }
}

function wireSection(section, report, view, entryName) {
  const index = Number(section.dataset.disk);
  wireMap(section, report.disks[index], view.disks[index], view, (e) => entryName(index, e),
    (entry) => chooseEntry(section, entry, true));
  showOnlyProblems(section, report.disks[index], onlyProblems.checked);
}

function drawDisks(report, view, entryName) {
  return drawInTasks(disksBox, report.disks.length,
    (i) => diskSectionHtml(report.disks[i], view.disks[i], view),
    (section) => wireSection(section, report, view, entryName));
}

// The image's summary and index at once, then its disks over several tasks;
// done once the last disk is in.
async function drawReport() {
  const started = performance.now();
  const { report, view } = state;
  imageSection.hidden = false;
  const summary = document.getElementById('summary');
  summary.innerHTML = summaryHtml();
  summary.dataset.image = report.image;
  summary.dataset.formats = formatWords(report);
  summary.toggleAttribute('data-counts-zero',
    report.disks.some((disk) => disk.findings.some((f) => f.kind === 'counts-zero')));
  document.getElementById('zip-note').textContent = '';
  const entryName = (d, e) => {
    const other = report.disks[d] && report.disks[d].files.find((f) => f.entry === e);
    return other ? other.name : '';
  };
  diskIndex.innerHTML = diskIndexHtml(report);
  mendOffer.hidden = !summary.hasAttribute('data-counts-zero');
  await drawDisks(report, view, entryName);
  // Drawn once the frame that shows the last disk has been painted.
  requestAnimationFrame(() => setTimeout(() => {
    performance.measure('drawn', { start: started, end: performance.now() });
  }));
}

onlyProblems.addEventListener('change', () => {
  if (!state.report) return;
  for (const section of disksBox.querySelectorAll('[data-disk]')) {
    showOnlyProblems(section, state.report.disks[Number(section.dataset.disk)], onlyProblems.checked);
  }
});

async function checkAgain() {
  const result = await ask('check', { flat: state.flat, windows: state.windows });
  return takeReport(result, state.file);
}

// What an open that failed leaves: the image shown before, if any, under
// its own name.
function stillShown() {
  return state.report ? ` ${state.file.name} stays open.` : '';
}

// The page's image (its name, report, rows and zip) becomes `file`'s only
// once the checker has read it.
async function takeReport(result, file) {
  if (result.status === 2) {
    tell(`The checker: ${result.report}.${stillShown()}`);
    setPageState('failed');
    return false;
  }
  state.file = file;
  await showMend(mended && mended.file === file ? mended : null);
  openName.textContent = `Open: ${file.name}`;
  state.reportText = result.report;
  state.sums = result.sums;
  state.report = JSON.parse(result.report);
  state.view = JSON.parse(result.view);
  const what = whatText(whatTheImageIs(state.report, state.view));
  const summary = `${what === '' ? '' : `${what} `}${state.view.summary}.`;
  // A file that does not look like a disk image is named by the sentence
  // that says so, the first.
  tell(state.view.not_a_disk_image === '' ? `${state.file.name}: ${summary}`
    : `${state.view.not_a_disk_image}. ${capitalized(summary)}`);
  await drawReport();
  return true;
}

async function openImage(file) {
  if (!file) return;
  if (file.size > IMAGE_LIMIT) {
    const [size, limit] = sizesBeside(file.size, IMAGE_LIMIT);
    tell(`${file.name} is ${size}: this page opens images of up to ${limit}. ` +
      `quillonfile-check and quillonfile take larger ones.${stillShown()}`);
    setPageState('failed');
    return;
  }
  await whileBusy(async () => {
    const started = performance.now();
    let result;
    try {
      result = await ask('open', { file, flat: state.flat, windows: state.windows });
    } catch (error) {
      // Told on the page, not in the console: the file is the user's, and
      // the page goes on with the image it showed.
      tell(`${PAGE.failed}: ${error.message}${stillShown()}`);
      setPageState('failed');
      return;
    }
    if (result.unreadable) {
      tell(`${result.unreadable}.${stillShown()}`);
      setPageState('failed');
      return;
    }
    performance.measure('report', { start: started, end: performance.now() });
    performance.measure('reading', { start: started, duration: result.readingMs });
    // A new image shows its status line, whatever was scrolled to before.
    if (await takeReport(result, file)) statusBox.scrollIntoView({ block: 'nearest' });
  });
}

// Shows the entry's clusters on the map and its bytes under its row.
async function chooseEntry(section, entry, scroll) {
  if (busy) {
    whenFreeInSection(section, `The preview of entry ${entry}`,
      () => chooseEntry(section, entry, scroll));
    return;
  }
  const disk = Number(section.dataset.disk);
  const row = section.querySelector(`tr[data-entry="${entry}"]`);
  const open = row.nextElementSibling && row.nextElementSibling.classList.contains('preview');
  // One preview at a time, in the whole page.
  for (const old of disksBox.querySelectorAll('tr.preview')) old.remove();
  for (const button of disksBox.querySelectorAll('.choose[aria-expanded="true"]')) {
    button.setAttribute('aria-expanded', 'false');
  }
  for (const other of disksBox.querySelectorAll('[data-disk]:has(.map.choosing)')) {
    if (other !== section) highlightEntry(other, null);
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
  row.insertAdjacentHTML('afterend', previewHtml(file, run, preview,
    savedNameOf(disk, entry, !run.written),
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
  saveBlob(new Blob([bytes], { type: 'application/octet-stream' }),
    savedNameOf(disk, entry, salvage));
  const file = fileOf(disk, entry);
  tell(salvage
    ? `Saved what the chain of ${file.name} holds up to where it ends or breaks: ${bytes.length} bytes.`
    : `Saved ${file.name}: the ${bytes.length} bytes the run writes for it.`);
}

async function saveZip(disk) {
  if (disk < 0 && zipWouldPassLimit(state.view)) {
    const [size, limit] = sizesBeside(state.view.tree_bytes, ZIP_LIMIT);
    document.getElementById('zip-note').textContent =
      `The run would write ${size}: with the zip's own headers, more than the ${limit} ` +
      'of a zip this page makes. Take each disk\'s files as a zip of their own.';
    return;
  }
  await whileBusy(async () => {
    const started = performance.now();
    const { status, messages, words, blob } =
      await ask('zip', { flat: state.flat, windows: state.windows, disk });
    saveBlob(blob, zipFileName(state.view.saved_name, state.flat, disk, state.windows));
    performance.measure('zip', { start: started, end: performance.now() });
    tell(`Saved the zip, ${formatBytes(blob.size)}. ${runOutcome(status, messages, words, state.view.words)}`);
  });
}

// What a mend wrote, beside the image it shows: each disk's map, then its
// report; nothing for an image the user opened. The maps are drawn once
// for each mend.
let mapsDrawnFor = null;

async function showMend(shown) {
  mendBox.hidden = !shown;
  if (!shown) {
    mendBox.removeAttribute('data-status');
    mapsDrawnFor = null;
    drawings.delete(mendMaps);
    mendMaps.innerHTML = '';
    return;
  }
  mendBox.dataset.status = String(shown.status);
  mendBox.querySelector('[data-mend-report]').textContent = shown.text;
  if (mapsDrawnFor === shown) return;
  mapsDrawnFor = shown;
  const { view } = shown;
  await drawInTasks(mendMaps, view.disks.length, (i) => mendDiskHtml(view.disks[i], view),
    (section, i) => wireMendDisk(section, view.disks[i], view));
}

function drawMendInputs(focusAt) {
  mendInputsList.innerHTML = mendInputsHtml(mendInputs);
  if (focusAt >= 0) mendInputsList.children[focusAt].focus();
}

// An offer of files chosen before goes once another choice is made: its
// Mend would mend them, not what was chosen since.
function withdrawMendOffer() {
  mendChoice.hidden = true;
  mendInputs = [];
  mendInputsList.innerHTML = '';
}

// Two or more files chosen or dropped: a mend of them as dumps of one
// image, or the first opened alone.
function offerMend(files) {
  withdrawMendOffer();
  const over = files.find((file) => file.size > IMAGE_LIMIT);
  if (over || files.length > MEND_INPUTS_LIMIT) {
    if (over) {
      const [size, limit] = sizesBeside(over.size, IMAGE_LIMIT);
      tell(`${over.name} is ${size}: this page mends images of up to ${limit} each. ` +
        `quillonfile-mend takes larger ones.${stillShown()}`);
    } else {
      tell(`${files.length} files: a mend takes at most ${MEND_INPUTS_LIMIT}.${stillShown()}`);
    }
    setPageState('failed');
    return;
  }
  mendInputs = inFileNameOrder(files);
  drawMendInputs(-1);
  mendChoice.hidden = false;
  tell(`${files.length} files chosen: mend them as dumps of one image, or open the first.`);
  setPageState('ready');
}

function moveMendInput(from, to) {
  if (to < 0 || to >= mendInputs.length) return;
  mendInputs = moved(mendInputs, from, to);
  drawMendInputs(to);
}

// Mends `files`, or with none the open image alone, and shows the mended
// image with the mend's report.
async function runMend(files) {
  const names = files.length > 0 ? files.map((file) => file.name) : [state.file.name];
  const outName = mendedFileName(names[0]);
  await whileBusy(async () => {
    const started = performance.now();
    const result = await ask('mend', { files, outName, flat: state.flat, windows: state.windows });
    if (result.mend.status === 2) {
      tell(`quillonfile-mend: ${result.mend.json}.${stillShown()}`);
      setPageState('failed');
      return;
    }
    performance.measure('mend', { start: started, end: performance.now() });
    // The binding's call alone, without the browser handing over the dumps.
    performance.measure('mend-itself', { start: started, duration: result.mendMs - result.handOverMs });
    const shown = { file: { name: outName }, status: result.mend.status, json: result.mend.json,
      text: result.mend.text, view: JSON.parse(result.mend.view) };
    mended = shown;
    if (await takeReport(result, shown.file)) {
      // Drawn once the frame that shows the maps and the disks has been
      // painted.
      requestAnimationFrame(() => setTimeout(() => {
        performance.measure('mend-drawn', { start: started, end: performance.now() });
      }));
      withdrawMendOffer();
      const meaning = result.mend.meaning === '' ? '' : `: ${result.mend.meaning}`;
      tell(`Mended ${names.join(', ')} into ${outName}: quillonfile-mend ends with status ` +
        `${shown.status}${meaning}. ${message.textContent}`);
      // The offer's buttons are gone: the focus goes to the mend it shows.
      mendBox.scrollIntoView({ block: 'nearest' });
      mendBox.focus();
    }
  });
}

async function saveMended() {
  await whileBusy(async () => {
    const { bytes } = await ask('image');
    // The mended image is the one open: the view names it as it is saved.
    const saved = state.view.saved_name;
    saveBlob(new Blob([bytes], { type: 'application/octet-stream' }), saved);
    tell(`Saved ${saved}: the image quillonfile-mend -o ${mended.file.name} writes.`);
  });
}

mendInputsList.addEventListener('click', (event) => {
  const button = event.target.closest('button[data-move]');
  if (!button) return;
  const at = Number(button.closest('li').dataset.mendInput);
  moveMendInput(at, at + Number(button.dataset.move));
});
mendInputsList.addEventListener('keydown', (event) => {
  const item = event.target.closest('li');
  if (!item || event.target !== item || !event.altKey) return;
  if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
  event.preventDefault();
  const at = Number(item.dataset.mendInput);
  moveMendInput(at, at + (event.key === 'ArrowUp' ? -1 : 1));
});
document.querySelector('[data-mend]').addEventListener('click', () => runMend(mendInputs));
document.querySelector('[data-open-first]').addEventListener('click', () => {
  const [first] = mendInputs;
  withdrawMendOffer();
  openImage(first);
});
document.querySelector('[data-mend-open]').addEventListener('click', () => runMend([]));
document.querySelector('[data-download="mended"]').addEventListener('click', saveMended);
document.querySelector('[data-download="mend-report"]').addEventListener('click', () => {
  saveBlob(new Blob([mended.json], { type: 'application/json' }),
    mendReportFileName(state.view.saved_name));
  tell(`Saved the mend's report: the document quillonfile-mend --json writes.`);
});

// One file opens; two or more offer a mend. Either replaces an offer made
// before.
function takeFiles(files) {
  if (files.length >= 2) {
    offerMend(files);
  } else if (files.length === 1) {
    withdrawMendOffer();
    openImage(files[0]);
  }
}

picker.addEventListener('change', () => {
  const files = [...picker.files];
  // Choosing the same file again opens it again.
  picker.value = '';
  takeFiles(files);
});
demoButton.addEventListener('click', () => {
  withdrawMendOffer();
  openImage(demoImage);
});
flatSwitch.addEventListener('change', async () => {
  state.flat = flatSwitch.checked;
  if (state.report) await whileBusy(checkAgain);
});
windowsSwitch.addEventListener('change', async () => {
  state.windows = windowsSwitch.checked;
  if (state.report) await whileBusy(checkAgain);
});
document.querySelector('[data-download="report"]').addEventListener('click', () => {
  saveBlob(new Blob([state.reportText], { type: 'application/json' }),
    reportFileName(state.view.saved_name, state.flat, state.windows));
  tell(`Saved the report: the document quillonfile-check ${state.windows ? '--windows ' : ''}` +
    '--json --hash all writes.');
});
document.querySelector('[data-download="sums"]').addEventListener('click', () => {
  saveBlob(new Blob([state.sums], { type: 'text/plain' }),
    sumsFileName(state.view.saved_name, state.flat, state.windows));
  tell('Saved the sums: the list quillonfile-check --sums sha256 ' +
    `${state.flat ? '-d ' : ''}${state.windows ? '--windows ' : ''}writes, which sha256sum -c ` +
    'checks in the directory the run writes in.');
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
    const salvage = button.dataset.download === 'salvage';
    whenFreeInSection(section, `Saving entry ${row.dataset.entry}`,
      () => saveChain(section, row, salvage).catch(tellFailure));
  } else if (button.dataset.download === 'disk-zip') {
    whenFreeInSection(section, `The zip of disk ${section.dataset.disk}`,
      () => saveZip(Number(section.dataset.disk)));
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
  // Dropped while the page is busy or not ready yet: opened once it is free.
  const files = [...event.dataTransfer.files];
  if (files.length > 0) whenFree(() => takeFiles(files));
});
