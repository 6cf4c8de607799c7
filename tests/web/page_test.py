#!/usr/bin/env python3
"""The web page in headless Chromium, against the programs built for this machine.

Each test serves the built site from 127.0.0.1 itself, opens images made by
the image builder (web_images, d88gen) and reads the page only through its
fixed data- hooks and the picker: every row's status and name, every map
cell's owners, against `quillonfile-check --json`; the downloaded report,
byte for byte, against it; the downloaded zip's tree and bytes against what
`quillonfile` writes into an empty directory; with and without the
one-directory switch. Throughout, no request may leave the page once it has
loaded, and its console must show no error.

Run by ctest in a web build (emcmake cmake -S . -B build-web), with
QUILLONFILE_SITE, QUILLONFILE_HOST_BUILD, QUILLONFILE_CHROMIUM,
QUILLONFILE_CHROMEDRIVER and QUILLONFILE_SCREENSHOT set.
"""

import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
import zipfile
from dataclasses import dataclass, field

from selenium import webdriver
from selenium.common.exceptions import ElementClickInterceptedException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

SITE = os.environ.get('QUILLONFILE_SITE', '')
HOST = os.environ.get('QUILLONFILE_HOST_BUILD', '')
QUILLONFILE = os.path.join(HOST, 'quillonfile')
CHECK = os.path.join(HOST, 'quillonfile-check')
D88GEN = os.path.join(HOST, 'd88gen')
WEB_IMAGES = os.path.join(HOST, 'tests', 'web', 'web_images')
WAIT_S = 60


class RecordingServer:
    """The site on 127.0.0.1, keeping the path of every request."""

    def __init__(self, root):
        self.requests = []
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                server.requests.append(self.path)

        self.httpd = http.server.ThreadingHTTPServer(
            ('127.0.0.1', 0), functools.partial(Handler, directory=root))
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f'http://127.0.0.1:{self.httpd.server_port}/'

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def start_chromium(profile, downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get('QUILLONFILE_CHROMIUM', '/usr/bin/chromium')
    for arg in ['--headless', '--disable-gpu', '--no-first-run',
                '--disable-background-networking', '--disable-component-update',
                '--disable-sync', f'--user-data-dir={profile}', '--window-size=1200,900']:
        options.add_argument(arg)
    # Chromium will not start as root with its sandbox; users are not root.
    if hasattr(os, 'geteuid') and os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL', 'performance': 'ALL'})
    service = Service(os.environ.get('QUILLONFILE_CHROMEDRIVER', '/usr/bin/chromedriver'))
    driver = webdriver.Chrome(service=service, options=options)
    driver.execute_cdp_cmd('Browser.setDownloadBehavior',
                           {'behavior': 'allow', 'downloadPath': downloads})
    return driver


def run(argv, cwd=None):
    return subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def native_report(images, name, flat):
    """What `quillonfile-check --json [-d] name` prints, run where the image is."""
    done = run([CHECK, '--json'] + (['-d'] if flat else []) + [name], cwd=images)
    return done.stdout.decode('utf-8')


def native_tree(image, flat, into):
    """The tree `quillonfile image [-d]` writes into the empty directory `into`:
    {path bytes: file bytes, or None for a directory}."""
    os.makedirs(into)
    run([QUILLONFILE, image] + (['-d'] if flat else []), cwd=into)
    tree = {}
    root = os.fsencode(into)
    for directory, dirs, files in os.walk(root):
        relative = os.path.relpath(directory, root)
        prefix = b'' if relative == b'.' else relative + b'/'
        for name in dirs:
            tree[prefix + name] = None
        for name in files:
            with open(os.path.join(directory, name), 'rb') as f:
                tree[prefix + name] = f.read()
    shutil.rmtree(into)
    return tree


def zip_component(name, raw):
    """A name as the zip writes it: the checker's UTF-8 (`name`, where each
    byte that starts no character shows as U+FFFD) with those bytes, and
    '%', '\\' and ':', as %XX. `raw` is the name's bytes."""
    out = []
    at = 0
    for char in name:
        code = ord(char)
        if char in '\ufffd%\\:':
            out.append(f'%{raw[at]:02X}')
            at += 1
        else:
            out.append(char)
            at += 1 if code < 0x80 or 0xFF61 <= code <= 0xFF9F else 2
    assert at == len(raw), (name, raw)
    return ''.join(out)


def expected_zip(tree, report):
    """The native tree under the zip's names."""
    names = {}
    for disk in report['disks']:
        for f in disk['files']:
            raw = bytes.fromhex(f['name_hex'])
            names[raw] = zip_component(f['name'], raw)
    out = {}
    for path, data in tree.items():
        parts = path.split(b'/')
        zip_path = '/'.join(names[p] if p in names else p.decode('ascii') for p in parts)
        out[zip_path + ('/' if data is None else '')] = data
    return out


def read_zip(path):
    members = {}
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            members[info.filename] = None if info.is_dir() else z.read(info)
            if not info.filename.isascii():
                assert info.flag_bits & 0x800, f'{info.filename}: no UTF-8 flag'
    return members


# The checker's table: no line longer than this, and where its columns
# start.
TABLE_LINE_BYTES = 200
TABLE_FINDING_COLUMN = 52


def table_wrapped(lead, text, indent):
    """`text` after `lead` as the checker's table breaks it: after a comma,
    into lines of at most TABLE_LINE_BYTES, each further line indented."""
    least_room = 16
    lines = []
    line = lead
    at = 0

    def room():
        return TABLE_LINE_BYTES - min(len(line), TABLE_LINE_BYTES - least_room)
    while len(text) - at > room():
        r = room()
        cut = text.rfind(',', at, at + r)
        if cut < 0:
            cut = at + r - 1
        lines.append(line + text[at:cut + 1])
        at = cut + 1
        while at < len(text) and text[at] == ' ':
            at += 1
        line = ' ' * indent
    lines.append(line + text[at:])
    return lines


def table_disks(text):
    """The checker's table: the lines of what the run ignores of the image,
    and disk by disk, {index: (lines told of the disk itself, up to where
    its directory and FAT come from; [lines told under each file's row, less
    its clusters])}. A disk told as another's repeat gets that disk's."""
    disks = {}
    repeats = {}
    current = None
    lines = text.split('\n')
    # The image's head: its first line, then what the run ignores of it.
    ignored = []
    for line in lines[1:]:
        if not line.startswith('  ignored: '):
            break
        ignored.append(line)
    for line in lines:
        head = re.match(r'^disks? (\d+)(?:-(\d+))?(?: -> \S+)?: disk (\d+) again', line)
        if head:
            first, last = int(head.group(1)), int(head.group(2) or head.group(1))
            for d in range(first, last + 1):
                repeats[d] = int(head.group(3))
            current = None
            continue
        head = re.match(r'^disk (\d+)( -> \S+)?  \[', line)
        if head:
            current = {'disk': [], 'files': [], 'in_files': False, 'told': False}
            disks[int(head.group(1))] = current
            continue
        if current is None or line == '':
            current = None if line == '' else current
            continue
        if line.startswith('  entry  name'):
            current['in_files'] = True
        elif not current['in_files']:
            if not current['told']:
                current['disk'].append(line)
            current['told'] = current['told'] or line.startswith('  directory from ')
        elif not line.startswith(' ' * TABLE_FINDING_COLUMN):
            current['files'].append([])
        elif not (line[TABLE_FINDING_COLUMN].isdigit() and
                  not line.startswith(' ' * (TABLE_FINDING_COLUMN + 1))):
            current['files'][-1].append(line)
    out = {d: (v['disk'], v['files']) for d, v in disks.items()}
    for d, first in repeats.items():
        out[d] = out[first]
    return ignored, out


def owners_from_report(disk):
    owners = [[] for _ in range(400)]
    for f in disk['files']:
        for c in f['clusters']:
            if f['entry'] not in owners[c]:
                owners[c].append(f['entry'])
    return [' '.join(str(e) for e in o) for o in owners]


class PageSession:
    """One Chromium on the served site, with its downloads folder."""

    def __init__(self, test, site=SITE, ready=True):
        self.test = test
        self.work = tempfile.mkdtemp(prefix='quillonfile-web-')
        self.downloads = os.path.join(self.work, 'downloads')
        os.makedirs(self.downloads)
        self.server = RecordingServer(site)
        self.driver = start_chromium(os.path.join(self.work, 'profile'), self.downloads)
        self.driver.get(self.server.url + 'index.html')
        if ready:
            self.wait(lambda d: d.execute_script(
                "return !document.querySelector('input[type=file]').disabled"))
        # From here on the page must ask for nothing.
        self.requests_at_load = len(self.server.requests)
        self.driver.get_log('performance')

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.server.close()
            shutil.rmtree(self.work, ignore_errors=True)

    def wait(self, condition, seconds=WAIT_S):
        return WebDriverWait(self.driver, seconds, poll_frequency=0.05).until(condition)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def status_text(self):
        return self.js("return document.querySelector('[role=status]').textContent.trim()")

    def until_idle(self, act):
        """Does `act`, then waits until the page has said its word and is idle."""
        self.js("document.querySelector('[role=status] p').textContent = ''")
        act()
        self.wait(lambda d: d.execute_script(
            "return document.getElementById('disks').getAttribute('aria-busy') === 'false'"
            " && document.querySelector('[role=status]').textContent.trim() !== ''"
            " && !document.querySelector('[role=status] progress:not([hidden])')"))

    def open_image(self, path):
        picker = self.driver.find_element(By.CSS_SELECTOR, 'input[type=file]')
        self.until_idle(lambda: picker.send_keys(path))

    def set_flat(self, flat):
        switch = self.driver.find_element(By.CSS_SELECTOR, 'input[data-flat]')
        if switch.is_selected() != flat:
            self.until_idle(switch.click)

    def click(self, element):
        """Clicks `element` once it stands still in view: disks not drawn yet
        hold a place of about their size, and take their own once drawn."""
        for _ in range(20):
            self.js("arguments[0].scrollIntoView({block: 'center'})", element)
            time.sleep(0.05)
            try:
                element.click()
                return
            except ElementClickInterceptedException:
                continue
        element.click()

    def download(self, element, seconds=WAIT_S):
        """Clicks `element` and returns the path of the file it saves."""
        before = set(os.listdir(self.downloads))
        self.click(element)
        deadline = time.time() + seconds
        while time.time() < deadline:
            new = [n for n in set(os.listdir(self.downloads)) - before
                   if not n.endswith('.crdownload')]
            if new:
                path = os.path.join(self.downloads, new[0])
                size = -1
                while size != os.path.getsize(path):
                    size = os.path.getsize(path)
                    time.sleep(0.1)
                return path
            time.sleep(0.05)
        self.test.fail(f'no download after {seconds} s')

    def read_bytes(self, path):
        with open(path, 'rb') as f:
            data = f.read()
        os.remove(path)
        return data

    def rows(self):
        return self.js("""
          return [...document.querySelectorAll('[data-disk]')].map((s) => ({
            disk: Number(s.dataset.disk),
            rows: [...s.querySelectorAll('tr[data-entry]')].map((r) => ({
              entry: Number(r.dataset.entry), status: r.dataset.status,
              hex: r.dataset.nameHex, name: r.querySelector('th').textContent})),
            owners: [...s.querySelectorAll('[data-cluster]')].sort(
              (a, b) => a.dataset.cluster - b.dataset.cluster).map((c) => c.dataset.owner),
            states: [...s.querySelectorAll('[data-cluster]')].sort(
              (a, b) => a.dataset.cluster - b.dataset.cluster).map((c) => c.dataset.state)}));""")

    def preview(self, disk, entry):
        """Chooses the entry and returns the text shown under its row."""
        row = f'[data-disk="{disk}"] tr[data-entry="{entry}"]'
        self.click(self.element(f'{row} th button'))
        self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, f'{row} + tr:not([data-entry])'))
        return self.js(f"return document.querySelector('{row} + tr').textContent")

    def element(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector)

    def assert_quiet(self):
        """No console error, and not one request since the page loaded."""
        errors = [e for e in self.driver.get_log('browser') if e['level'] == 'SEVERE']
        self.test.assertEqual(errors, [], 'console errors')
        self.test.assertEqual(self.server.requests[self.requests_at_load:], [],
                              'requests after load')
        sent = []
        for entry in self.driver.get_log('performance'):
            message = json.loads(entry['message'])['message']
            if message['method'] == 'Network.requestWillBeSent':
                url = message['params']['request']['url']
                if not url.startswith(('blob:', 'data:')):
                    sent.append(url)
        self.test.assertEqual(sent, [], 'network requests after load')


# A stand-in for quillonfile.js: a module with an in-memory file system that
# keeps nothing and a zeroed memory (a block at 8 reads as status 0, no
# parts), whose calls do what the %s in `ccall(name, returns, types, args)`
# says; qf_free does nothing.
FAKE_MODULE = """var createQuillonfile = () => Promise.resolve({
  FS: { writeFile() {}, unlink() {}, analyzePath: () => ({ exists: false }) },
  HEAPU8: new Uint8Array(16),
  ccall(name, returns, types, args) {
    if (name === 'qf_free') return null;
    %s
  },
});
"""


@dataclass
class Case:
    image: str
    # Expected map states: {disk: {cluster: state}}.
    states: dict = field(default_factory=dict)
    # An image whose run writes what this one's salvage downloads hold.
    mended: str = ''
    # Disks the run stops before: no zip of their own.
    unreached: list = field(default_factory=list)
    # {(disk, entry): text} the preview of a file shows, decoded.
    previews: dict = field(default_factory=dict)
    # {(disk, cluster): text} the map tells of a cell, at its end.
    cells: dict = field(default_factory=dict)
    # What the page says of the run once it has made the zip.
    run_said: str = 'The run ends with status 0.'


DAMAGED = [
    Case('missing-tracks.d88', states={
        0: {0: 'track0', 5: 'system', 8: 'system', 9: 'ok', 15: 'missing', 39: 'missing',
            40: 'free'},
        1: {13: 'earlier', 14: 'earlier', 20: 'earlier', 29: 'earlier', 9: 'ok'}}),
    Case('broken-chain.d88', mended='broken-chain-mended.d88', unreached=[2],
         run_said='The run ends with status 1, saying “クラスタが破損しています.” '
                  '(a cluster chain is broken: the run stops).', states={
        0: {12: 'shared', 13: 'shared', 10: 'ok', 14: 'ok'},
        1: {10: 'ok', 15: 'ok', 18: 'free'}}),
    Case('names.d88', previews={(1, 3): 'ゲーム'}),
    Case('directory-from-earlier.d88', states={
        1: {5: 'earlier', 6: 'earlier', 8: 'earlier', 9: 'earlier', 10: 'ok'}}),
    Case('cut-inside-sector.d88', states={
        0: {299: 'ok', 300: 'missing', 301: 'missing', 304: 'missing', 399: 'missing'}},
        cells={(0, 300): 'not read: the image ends inside the sector '
                         '(84 bytes read, the rest written as zeros).',
               (0, 301): 'not read: the image ends before the sector (written as zeros).',
               (0, 5): 'the FAT: no file; the FAT or the directory.'}),
    Case('trailing-bytes.d88'),
]


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.images = tempfile.mkdtemp(prefix='quillonfile-web-images-')
        subprocess.run([WEB_IMAGES, cls.images], check=True)
        subprocess.run([D88GEN, 'demo', os.path.join(cls.images, 'demo.d88')], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.images, ignore_errors=True)

    def setUp(self):
        self.page = PageSession(self)
        self.addCleanup(self.page.close)

    def image(self, name):
        return os.path.join(self.images, name)

    def assert_page_matches_checker(self, name, flat):
        """Rows, map owners and the downloaded report against the checker."""
        page = self.page
        text = native_report(self.images, name, flat)
        report = json.loads(text)
        shown = page.rows()
        self.assertEqual([s['disk'] for s in shown], [d['index'] for d in report['disks']])
        for disk, seen in zip(report['disks'], shown):
            with self.subTest(disk=disk['index']):
                self.assertEqual(seen['rows'], [
                    {'entry': f['entry'], 'status': f['status'], 'hex': f['name_hex'],
                     'name': f['name']} for f in disk['files']])
                self.assertEqual(seen['owners'], owners_from_report(disk))
        saved = page.read_bytes(page.download(page.element('[data-download="report"]')))
        self.assertEqual(saved.decode('utf-8'), text)
        return report, shown

    def assert_zip_matches_run(self, name, flat, report):
        page = self.page
        tree = native_tree(self.image(name), flat, os.path.join(page.work, 'native'))
        path = page.download(page.element('[data-download="zip"]'))
        self.assertEqual(read_zip(path), expected_zip(tree, report))
        os.remove(path)
        return tree

    def assert_image_matches(self, name, flat):
        self.page.set_flat(flat)
        report, shown = self.assert_page_matches_checker(name, flat)
        self.assert_zip_matches_run(name, flat, report)
        return report, shown

    def test_demo(self):
        page = self.page
        page.open_image(self.image('demo.d88'))
        for flat in (False, True):
            with self.subTest(flat=flat):
                self.assert_image_matches('demo.d88', flat)
        # The site's own demo image, which the page offers, opens as the file.
        page.until_idle(page.element('#demo').click)
        self.assert_page_matches_checker('demo.d88', True)
        page.set_flat(False)
        shown = page.preview(0, 0)
        self.assertIn('This is the first disk of the quillonfile demo image.', shown)
        self.assertIn('000000  54 68 69 73 20 69 73', shown)  # "This is" in hexadecimal
        # The next image's file of the same disk and entry is its own.
        for name in ('demo.d88', 'names.d88'):
            with self.subTest(image=name):
                page.open_image(self.image(name))
                tree = native_tree(self.image(name), False, os.path.join(page.work, 'native'))
                saved = page.read_bytes(page.download(page.element(
                    '[data-disk="0"] tr[data-entry="0"] [data-download="file"]')))
                self.assertEqual(saved, tree[b'000/README.TXT'])
        page.assert_quiet()

    def assert_file_downloads(self, case, report):
        """Each row's bytes: what the run writes for it, and each salvage:
        what the mended image's run writes for that entry."""
        page = self.page
        tree = native_tree(self.image(case.image), False, os.path.join(page.work, 'native'))
        mended = (native_tree(self.image(case.mended), False, os.path.join(page.work, 'mended'))
                  if case.mended else {})
        for disk in report['disks']:
            section = f'[data-disk="{disk["index"]}"]'
            for f in disk['files']:
                row = f'{section} tr[data-entry="{f["entry"]}"]'
                path = disk['directory'].encode() + b'/' + bytes.fromhex(f['name_hex'])
                with self.subTest(disk=disk['index'], entry=f['entry'], status=f['status']):
                    buttons = page.driver.find_elements(By.CSS_SELECTOR, f'{row} [data-download]')
                    kinds = sorted(b.get_attribute('data-download') for b in buttons)
                    written = f['status'] not in ('skipped', 'not-reached')
                    salvage = f['status'] in ('broken', 'not-reached')
                    self.assertEqual(kinds, (['file'] if written else []) +
                                     (['salvage'] if salvage else []))
                    if written:
                        data = page.read_bytes(page.download(page.element(
                            f'{row} [data-download="file"]')))
                        self.assertEqual(len(data), f['bytes'])
                        if f['status'] != 'replaced':
                            self.assertEqual(data, tree[path])
                    if salvage and case.mended:
                        data = page.read_bytes(page.download(page.element(
                            f'{row} [data-download="salvage"]')))
                        self.assertEqual(data, mended[path])

    def test_damaged_images(self):
        page = self.page
        for case in DAMAGED:
            with self.subTest(image=case.image):
                page.open_image(self.image(case.image))
                report, shown = self.assert_image_matches(case.image, False)
                self.assertTrue(page.status_text().endswith(case.run_said), page.status_text())
                for disk, cells in case.states.items():
                    states = shown[disk]['states']
                    self.assertEqual({c: states[c] for c in cells}, cells)
                self.assert_file_downloads(case, report)
                for disk in report['disks']:
                    button = page.element(f'[data-disk="{disk["index"]}"] [data-download="disk-zip"]')
                    self.assertEqual(button.is_enabled(), disk['index'] not in case.unreached)
                for (disk, entry), text in case.previews.items():
                    self.assertIn(text, page.preview(disk, entry))
                if case.image == 'missing-tracks.d88':
                    self.take_screenshot()
                self.assert_image_matches(case.image, True)
                page.set_flat(False)
        page.assert_quiet()

    def take_screenshot(self):
        """The page on a damaged image, for the README: disk 1 with a file chosen."""
        page = self.page
        page.driver.set_window_size(1200, 1100)
        button = page.element('[data-disk="1"] tr[data-entry="1"] th button')
        button.click()
        page.wait(lambda d: d.find_elements(By.CSS_SELECTOR,
                                            '[data-disk="1"] button[aria-expanded="true"]'))
        page.js("document.querySelector('[data-disk=\"1\"]').scrollIntoView()")
        page.js("document.querySelector('[data-disk=\"1\"] [data-cluster=\"21\"]')"
                ".dispatchEvent(new MouseEvent('mouseover', {bubbles: true}))")
        time.sleep(0.3)
        page.driver.save_screenshot(os.environ.get('QUILLONFILE_SCREENSHOT', 'web-page.png'))
        page.driver.set_window_size(1200, 900)

    def page_sentences(self):
        """What the page tells of each disk and each file, sentence by
        sentence, as its data-sentences hooks hold them."""
        return self.page.js("""
          const told = (root, hook) => [...root.querySelectorAll(`[data-sentences="${hook}"] li`)]
            .map((li) => li.textContent);
          return [...document.querySelectorAll('[data-disk]')].map((s) => ({
            disk: Number(s.dataset.disk),
            findings: told(s, 'disk-findings'),
            missing: told(s, 'missing'),
            sources: s.querySelector('[data-sentences="sources"]').textContent,
            files: [...s.querySelectorAll('tr[data-entry]')].map((r) => told(r, 'file-findings')),
            states: [...new Set([...s.querySelectorAll('[data-cluster]')].map((c) => c.dataset.state))],
            legend: [...s.querySelectorAll('[data-legend]')].map((i) => i.dataset.legend)}));""")

    def test_sentences_as_the_table(self):
        """On every damaged image the page tells each finding, each cause of
        missing sectors and where the directory and FAT come from in the
        checker's table's own sentences, whole, one per finding, grouped as
        the table groups them; each map cell's cause as the table words it;
        and its legend names every state the map shows."""
        page = self.page
        for case in DAMAGED:
            with self.subTest(image=case.image):
                page.open_image(self.image(case.image))
                ignored, table = table_disks(
                    run([CHECK, case.image], cwd=self.images).stdout.decode())
                self.assertEqual(['  ' + s for s in page.js(
                    "return [...document.querySelectorAll('#summary [data-sentences=\"ignored\"]')]"
                    ".map((s) => s.textContent)")], ignored)
                shown = self.page_sentences()
                self.assertEqual(sorted(table), [d['disk'] for d in shown])
                for disk in shown:
                    with self.subTest(disk=disk['disk']):
                        disk_lines, file_lines = table[disk['disk']]
                        told = ['  ' + f for f in disk['findings']]
                        for m in disk['missing']:
                            told += table_wrapped('  not read: ', m, 4)
                        told.append('  ' + disk['sources'])
                        self.assertEqual(told, disk_lines)
                        self.assertEqual(len(disk['files']), len(file_lines))
                        for entry, (sentences, lines) in enumerate(zip(disk['files'], file_lines)):
                            told = []
                            for sentence in sentences:
                                told += table_wrapped(' ' * TABLE_FINDING_COLUMN, sentence,
                                                      TABLE_FINDING_COLUMN + 2)
                            self.assertEqual(told, lines, f'row {entry}')
                        self.assertLessEqual(set(disk['states']), set(disk['legend']))
                for (disk, cluster), text in case.cells.items():
                    cell = page.element(f'[data-disk="{disk}"] [data-cluster="{cluster}"]')
                    page.js("arguments[0].dispatchEvent(new MouseEvent('mouseover', {bubbles: true}))",
                            cell)
                    self.assertTrue(cell.get_attribute('aria-label').endswith(text),
                                    cell.get_attribute('aria-label'))
        page.assert_quiet()

    def spoiled_site(self, spoil):
        """A copy of the site, spoiled by `spoil(folder)`, open in a page of
        its own that is not waited on."""
        site = tempfile.mkdtemp(prefix='quillonfile-web-site-')
        self.addCleanup(shutil.rmtree, site, ignore_errors=True)
        shutil.copytree(SITE, site, dirs_exist_ok=True)
        spoil(site)
        page = PageSession(self, site=site, ready=False)
        self.addCleanup(page.close)
        return page

    @staticmethod
    def module_of(script):
        """Spoils a site by putting `script` in place of quillonfile.js."""
        def spoil(site):
            with open(os.path.join(site, 'quillonfile.js'), 'w') as f:
                f.write(script)
        return spoil

    def test_failing_module(self):
        """A module that does not load, as a site without quillonfile.wasm or
        with a quillonfile.js whose factory rejects, and one whose warm-up
        fails: the page says so in #message, and offers nothing to open."""
        rows = [
            ('no quillonfile.wasm', lambda site: os.remove(os.path.join(site, 'quillonfile.wasm')),
             'The page cannot start: Aborted('),
            ('a factory that rejects', self.module_of(
                "var createQuillonfile = () => Promise.reject(new Error('no module here'));\n"),
             'The page cannot start: no module here'),
            ('a warm-up that fails', self.module_of(FAKE_MODULE % "throw new Error(`${name} traps`);"),
             'The page cannot start: qf_check traps'),
        ]
        for label, spoil, said in rows:
            with self.subTest(label):
                page = self.spoiled_site(spoil)
                message = page.wait(lambda d: d.execute_script(
                    "const t = document.getElementById('message').textContent;"
                    "return t.startsWith('The page cannot start') ? t : false"))
                self.assertTrue(message.startswith(said), message)
                self.assertFalse(page.element('input[type=file]').is_enabled())

    def test_failing_call(self):
        """A module that warms up but fails when it checks the user's image:
        the page tells the failure in #message."""
        page = self.spoiled_site(self.module_of(FAKE_MODULE % (
            "if (name === 'qf_check' && args[0] === '/demo.d88') return 8;"
            " throw new Error(`${name} traps`);")))
        page.wait(lambda d: d.execute_script(
            "return !document.querySelector('input[type=file]').disabled"))
        page.open_image(self.image('demo.d88'))
        self.assertEqual(page.status_text(), 'Something went wrong: qf_check traps')
        self.assertEqual(page.driver.find_elements(By.CSS_SELECTOR, '[data-disk]'), [])

    def test_not_an_image(self):
        """A PNG, dropped on the page, shows what the checker says of it, and
        the run's empty tree."""
        page = self.page
        with open(self.image('picture.png'), 'rb') as f:
            data = list(f.read())
        page.until_idle(lambda: page.js("""
            const transfer = new DataTransfer();
            transfer.items.add(new File([new Uint8Array(arguments[0])], 'picture.png'));
            document.body.dispatchEvent(new DragEvent('drop', {
              dataTransfer: transfer, bubbles: true, cancelable: true}));""", data))
        self.assertIn('0 files', page.status_text())
        for flat in (False, True):
            with self.subTest(flat=flat):
                self.assert_image_matches('picture.png', flat)
        page.assert_quiet()

    def test_image_over_limit(self):
        """Over 256 MiB is refused before it is read, with a message."""
        page = self.page
        big = os.path.join(page.work, 'big.d88')
        with open(big, 'wb') as f:
            f.truncate(256 * 1024 * 1024 + 1)
        page.open_image(big)
        self.assertIn('256 MiB', page.status_text())
        self.assertEqual(page.driver.find_elements(By.CSS_SELECTOR, '[data-disk]'), [])
        page.open_image(self.image('demo.d88'))
        self.assertEqual(len(page.driver.find_elements(By.CSS_SELECTOR, '[data-disk]')), 2)
        page.assert_quiet()

    def test_zip_over_limit(self):
        """A run that would write more than 1 GiB: the whole zip is refused,
        each disk's zip holds what the run writes for that disk."""
        page = self.page
        page.open_image(self.image('zip-over-limit.d88'))
        before = os.listdir(page.downloads)
        page.element('[data-download="zip"]').click()
        alert = page.wait(lambda d: d.execute_script(
            "return document.querySelector('[role=alert]').textContent"))
        self.assertIn('1.0 GiB', alert)
        time.sleep(1)
        self.assertEqual(os.listdir(page.downloads), before)
        report = json.loads(native_report(self.images, 'zip-over-limit.d88', False))
        tree = native_tree(self.image('zip-over-limit-one-disk.d88'), False,
                           os.path.join(page.work, 'native'))
        expected = {path.replace(b'000', b'005', 1): data for path, data in tree.items()}
        path = page.download(page.element('[data-disk="5"] [data-download="disk-zip"]'))
        self.assertEqual(read_zip(path), expected_zip(expected, report))
        page.assert_quiet()

    def test_keyboard_and_screens(self):
        """Keyboard alone: the map's arrows, choosing a file, saving it; the
        page at 360 px wide; light and dark as the system says."""
        page = self.page
        page.open_image(self.image('demo.d88'))
        driver = page.driver
        page.element('[data-download="zip"]').send_keys(Keys.TAB)
        focused = lambda: driver.switch_to.active_element
        self.assertEqual(focused().get_attribute('data-cluster'), '0')
        for key, cluster in [(Keys.ARROW_RIGHT, '5'), (Keys.ARROW_DOWN, '6'),
                             (Keys.ARROW_RIGHT, '11'), (Keys.ARROW_UP, '10')]:
            focused().send_keys(key)
            self.assertEqual(focused().get_attribute('data-cluster'), cluster)
        self.assertIn('entry 1 HELLO.BAS', focused().get_attribute('aria-label'))
        self.assertIn("this disk's bytes", focused().get_attribute('aria-label'))
        fat = page.element('[data-disk="1"] [data-cluster="5"]')
        ActionChains(driver).move_to_element(fat).perform()
        self.assertIn('the FAT', fat.get_attribute('aria-label'))
        focused().send_keys(Keys.ENTER)  # cluster 10 is HELLO.BAS's
        page.wait(lambda d: d.find_elements(
            By.CSS_SELECTOR, '[data-disk="0"] tr[data-entry="1"] button[aria-expanded="true"]'))
        self.assertEqual(focused().get_attribute('aria-expanded'), 'true')
        focused().send_keys(Keys.TAB)
        self.assertEqual(focused().get_attribute('data-download'), 'file')
        before = set(os.listdir(page.downloads))
        focused().send_keys(Keys.ENTER)
        page.wait(lambda d: [n for n in set(os.listdir(page.downloads)) - before
                             if not n.endswith('.crdownload')])

        driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                               {'width': 360, 'height': 740, 'deviceScaleFactor': 1,
                                'mobile': True})
        widths = page.js("""return [document.documentElement.scrollWidth,
            ...[...document.querySelectorAll('[data-disk] .map, [data-disk] table')].map(
              (e) => Math.ceil(e.getBoundingClientRect().right))]""")
        self.assertLessEqual(max(widths), 360, widths)

        def background():
            rgb = page.js("return getComputedStyle(document.body).backgroundColor")
            r, g, b = [int(v) for v in rgb[rgb.index('(') + 1:rgb.index(')')].split(',')[:3]]
            return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255
        for scheme, dark in [('dark', True), ('light', False)]:
            driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {
                'features': [{'name': 'prefers-color-scheme', 'value': scheme}]})
            with self.subTest(scheme=scheme):
                self.assertTrue(background() < 0.2 if dark else background() > 0.8)
        page.assert_quiet()


if __name__ == '__main__':
    unittest.main()
