#!/usr/bin/env python3
"""The web page in headless Chromium, against the programs built for this machine.

Each test serves the built site from 127.0.0.1 itself, opens images made by
the image builder (web_images, d88gen) and reads the page only through its
fixed data- hooks and the picker: every row's status and name, every map
cell's owners, against `quillonfile-check --json --hash all`; the downloaded
report, byte for byte, against it; the hashes shown and the sums saved
against the checker's; the downloaded zip's tree and bytes against what
`quillonfile` writes into an empty directory; with and without the
one-directory switch. Throughout, no request may leave the page once it has
loaded, and its console must show no error.

Run by ctest in a web build (emcmake cmake -S . -B build-web), with
QUILLONFILE_SITE, QUILLONFILE_HOST_BUILD, QUILLONFILE_CHROMIUM,
QUILLONFILE_CHROMEDRIVER and QUILLONFILE_SCREENSHOT set.
"""

import collections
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
MEND = os.path.join(HOST, 'quillonfile-mend')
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


def start_chromium(profile, downloads, extra_args=()):
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get('QUILLONFILE_CHROMIUM', '/usr/bin/chromium')
    for arg in ['--headless', '--disable-gpu', '--no-first-run',
                '--disable-background-networking', '--disable-component-update',
                '--disable-sync', f'--user-data-dir={profile}', '--window-size=1200,900',
                *extra_args]:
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


def native_report(images, name, flat, windows=False):
    """What `quillonfile-check --json --hash all [-d] [--windows] name`
    prints, run where the image is: the page's checks hash everything."""
    done = run([CHECK, '--json', '--hash', 'all'] + (['-d'] if flat else []) +
               (['--windows'] if windows else []) + [name], cwd=images)
    return done.stdout.decode('utf-8')


def native_sums(images, name, flat, windows=False):
    """What `quillonfile-check --sums sha256 [-d] [--windows] name` prints,
    run where the image is."""
    done = run([CHECK, '--sums', 'sha256'] + (['-d'] if flat else []) +
               (['--windows'] if windows else []) + [name], cwd=images)
    assert done.returncode in (0, 1), done.stderr
    return done.stdout


def native_mend(images, inputs, out):
    """What `quillonfile-mend --json -o out inputs...` does, run where the
    images are: (exit status, its JSON document, the bytes of out)."""
    path = os.path.join(images, out)
    if os.path.exists(path):
        os.remove(path)
    done = run([MEND, '--json', '-o', out] + inputs, cwd=images)
    assert done.returncode in (0, 1), done.stderr
    with open(path, 'rb') as f:
        return done.returncode, done.stdout.decode('utf-8'), f.read()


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
    '%', '\\', ':', the control characters U+0001 to U+001F and DEL, as
    %XX; and a last ';' with nothing but digits after it, which Info-ZIP's
    unzip takes for a version number and drops with them, as %3B. `raw` is
    the name's bytes."""
    out = []
    at = 0
    for char in name:
        code = ord(char)
        if char in '\ufffd%\\:' or 0x01 <= code <= 0x1F or code == 0x7F:
            out.append(f'%{raw[at]:02X}')
            at += 1
        else:
            out.append(char)
            at += 1 if code < 0x80 or 0xFF61 <= code <= 0xFF9F else 2
    assert at == len(raw), (name, raw)
    zipped = ''.join(out)
    version = re.search(r';[0-9]*$', zipped)
    if version:
        zipped = zipped[:version.start()] + '%3B' + zipped[version.start() + 1:]
    return zipped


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


# Bytes shown on each side of the first difference, and paths listed of
# each side of two trees.
CONTEXT_BYTES = 16
PATHS_LISTED = 8


def bytes_difference(actual, expected):
    """Where two byte strings part, in a few lines: the first differing
    offset, both sizes and the bytes around it in hex, the differing one in
    brackets; empty when they are the same."""
    if actual == expected:
        return ''
    at = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b),
              min(len(actual), len(expected)))
    start = max(0, at - CONTEXT_BYTES)

    def window(label, data):
        cells = [f'[{b:02x}]' if start + i == at else f'{b:02x}'
                 for i, b in enumerate(data[start:at + CONTEXT_BYTES])]
        if at >= len(data):
            cells.append('[end]')
        return f'  {label} ({len(data)} bytes) at {start:#x}: {" ".join(cells)}'
    return '\n'.join([f'first difference at offset {at} ({at:#x})',
                      window('actual  ', actual), window('expected', expected)])


def tree_difference(actual, expected):
    """What differs between two trees {path: bytes, or None for a
    directory}: the paths on one side only, and where the first file that
    differs parts; empty when they are the same."""
    if actual == expected:
        return ''
    lines = []
    for label, mine, theirs in (('actual', actual, expected), ('expected', expected, actual)):
        only = sorted(path for path in mine if path not in theirs)
        if only:
            more = f' and {len(only) - PATHS_LISTED} more' if len(only) > PATHS_LISTED else ''
            lines.append(f'only in {label}: ' +
                         ', '.join(repr(path) for path in only[:PATHS_LISTED]) + more)
    differing = sorted(path for path in actual
                       if path in expected and actual[path] != expected[path])
    if differing:
        first = differing[0]
        mine, theirs = actual[first], expected[first]
        lines.append(f'{len(differing)} of the files differ; the first, {first!r}: ' + (
            bytes_difference(mine, theirs) if mine is not None and theirs is not None else
            f'{"a directory" if mine is None else "a file"} in actual, '
            f'{"a directory" if theirs is None else "a file"} in expected'))
    return '\n'.join(lines)


class DifferenceTest(unittest.TestCase):
    """What a failing comparison of bytes or trees says."""

    def test_bytes(self):
        self.assertEqual(bytes_difference(b'same', b'same'), '')
        data = bytes(range(100))
        changed = data[:40] + b'X' + data[41:]
        self.assertEqual(bytes_difference(changed, data), '\n'.join([
            'first difference at offset 40 (0x28)',
            '  actual   (100 bytes) at 0x18: ' + ' '.join(f'{b:02x}' for b in range(24, 40)) +
            ' [58] ' + ' '.join(f'{b:02x}' for b in range(41, 56)),
            '  expected (100 bytes) at 0x18: ' + ' '.join(f'{b:02x}' for b in range(24, 40)) +
            ' [28] ' + ' '.join(f'{b:02x}' for b in range(41, 56))]))
        self.assertEqual(bytes_difference(b'abc', b'abcd'), '\n'.join([
            'first difference at offset 3 (0x3)',
            '  actual   (3 bytes) at 0x0: 61 62 63 [end]',
            '  expected (4 bytes) at 0x0: 61 62 63 [64]']))

    def test_trees(self):
        tree = {b'000': None, b'000/A.TXT': b'a' * 1024, b'000/B.TXT': b'b' * 1024}
        self.assertEqual(tree_difference(tree, dict(tree)), '')
        other = dict(tree)
        other[b'000/C.TXT'] = b''
        other[b'000/B.TXT'] = b'b' * 1000
        del other[b'000/A.TXT']
        said = tree_difference(other, tree).split('\n')
        self.assertEqual(said[:3], [
            "only in actual: b'000/C.TXT'", "only in expected: b'000/A.TXT'",
            "1 of the files differ; the first, b'000/B.TXT': "
            'first difference at offset 1000 (0x3e8)'])
        self.assertEqual(tree_difference({'a': None}, {'a': b'x'}),
                         "1 of the files differ; the first, 'a': a directory in actual, "
                         'a file in expected')
        many = {f'{i:03}': b'' for i in range(20)}
        self.assertEqual(tree_difference(many, {}),
                         'only in actual: ' + ', '.join(repr(f'{i:03}') for i in range(8)) +
                         ' and 12 more')


# The unzip programs people use, each unpacking into an empty folder.
ZIP_READERS = [
    ('unzip', lambda path, into: ['unzip', '-q', path, '-d', into]),
    ('bsdtar', lambda path, into: ['bsdtar', '-xf', path, '-C', into]),
]
FILE_MODE = 0o644
DIRECTORY_MODE = 0o755


def unpacked_zip(argv, into):
    """What `argv` unpacks into the empty folder `into`, under a UTF-8
    locale: ({name as UTF-8: bytes, or None for a folder}, {mode bits}),
    names in the zip's form, a folder's ending in '/'. A name the reader
    garbled is kept as its bytes decode, and so differs."""
    os.makedirs(into)
    env = dict(os.environ, LANG='C.UTF-8', LC_ALL='C.UTF-8')
    done = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          umask=0o022)
    tree, modes = {}, set()
    root = os.fsencode(into)
    for directory, dirs, files in os.walk(root):
        relative = os.path.relpath(directory, root)
        prefix = b'' if relative == b'.' else relative + b'/'
        for name in dirs:
            tree[(prefix + name + b'/').decode('utf-8', 'replace')] = None
            modes.add(('folder', os.stat(os.path.join(directory, name)).st_mode & 0o7777))
        for name in files:
            with open(os.path.join(directory, name), 'rb') as f:
                tree[(prefix + name).decode('utf-8', 'replace')] = f.read()
            modes.add(('file', os.stat(os.path.join(directory, name)).st_mode & 0o7777))
    shutil.rmtree(into)
    # Info-ZIP's unzip ends with status 1, a warning, for a zip of no member.
    empty_warning = argv[0] == 'unzip' and done.returncode == 1 and tree == {}
    return done.returncode if not empty_warning else 0, tree, modes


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
    """The checker's table: the lines told of the image itself (its
    findings, what the run ignores of it), and disk by disk, {index: (lines
    told of the disk itself, up to where its directory and FAT come from;
    [lines told under each file's row, less its clusters])}. A disk told as
    another's repeat gets that disk's."""
    disks = {}
    repeats = {}
    current = None
    lines = text.split('\n')
    # The image's head: its first line, then its findings and what the run
    # ignores of it or reads past the last disk, each line indented.
    ignored = []
    for line in lines[1:]:
        if not line.startswith('  '):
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


def volume_sector(track, c, h, r, n):
    """Whether (c, h, r, n) is the volume's sector R `r` of data track `track`."""
    return 1 <= track < 80 and c == track // 2 and h == track % 2 and 1 <= r <= 5 and n == 3


def mend_map_cells(disk):
    """Each cluster's (data-from, data-mend-state) as a disk of
    quillonfile-mend --json tells them: where OUT took it (`sources`), and
    its state, `missing` and `rebuilt` as `sources` says, else that of the
    first of the lists short, from_errors and conflicts naming its track and
    R (the volume's ID but on track 0), else clean."""
    lists = [('short', disk['short']), ('from-error', disk['from_errors']),
             ('conflict', disk['conflicts'])]
    cells = []
    for track, sources in enumerate(disk['sources']):
        for r, source in enumerate(sources, start=1):
            if source is None:
                cells.append(('none', 'missing'))
                continue
            if source == 'rebuilt':
                cells.append(('rebuilt', 'rebuilt'))
                continue
            state = 'clean'
            for word, notes in lists:
                if any(n['track'] == track and n['r'] == r and
                       (track == 0 or volume_sector(track, n['c'], n['h'], r, n['n']))
                       for n in notes):
                    state = word
                    break
            cells.append((str(source), state))
    return cells


class PageSession:
    """One Chromium on the served site, with its downloads folder."""

    def __init__(self, test, site=SITE, ready=True, chromium_args=()):
        self.test = test
        self.work = tempfile.mkdtemp(prefix='quillonfile-web-')
        self.downloads = os.path.join(self.work, 'downloads')
        os.makedirs(self.downloads)
        self.server = RecordingServer(site)
        self.driver = start_chromium(os.path.join(self.work, 'profile'), self.downloads,
                                     chromium_args)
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
        self.set_switch('input[data-flat]', flat)

    def set_windows(self, windows):
        self.set_switch('input[data-windows]', windows)

    def set_switch(self, selector, on):
        switch = self.driver.find_element(By.CSS_SELECTOR, selector)
        if switch.is_selected() != on:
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
    # The run's exit status and the words of the messages it prints.
    run_status: int = 0
    run_messages: tuple = ()
    # (disk, entry, cluster): the README's picture is taken of this image,
    # that entry chosen and that cell pointed at.
    screenshot: tuple = ()


DAMAGED = [
    Case('missing-tracks.d88', states={
        0: {0: 'track0', 5: 'system', 8: 'system', 9: 'ok', 15: 'missing', 39: 'missing',
            40: 'free'},
        1: {13: 'earlier', 14: 'earlier', 20: 'earlier', 29: 'earlier', 9: 'ok'}}),
    Case('broken-chain.d88', mended='broken-chain-mended.d88', unreached=[2],
         run_status=1, run_messages=('broken-chain',), states={
        0: {12: 'shared', 13: 'shared', 10: 'ok', 14: 'ok'},
        1: {10: 'ok', 15: 'ok', 18: 'free'}}),
    Case('names.d88', previews={(1, 3): 'ゲーム'}),
    Case('browser-names.d88', mended='browser-names-renamed.d88', previews={
        (0, 0): 'saved as A%3FB:', (0, 3): 'saved as %2EHIDDEN:',
        (0, 4): 'saved as ABC%2E:', (0, 5): 'saved as entry-5.salvage:',
        (0, 8): 'saved as A%2FB.salvage:', (0, 9): 'saved as %7E1:',
        (0, 10): 'saved as FOO%7E:', (0, 11): 'saved as A.%7E:',
        (0, 12): 'saved as AB%81%40:', (0, 13): 'saved as %81%40AB:',
        (0, 14): 'saved as A%7F:', (0, 15): 'saved as A%7FB:'}),
    Case('directory-from-earlier.d88', states={
        1: {5: 'earlier', 6: 'earlier', 8: 'earlier', 9: 'earlier', 10: 'ok'}}),
    Case('cut-inside-sector.d88', states={
        0: {299: 'ok', 300: 'missing', 301: 'missing', 304: 'missing', 399: 'missing'}},
        cells={(0, 300): 'not read: the image ends inside the sector '
                         '(84 bytes read, the rest written as zeros).',
               (0, 301): 'not read: the image ends before the sector (written as zeros).',
               (0, 5): 'the FAT: no file; the FAT or the directory.'}),
    Case('trailing-bytes.d88'),
    Case('recorded-trouble.d88', screenshot=(0, 0, 9), states={
        0: {1: 'track0', 9: 'suspect', 12: 'suspect', 16: 'suspect', 17: 'ok', 18: 'free',
            300: 'suspect'}},
        cells={(0, 12): 'entry 3 D; the dump recorded a deleted mark or an error.',
               (0, 300): 'no file; the dump recorded a deleted mark or an error.'}),
    Case('system-marks.d88', states={
        0: {5: 'system', 6: 'suspect', 7: 'system', 9: 'ok', 10: 'ok'},
        1: {5: 'suspect', 6: 'system', 9: 'ok'}}),
    Case('size-field-short.d88', states={0: {397: 'ok', 398: 'ok', 399: 'foreign'}},
         cells={(0, 399): 'entry 1 LAST.BIN; read from bytes outside this disk.'}),
    Case('scan-into-next-disk.d88', states={
        0: {9: 'ok', 10: 'foreign', 14: 'foreign', 15: 'free'}, 1: {9: 'ok', 14: 'ok'}}),
    Case('empty.d88'),
    Case('why-words.d88', states={
        0: {100: 'ok', 101: 'missing', 104: 'missing', 150: 'missing', 155: 'ok'}},
        cells={(0, 101): "not read: a record's sector count ends the scan before the sector "
                         '(written as zeros).',
               (0, 102): 'not read: after a sector that was not read (written as zeros).',
               (0, 150): 'not read: the scan ends after 256 records, before the sector '
                         '(written as zeros).'}),
]

# The map's states as its legend tells them, first to last: the first that
# holds names a cell.
STATE_ORDER = ['missing', 'earlier', 'foreign', 'suspect', 'shared', 'system', 'track0', 'ok',
               'free']


def table_words(images):
    """The words of the tables the page takes its sentences from, as
    web_images writes them."""
    with open(os.path.join(images, 'words.json'), encoding='ascii') as f:
        return json.load(f)


def run_said(images, status, words):
    """What the page says of the run once it has made the zip: its status
    and the messages with the words `words`, each told as the run's own
    tables (web_images's words.json) word them."""
    tables = table_words(images)
    messages = {m['word']: m for m in tables['messages']}
    printed = ''.join(bytes.fromhex(messages[w]['bytes_hex']).decode('cp932') for w in words)
    meanings = '; '.join(messages[w]['sentence'] for w in words)
    told = f', “{printed.strip()}” ({meanings})' if words else ''
    return f'The run ends with status {status}: {tables["statuses"][str(status)]}{told}.'


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.images = tempfile.mkdtemp(prefix='quillonfile-web-images-')
        subprocess.run([WEB_IMAGES, cls.images], check=True)
        subprocess.run([D88GEN, 'demo', os.path.join(cls.images, 'demo.d88')], check=True)
        subprocess.run([D88GEN, 'demo-imd', os.path.join(cls.images, 'demo.imd')], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.images, ignore_errors=True)

    def setUp(self):
        self.page = PageSession(self)
        self.addCleanup(self.page.close)

    def image(self, name):
        return os.path.join(self.images, name)

    def assert_same_bytes(self, actual, expected):
        """Fails unless the two are the same bytes, saying where they part."""
        if actual != expected:
            self.fail(bytes_difference(actual, expected))

    def assert_same_tree(self, actual, expected):
        """Fails unless the two trees are the same, saying what differs."""
        if actual != expected:
            self.fail(tree_difference(actual, expected))

    def assert_page_matches_checker(self, name, flat, windows=False):
        """Rows, map owners and the downloaded report against the checker."""
        page = self.page
        text = native_report(self.images, name, flat, windows)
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
        self.assert_same_bytes(saved, text.encode('utf-8'))
        return report, shown

    def assert_zip_reads_as(self, path, expected):
        """Python's zipfile, Info-ZIP's unzip and bsdtar each read the zip
        at `path` as `expected`, every file 0644 and every folder 0755."""
        self.assert_same_tree(read_zip(path), expected)
        for reader, argv in ZIP_READERS:
            with self.subTest(reader=reader):
                status, tree, modes = unpacked_zip(
                    argv(path, os.path.join(self.page.work, reader)),
                    os.path.join(self.page.work, reader))
                self.assertEqual(status, 0)
                self.assert_same_tree(tree, expected)
                self.assertLessEqual(modes, {('file', FILE_MODE), ('folder', DIRECTORY_MODE)})

    def assert_zip_matches_run(self, name, flat, report):
        page = self.page
        tree = native_tree(self.image(name), flat, os.path.join(page.work, 'native'))
        path = page.download(page.element('[data-download="zip"]'))
        self.assert_zip_reads_as(path, expected_zip(tree, report))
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
                self.assert_same_bytes(saved, tree[b'000/README.TXT'])
        page.assert_quiet()

    def assert_saved_name(self, path, f, suffix):
        """The file at `path` was saved under a name that leads back to the
        entry's name bytes (each %XX a byte, each other character its
        Shift_JIS bytes), or for an empty, '.' or '..' name, to its entry
        number; a browser changed nothing in it."""
        saved = os.path.basename(path)
        self.assertTrue(saved.endswith(suffix), saved)
        saved = saved[:len(saved) - len(suffix)]
        raw = bytes.fromhex(f['name_hex'])
        if raw in (b'', b'.', b'..'):
            self.assertEqual(saved, f'entry-{f["entry"]}')
            return
        back = b''
        at = 0
        while at < len(saved):
            if saved[at] == '%':
                back += bytes([int(saved[at + 1:at + 3], 16)])
                at += 3
            else:
                back += saved[at].encode('cp932')
                at += 1
        self.assertEqual(back, raw, saved)

    def assert_file_downloads(self, case, report):
        """Each row's bytes: what the run writes for it, and each salvage:
        what the mended image's run writes for that entry; each saved under
        a name that leads back to the entry's."""
        page = self.page
        tree = native_tree(self.image(case.image), False, os.path.join(page.work, 'native'))
        mended = (native_tree(self.image(case.mended), False, os.path.join(page.work, 'mended'))
                  if case.mended else {})
        mended_report = (json.loads(native_report(self.images, case.mended, False))
                         if case.mended else None)
        for disk in report['disks']:
            section = f'[data-disk="{disk["index"]}"]'
            for f in disk['files']:
                row = f'{section} tr[data-entry="{f["entry"]}"]'
                path = disk['directory'].encode() + b'/' + bytes.fromhex(f['name_hex'])
                with self.subTest(disk=disk['index'], entry=f['entry'], status=f['status']):
                    buttons = page.driver.find_elements(By.CSS_SELECTOR, f'{row} [data-download]')
                    kinds = sorted(b.get_attribute('data-download') for b in buttons)
                    written = f['status'] not in ('skipped', 'not-reached')
                    salvage = f['status'] in ('broken', 'not-reached', 'skipped')
                    self.assertEqual(kinds, (['file'] if written else []) +
                                     (['salvage'] if salvage else []))
                    for button in buttons:
                        self.assertIn(f['name'], button.get_attribute('aria-label'))
                    if written:
                        saved = page.download(page.element(f'{row} [data-download="file"]'))
                        self.assert_saved_name(saved, f, '')
                        data = page.read_bytes(saved)
                        self.assertEqual(len(data), f['bytes'])
                        if f['status'] != 'replaced':
                            self.assert_same_bytes(data, tree[path])
                    if salvage:
                        saved = page.download(page.element(f'{row} [data-download="salvage"]'))
                        self.assert_saved_name(saved, f, '.salvage')
                        data = page.read_bytes(saved)
                        if case.mended:
                            # The same entry of the mended image, under its name there.
                            other = mended_report['disks'][disk['index']]['files'][f['entry']]
                            self.assertEqual(other['entry'], f['entry'])
                            self.assert_same_bytes(data, mended[disk['directory'].encode() + b'/' +
                                                                bytes.fromhex(other['name_hex'])])

    def test_damaged_images(self):
        page = self.page
        for case in DAMAGED:
            with self.subTest(image=case.image):
                page.open_image(self.image(case.image))
                report, shown = self.assert_image_matches(case.image, False)
                said = run_said(self.images, case.run_status, case.run_messages)
                self.assertTrue(page.status_text().endswith(said), (page.status_text(), said))
                for disk, cells in case.states.items():
                    states = shown[disk]['states']
                    self.assertEqual({c: states[c] for c in cells}, cells)
                self.assert_file_downloads(case, report)
                for disk in report['disks']:
                    button = page.element(f'[data-disk="{disk["index"]}"] [data-download="disk-zip"]')
                    self.assertEqual(button.is_enabled(), disk['index'] not in case.unreached)
                for (disk, entry), text in case.previews.items():
                    self.assertIn(text, page.preview(disk, entry))
                if case.screenshot:
                    self.take_screenshot(*case.screenshot)
                self.assert_image_matches(case.image, True)
                page.set_flat(False)
        page.assert_quiet()

    def take_screenshot(self, disk, entry, cluster):
        """The page on a damaged image, the README's first picture: the
        summary and the index of disks, then a disk's facts, its map with a
        file chosen and a cell pointed at, and its table of files."""
        page = self.page
        page.driver.set_window_size(1200, 1700)
        section = f'[data-disk="{disk}"]'
        button = page.element(f'{section} tr[data-entry="{entry}"] th button')
        button.click()
        page.wait(lambda d: d.find_elements(By.CSS_SELECTOR,
                                            f'{section} button[aria-expanded="true"]'))
        # From the image's summary down to the chosen file's row.
        page.js("document.getElementById('image').scrollIntoView()")
        page.js("document.querySelector(arguments[0])"
                ".dispatchEvent(new MouseEvent('mouseover', {bubbles: true}))",
                f'{section} [data-cluster="{cluster}"]')
        time.sleep(0.3)
        page.driver.save_screenshot(os.environ.get('QUILLONFILE_SCREENSHOT', 'web-page.png'))
        page.driver.set_window_size(1200, 900)

    def save_screenshot(self, section, variable, default):
        """The page from section `section`'s top, 1200 by 1000 pixels, saved
        where the environment's `variable` says."""
        page = self.page
        page.driver.set_window_size(1200, 1000)
        page.js("document.getElementById(arguments[0]).scrollIntoView()", section)
        time.sleep(0.3)
        page.driver.save_screenshot(os.environ.get(variable, default))
        page.driver.set_window_size(1200, 900)

    def take_index_screenshot(self):
        """The page's top on a damaged image, for the README: the summary,
        the index of disks and the switch on, then the first disk."""
        self.save_screenshot('image', 'QUILLONFILE_INDEX_SCREENSHOT', 'web-index.png')

    def take_mend_screenshot(self):
        """The mend of three dumps, for the README: the mend's first disk,
        its map with a cell focused and what it tells, its legend, and the
        start of the mend's text."""
        self.save_screenshot('mend', 'QUILLONFILE_MEND_SCREENSHOT', 'web-mend.png')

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
            recorded: told(s, 'recorded'),
            mend: [...s.querySelectorAll('[data-sentences="mend"]')].map((p) => p.textContent),
            sources: s.querySelector('[data-sentences="sources"]').textContent,
            files: [...s.querySelectorAll('tr[data-entry]')].map((r) => told(r, 'file-findings')),
            states: [...new Set([...s.querySelectorAll('[data-cluster]')].map((c) => c.dataset.state))],
            legend: [...s.querySelectorAll('[data-legend]')].map((i) => i.dataset.legend),
            cell_marks: [...s.querySelectorAll('[data-cluster]')].map(
              (c) => [c.dataset.state, c.textContent])}));""")

    def test_sentences_as_the_table(self):
        """On every damaged image the page tells each finding, each cause of
        missing sectors and where the directory and FAT come from in the
        checker's table's own sentences, whole, one per finding, grouped as
        the table groups them, and the sectors the dump recorded trouble
        with as the table lists them; each map cell's cause as the table
        words it; its legend names every state the map shows, in their
        order; and a cell read from outside the disk or recorded with
        trouble shows a mark that no other state's cell shows."""
        page = self.page
        for case in DAMAGED:
            with self.subTest(image=case.image):
                page.open_image(self.image(case.image))
                ignored, table = table_disks(
                    run([CHECK, case.image], cwd=self.images).stdout.decode())
                self.assertEqual(['  ' + s for s in page.js(
                    "return [...document.querySelectorAll('#summary [data-sentences=\"image-findings\"],"
                    " #summary [data-sentences=\"ignored\"]')].map((s) => s.textContent)")], ignored)
                shown = self.page_sentences()
                self.assertEqual(sorted(table), [d['disk'] for d in shown])
                for disk in shown:
                    with self.subTest(disk=disk['disk']):
                        disk_lines, file_lines = table[disk['disk']]
                        told = ['  ' + f for f in disk['findings']]
                        for m in disk['missing']:
                            told += table_wrapped('  not read: ', m, 4)
                        for m in disk['mend']:
                            told += table_wrapped('  ', m, 2)
                        if disk['recorded']:
                            told += table_wrapped('  recorded by the dump: ',
                                                  ', '.join(disk['recorded']), 4)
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
                        self.assertEqual(list(dict.fromkeys(disk['legend'])), STATE_ORDER)
                        marks = {}
                        for state, mark in disk['cell_marks']:
                            marks.setdefault(mark, set()).add(state)
                        for state in ('foreign', 'suspect'):
                            if state in disk['states']:
                                told = [m for m, states in marks.items() if state in states]
                                self.assertEqual(len(told), 1, (state, told))
                                self.assertNotEqual(told[0], '', state)
                                self.assertEqual(marks[told[0]], {state}, state)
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
            "if (name === 'qf_mend' && args[0].startsWith('/demo.d88\\0')) return 8;"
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

    def page_state(self):
        return self.page.js("return document.getElementById('message').dataset.state")

    def summary_image(self):
        return self.page.js(
            "return document.getElementById('summary').getAttribute('data-image')")

    def test_failed_open_keeps_the_image(self):
        """A file gone between being chosen and being read: the page names
        it and says it can no longer be read, and the image it showed stays
        shown under its own name: summary, rows, the saved report and zip,
        with and without the one-directory switch."""
        page = self.page
        self.assertEqual(self.page_state(), 'ready')
        self.assertIsNone(self.summary_image())
        page.open_image(self.image('demo.d88'))
        self.assertEqual(self.page_state(), 'ready')
        gone = os.path.join(page.work, 'mine.d88')
        shutil.copy(self.image('names.d88'), gone)
        # The chosen file is held back from the page, and handed to it as a
        # drop once it is gone from the disk.
        page.js("""window.heldFile = null;
            window.addEventListener('change', (event) => {
              window.heldFile = event.target.files[0];
              event.stopPropagation();
            }, { capture: true, once: true });""")
        page.element('input[type=file]').send_keys(gone)
        page.wait(lambda d: d.execute_script('return window.heldFile !== null'))
        os.remove(gone)
        page.until_idle(lambda: page.js("""
            const transfer = new DataTransfer();
            transfer.items.add(window.heldFile);
            document.body.dispatchEvent(new DragEvent('drop', {
              dataTransfer: transfer, bubbles: true, cancelable: true}));"""))
        self.assertEqual(self.page_state(), 'failed')
        self.assertEqual(page.status_text(), 'mine.d88 can no longer be read (moved or deleted?).'
                                             ' demo.d88 stays open.')
        for flat in (False, True):
            with self.subTest(flat=flat):
                page.set_flat(flat)
                self.assertEqual(self.summary_image(), 'demo.d88')
                summary = page.element('#summary').text
                self.assertIn('demo.d88', summary)
                self.assertNotIn('mine.d88', summary)
                self.assert_image_matches('demo.d88', flat)
                saved = page.download(page.element('[data-download="report"]'))
                self.assertEqual(os.path.basename(saved),
                                 'demo-d.check.json' if flat else 'demo.check.json')
                os.remove(saved)
        page.assert_quiet()

    def windows_tree(self, name, flat, report):
        """The tree the run here writes, less the files the Windows report
        `report` calls skipped or replaced."""
        lost = set()
        for disk in report['disks']:
            prefix = b'' if disk['directory'] is None else disk['directory'].encode() + b'/'
            for f in disk['files']:
                if f['status'] in ('skipped', 'replaced'):
                    lost.add(prefix + bytes.fromhex(f['name_hex']))
        tree = native_tree(self.image(name), flat, os.path.join(self.page.work, 'native'))
        return {p: data for p, data in tree.items() if p not in lost}

    def test_windows_zip_of_names_passed_over(self):
        """As on Windows, the zips of an image with names every run passes
        over (empty, '.', '..', holding '/') beside names Windows refuses
        hold the Windows run's tree: the run's tree here less the files the
        Windows report calls skipped or replaced."""
        page = self.page
        name = 'browser-names.d88'
        page.open_image(self.image(name))
        page.set_windows(True)
        for flat in (False, True):
            with self.subTest(flat=flat):
                page.set_flat(flat)
                report, _ = self.assert_page_matches_checker(name, flat, windows=True)
                self.assertLessEqual({'empty', 'dot', 'slash', 'reserved-character'}, {
                    finding['reason'] for f in report['disks'][0]['files']
                    for finding in f['findings'] if finding['kind'] == 'skipped'})
                kept = self.windows_tree(name, flat, report)
                path = page.download(page.element('[data-download="zip"]'))
                self.assert_zip_reads_as(path, expected_zip(kept, report))
                os.remove(path)
                self.assertTrue(page.status_text().startswith('Saved the zip'), page.status_text())
                path = page.download(page.element('[data-disk="0"] [data-download="disk-zip"]'))
                self.assert_zip_reads_as(path, expected_zip(kept, report))
                os.remove(path)
        page.assert_quiet()

    def test_zip_names_of_every_byte(self):
        """Every byte 0x01 to 0x7F as a name of its own and at the end of a
        name, and names whose last ';' Info-ZIP's unzip would take for the
        start of a version number: Python, unzip and bsdtar each unpack the
        zip to the run's tree, one file for each, under names that lead back
        to their bytes."""
        page = self.page
        name = 'zip-names.d88'
        page.open_image(self.image(name))
        for flat in (False, True):
            with self.subTest(flat=flat):
                self.assert_image_matches(name, flat)
        # Each name of disk 2 as the zip holds it: one that unzip would cut
        # short to "A" or to nothing is kept whole by its escapes.
        page.set_flat(False)
        path = page.download(page.element('[data-disk="2"] [data-download="disk-zip"]'))
        members = sorted(read_zip(path))
        os.remove(path)
        for zipped in ['A', 'A%7F', '%7F.DEL', 'A%3B', 'A%3B1', 'A%3B12', '%3B', '%3B1', 'A;B',
                       'A;1B', 'A;B%3B1', 'A;%3B', '1%3B2', 'A.B%3B1', 'A;1%7F', 'A;\u3000']:
            self.assertIn(f'002/{zipped}', members)
        self.assertEqual(len(members), 17)
        page.assert_quiet()

    def test_windows_switch(self):
        """As on Windows: the rows and the saved report are those of
        `quillonfile-check --windows [-d] --json`, and the zip holds the tree
        the run here writes less the files that report calls skipped or
        replaced, and what the Windows build writes past a broken chain it
        passes over; both downloads' names end in -windows."""
        page = self.page
        name = 'windows-names.d88'
        page.open_image(self.image(name))
        kept_files = {False: [b'000/KEEP.BIN', b'000/readme.txt', b'001/keep.bin'],
                      True: [b'keep.bin', b'readme.txt']}
        for flat in (False, True):
            with self.subTest(flat=flat):
                page.set_flat(flat)
                page.set_windows(True)
                report, _ = self.assert_page_matches_checker(name, flat, windows=True)
                stem = 'windows-names-d' if flat else 'windows-names'
                saved = page.download(page.element('[data-download="report"]'))
                self.assertEqual(os.path.basename(saved), f'{stem}-windows.check.json')
                os.remove(saved)
                kept = self.windows_tree(name, flat, report)
                self.assertEqual(sorted(p for p, data in kept.items() if data is not None),
                                 kept_files[flat])
                path = page.download(page.element('[data-download="zip"]'))
                self.assertEqual(os.path.basename(path), f'{stem}-windows.zip')
                self.assert_zip_reads_as(path, expected_zip(kept, report))
                os.remove(path)
                if not flat:
                    # One disk's zip: that disk's part of the same tree.
                    path = page.download(page.element('[data-disk="0"] [data-download="disk-zip"]'))
                    self.assertEqual(os.path.basename(path), 'windows-names-disk-000-windows.zip')
                    disk0 = {p: data for p, data in kept.items() if p.startswith(b'000')}
                    self.assert_zip_reads_as(path, expected_zip(disk0, report))
                    os.remove(path)
                # Off again: this host's run once more.
                page.set_windows(False)
                self.assert_page_matches_checker(name, flat)
        # A broken chain under a name Windows passes over ends the run here,
        # not on Windows: the zip holds what the Windows build goes on to
        # write, as this host's run writes it for the name renamed to one
        # every host passes over.
        page.set_flat(False)
        page.set_windows(True)
        page.open_image(self.image('windows-broken.d88'))
        report, _ = self.assert_page_matches_checker('windows-broken.d88', False, windows=True)
        self.assertEqual([f['status'] for f in report['disks'][0]['files']], ['skipped', 'ok'])
        tree = native_tree(self.image('windows-broken-renamed.d88'), False,
                           os.path.join(page.work, 'native'))
        self.assertEqual(sorted(tree), [b'000', b'000/C.TXT'])
        path = page.download(page.element('[data-download="zip"]'))
        self.assert_zip_reads_as(path, expected_zip(tree, report))
        said = run_said(self.images, 0, ())
        page.wait(lambda d: said in page.status_text())
        page.assert_quiet()

    def shown_hashes(self, selector):
        """The hashes the page shows in the element `selector` finds, by
        algorithm; None when there is no such element."""
        return self.page.js("""
          const shown = document.querySelector(arguments[0]);
          return shown && Object.fromEntries([...shown.querySelectorAll('[data-hash]')].map(
            (digest) => [digest.dataset.hash, digest.textContent]));""", selector)

    def test_hashes_and_sums(self):
        """The image's hashes in the summary, each disk's among its facts and
        each written file's in its preview, as `quillonfile-check --json
        --hash all` gives them, and none for a file the run does not write;
        the sums saved beside the report are what `quillonfile-check --sums
        sha256` prints, with -d and --windows as the switches say, and
        `sha256sum -c` checks the tree the run writes with them."""
        page = self.page
        for name in ('names.d88', 'broken-chain.d88'):
            page.open_image(self.image(name))
            for flat, windows in ((False, False), (True, False), (False, True), (True, True)):
                with self.subTest(image=name, flat=flat, windows=windows):
                    page.set_flat(flat)
                    page.set_windows(windows)
                    report = json.loads(native_report(self.images, name, flat, windows))
                    self.assertEqual(self.shown_hashes('#summary [data-hashes="image"]'),
                                     report['hashes'])
                    for disk in report['disks']:
                        self.assertEqual(self.shown_hashes(
                            f'[data-disk="{disk["index"]}"] [data-hashes="disk"]'), disk['hashes'])
                    path = page.download(page.element('[data-download="sums"]'))
                    stem = os.path.splitext(name)[0] + ('-d' if flat else '') + \
                        ('-windows' if windows else '')
                    self.assertEqual(os.path.basename(path), f'{stem}.sha256')
                    sums = page.read_bytes(path)
                    self.assertEqual(sums, native_sums(self.images, name, flat, windows))
                    if not windows:
                        out = os.path.join(page.work, 'checked')
                        os.makedirs(out)
                        with open(os.path.join(page.work, 'SUMS'), 'wb') as f:
                            f.write(sums)
                        run([QUILLONFILE, self.image(name)] + (['-d'] if flat else []), cwd=out)
                        checked = run(['sha256sum', '--strict', '-c', '../SUMS'], cwd=out)
                        self.assertEqual(checked.returncode, 0, checked.stdout)
                        shutil.rmtree(out)
            page.set_flat(False)
            page.set_windows(False)
            report = json.loads(native_report(self.images, name, False))
            for disk in report['disks']:
                for f in disk['files']:
                    with self.subTest(image=name, disk=disk['index'], entry=f['entry']):
                        page.preview(disk['index'], f['entry'])
                        self.assertEqual(self.shown_hashes('tr.preview [data-hashes="file"]'),
                                         f.get('hashes'))
        page.assert_quiet()

    def test_opened_as_a_file(self):
        """index.html opened as a file, as from the unpacked web zip: the
        page says it must be served, and how, rather than loading forever."""
        page = self.page
        page.driver.get('file://' + os.path.join(os.path.abspath(SITE), 'index.html'))
        page.wait(lambda d: d.execute_script(
            "return document.getElementById('message').dataset.state === 'failed'"))
        said = page.status_text()
        self.assertIn('cannot start from a file', said)
        self.assertIn('python3 -m http.server 8000 --bind 127.0.0.1', said)
        # Served, the same page starts.
        page.driver.get(page.server.url + 'index.html')
        page.wait(lambda d: d.execute_script(
            "return document.getElementById('message').dataset.state === 'ready'"))

    def index_links(self):
        return self.page.js("""
            return [...document.querySelectorAll('nav[data-index] a')].map((a) => {
              const target = document.querySelector(a.getAttribute('href'));
              return {disk: a.dataset.indexDisk, counts: a.dataset.counts,
                      section: target ? target.closest('[data-disk]').dataset.disk : null,
                      hook: a.hasAttribute('data-disk')};
            });""")

    def shown_rows(self):
        """Every row of every disk, as (disk, entry, shown)."""
        return [tuple(r) for r in self.page.js("""
            return [...document.querySelectorAll('[data-disk] tr[data-entry]')].map((r) => [
              Number(r.closest('[data-disk]').dataset.disk), Number(r.dataset.entry),
              getComputedStyle(r).display !== 'none']);""")]

    def test_disk_index_and_problems_filter(self):
        """A link to each disk's section with its counts of each status; the
        switch hides the rows of files written whole with no finding, and
        only those, through a redraw, while the report and zip stay whole."""
        page = self.page
        only = page.element('input[data-only-problems]')
        # names.d88 holds files written whole that have a finding;
        # recorded-trouble.d88 suspect files and one ok.
        for name in ('missing-tracks.d88', 'broken-chain.d88', 'names.d88',
                     'recorded-trouble.d88'):
            with self.subTest(image=name):
                page.open_image(self.image(name))
                report = json.loads(native_report(self.images, name, False))
                statuses = [key for key in report['summary'] if key != 'files']
                expected = []
                for disk in report['disks']:
                    counts = collections.Counter(f['status'] for f in disk['files'])
                    expected.append({'disk': str(disk['index']), 'section': str(disk['index']),
                                     'hook': False, 'counts': ' '.join(
                                         f'{s} {counts[s]}' for s in statuses if counts[s])})
                self.assertEqual(self.index_links(), expected)
                last = report['disks'][-1]['index']
                page.click(page.element(f'nav[data-index] a[data-index-disk="{last}"]'))
                # A heading scrolled exactly to the top is at 0, which is no
                # less an answer than any other.
                (top,) = page.wait(lambda d: (d.execute_script(
                    f"return document.getElementById('disk-{last}-title')"
                    ".getBoundingClientRect().top"),))
                self.assertLess(abs(top), 60)

                everything = [(d['index'], f['entry'], True)
                              for d in report['disks'] for f in d['files']]
                self.assertEqual(self.shown_rows(), everything)
                page.click(only)
                if name == 'broken-chain.d88':
                    self.take_index_screenshot()
                for flat in (False, True):
                    with self.subTest(flat=flat):
                        page.set_flat(flat)
                        shown = json.loads(native_report(self.images, name, flat))
                        problems = [(d['index'], f['entry'],
                                     f['status'] != 'ok' or f['findings'] != [])
                                    for d in shown['disks'] for f in d['files']]
                        # The image has rows of both kinds.
                        self.assertEqual({p[2] for p in problems}, {True, False})
                        self.assertEqual(self.shown_rows(), problems)
                        self.assert_image_matches(name, flat)
                page.click(only)
                page.set_flat(False)
                self.assertEqual(self.shown_rows(), everything)
        page.assert_quiet()

    def test_disks_drawn_over_several_tasks(self):
        """64 disks of 192 files go in over several tasks, #disks aria-busy
        until the last is in; then every row is there."""
        page = self.page
        page.js("""window.drawnSteps = [];
            const box = document.getElementById('disks');
            new MutationObserver(() => window.drawnSteps.push(
              [box.querySelectorAll('[data-disk]').length, box.getAttribute('aria-busy')]))
              .observe(box, { childList: true, attributes: true });""")
        page.open_image(self.image('zip-over-limit.d88'))
        steps = page.js('return window.drawnSteps')
        counts = [count for count, _ in steps]
        self.assertEqual(steps[-1], [64, 'false'])
        # Seen between tasks: some disks in, not all.
        self.assertTrue(any(0 < count < 64 for count in counts), steps)
        self.assertEqual([busy for count, busy in steps if count < 64],
                         ['true'] * sum(1 for count in counts if count < 64))
        report = json.loads(native_report(self.images, 'zip-over-limit.d88', False))
        self.assertEqual(len(self.shown_rows()), sum(len(d['files']) for d in report['disks']))
        page.assert_quiet()

    DROP = """
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(arguments[0])], arguments[1]));
        document.body.dispatchEvent(new DragEvent('drop', {
          dataTransfer: transfer, bubbles: true, cancelable: true}));
        return document.getElementById('disks').getAttribute('aria-busy');"""

    def test_nothing_ignored(self):
        """A drop while the page is busy opens once it is free; a row's
        Save during a zip saves once the zip is made; a new image shows the
        status line and its name beside the picker; one preview at a time."""
        page = self.page
        page.open_image(self.image('names.d88'))
        self.assertEqual(page.element('[data-open-image]').text, 'Open: names.d88')
        page.js('window.scrollTo(0, document.body.scrollHeight)')
        page.open_image(self.image('demo.d88'))
        self.assertEqual(page.element('[data-open-image]').text, 'Open: demo.d88')
        box = page.js("const r = document.getElementById('status').getBoundingClientRect();"
                      "return [r.top, r.bottom, window.innerHeight]")
        self.assertTrue(-1 <= box[0] and box[1] <= box[2] + 1, box)

        # One preview at a time, across disks.
        page.preview(0, 0)
        page.preview(1, 0)
        self.assertEqual(page.js("return [document.querySelectorAll('tr.preview').length,"
                                 " document.querySelectorAll('[aria-expanded=true]').length]"),
                         [1, 1])

        # A row's Save while the zip is being made.
        before = set(os.listdir(page.downloads))
        busy = page.js("""
            document.querySelector('[data-download="zip"]').click();
            document.querySelector('[data-disk="0"] tr[data-entry="0"] [data-download="file"]').click();
            return document.getElementById('disks').getAttribute('aria-busy');""")
        self.assertEqual(busy, 'true')
        page.wait(lambda d: sorted(n for n in set(os.listdir(page.downloads)) - before
                                   if not n.endswith('.crdownload')) == ['README.TXT', 'demo.zip'])
        tree = native_tree(self.image('demo.d88'), False, os.path.join(page.work, 'native'))
        with open(os.path.join(page.downloads, 'README.TXT'), 'rb') as f:
            self.assert_same_bytes(f.read(), tree[b'000/README.TXT'])

        # A drop while a large image is being opened and drawn.
        with open(self.image('names.d88'), 'rb') as f:
            names = list(f.read())
        page.element('input[type=file]').send_keys(self.image('zip-over-limit.d88'))
        self.assertEqual(page.js(self.DROP, names, 'dropped.d88'), 'true')
        page.wait(lambda d: d.execute_script(
            "return document.getElementById('summary').dataset.image === 'dropped.d88'"
            " && document.getElementById('message').dataset.state === 'ready'"
            " && document.getElementById('disks').getAttribute('aria-busy') === 'false'"))
        shutil.copy(self.image('names.d88'), os.path.join(self.images, 'dropped.d88'))
        self.assert_page_matches_checker('dropped.d88', False)
        page.assert_quiet()

    def test_what_the_image_is(self):
        """The status line and the summary say first what the image is
        when it is not one of disks of the volume format that the run can
        read, in the checker's sentences; for a file that does not look
        like a disk image at all (no disk, or no sector record on any),
        first that, and which images the page reads, then what the checker
        finds, each sentence ended once. #summary's data-formats holds the
        disks' format words, and data-counts-zero stands when a disk's
        every sector count is 0."""
        page = self.page
        # (image, data-formats, data-counts-zero, the sentence that says it
        # does not look like a disk image, what the status line says then)
        rows = [
            ('picture.png', '', False, True, 'no disk: the image is shorter than a disk header. '),
            ('picture-large.png', 'empty', False, True,
             'Disk 0: no sector records: its size field of -1686226432 leaves no room for a '
             'track. '),
            ('notes.txt', 'empty', False, True, 'Disk 0: no sector records: not a D88 disk image? '),
            ('size-zero.d88', 'empty', False, True,
             'Disks 0-63: no sector records: not a D88 disk image? '),
            ('other-format.d88', 'volume other', False, False,
             'Disk 1: sectors of 256 bytes: not the volume format. '),
            ('counts-zero.d88', 'volume', True, False,
             'Disk 0: every record gives a sector count of 0, which quillonfile takes for '
             'the end of each track: it reads nothing of this disk. '),
            ('demo.d88', 'volume', False, False, ''),
        ]
        for name, formats, counts_zero, not_an_image, first in rows:
            with self.subTest(image=name):
                page.open_image(self.image(name))
                table = run([CHECK, name], cwd=self.images).stdout.decode('utf-8')
                summary = [line for line in table.split('\n')
                           if re.match(r'^\d+ files?: ', line)]
                self.assertEqual(len(summary), 1, table)
                unlike = (f'{name} does not look like a disk image: this page reads D88, IMD and raw images'
                          if not_an_image else '')
                # After the sentence of its own, the rest starts a sentence.
                rest = f'{first}{summary[0]}.'
                self.assertEqual(page.status_text(), f'{unlike}. {rest[0].upper()}{rest[1:]}'
                                 if unlike else f'{name}: {rest}')
                self.assertEqual(page.js(
                    "return document.getElementById('summary').dataset.formats"), formats)
                self.assertEqual(page.js(
                    "return document.getElementById('summary').hasAttribute('data-counts-zero')"),
                    counts_zero)
                told = page.js("""
                    const told = (selector) => [...document.querySelectorAll(selector)]
                      .map((e) => e.closest('p').textContent);
                    return [told('#summary [data-sentences="not-a-disk-image"]'),
                            told('#summary [data-what]')];""")
                self.assertEqual(told, [[unlike + '.'] if unlike else [],
                                        [first.strip()] if first else []])
                if unlike:
                    # Said first, before the image's own line.
                    self.assertEqual(page.js(
                        "return document.querySelector('#summary p [data-sentences]')"
                        ".dataset.sentences"), 'not-a-disk-image')
        page.assert_quiet()

    def test_drop_before_ready(self):
        """A file dropped while the page is still loading opens once it is
        ready."""
        def slow_start(site):
            # The module's factory, as built, answers only after 2 s.
            with open(os.path.join(site, 'quillonfile.js'), 'a') as f:
                f.write('\nvar builtFactory = createQuillonfile;\n'
                        'createQuillonfile = (options) => new Promise((done) => '
                        'setTimeout(done, 2000)).then(() => builtFactory(options));\n')
        page = self.spoiled_site(slow_start)
        page.wait(lambda d: d.execute_script(
            "return document.readyState === 'complete' && !!document.getElementById('message')"))
        with open(self.image('demo.d88'), 'rb') as f:
            demo = list(f.read())
        state_then = page.js(self.DROP.replace(
            "return document.getElementById('disks').getAttribute('aria-busy');",
            "return document.getElementById('message').dataset.state;"), demo, 'early.d88')
        self.assertEqual(state_then, 'loading')
        page.wait(lambda d: d.execute_script(
            "return document.getElementById('summary').dataset.image === 'early.d88'"
            " && document.getElementById('message').dataset.state === 'ready'"))
        self.assertEqual(len(page.driver.find_elements(By.CSS_SELECTOR, '[data-disk]')), 2)

    def test_image_over_limit(self):
        """Over 256 MiB is refused before it is read, with a message."""
        page = self.page
        big = os.path.join(page.work, 'big.d88')
        with open(big, 'wb') as f:
            f.truncate(256 * 1024 * 1024 + 1)
        page.open_image(big)
        # A byte over the limit, told in bytes: in MiB both would read 256.
        self.assertEqual(page.status_text(),
                         f'big.d88 is {256 * 1024 * 1024 + 1} bytes: this page opens images of '
                         f'up to {256 * 1024 * 1024} bytes (256 MiB). quillonfile-check and '
                         'quillonfile take larger ones.')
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
        report = json.loads(native_report(self.images, 'zip-over-limit.d88', False))
        # What the run writes, 1.03 GiB, in bytes: both would read 1.0 GiB.
        tree_bytes = sum(f['bytes'] for d in report['disks'] for f in d['files']
                         if f['status'] not in ('skipped', 'not-reached', 'replaced'))
        self.assertEqual(alert, f'The run would write {tree_bytes} bytes: with the zip\'s own '
                                f'headers, more than the {1024 ** 3} bytes (1.0 GiB) of a zip this '
                                'page makes. Take each disk\'s files as a zip of their own.')
        time.sleep(1)
        self.assertEqual(os.listdir(page.downloads), before)
        tree = native_tree(self.image('zip-over-limit-one-disk.d88'), False,
                           os.path.join(page.work, 'native'))
        expected = {path.replace(b'000', b'005', 1): data for path, data in tree.items()}
        path = page.download(page.element('[data-disk="5"] [data-download="disk-zip"]'))
        self.assert_zip_reads_as(path, expected_zip(expected, report))
        page.assert_quiet()

    def test_disk_notes(self):
        """What a disk's section tells where the checker's table leaves a
        line out, in the words of the page's table of such notes."""
        page = self.page
        notes = table_words(self.images)['disk_notes']

        def told(word):
            return notes[word][0].upper() + notes[word][1:]
        # (label, image, one directory, disk, the fact's term or the note's
        # selector, what it says)
        rows = [
            ('one directory', 'demo.d88', True, 0, 'Output directory', notes['one-directory']),
            ('no missing sector', 'broken-chain.d88', False, 0, 'Missing sectors',
             notes['no-missing']),
            ('no file', 'counts-zero.d88', False, 0, '.no-files', told('no-files') + '.'),
            ('a disk the run stops before', 'broken-chain.d88', False, 2, '.disk-zip .note',
             told('not-reached') + '; each can still be salvaged from its row.'),
        ]
        for label, name, flat, disk, where, said in rows:
            with self.subTest(label):
                page.open_image(self.image(name))
                page.set_flat(flat)
                self.assertEqual(page.js("""
                    const section = document.querySelector(`[data-disk="${arguments[0]}"]`);
                    if (arguments[1].startsWith('.')) {
                      return section.querySelector(arguments[1]).textContent;
                    }
                    const term = [...section.querySelectorAll('dl.facts dt')]
                      .find((dt) => dt.textContent === arguments[1]);
                    return term.nextElementSibling.textContent;""", disk, where), said)
        page.assert_quiet()

    def accessible(self, page, selector):
        """The role and name Chromium's accessibility tree gives the element
        at `selector`: what a screen reader announces."""
        driver = page.driver
        root = driver.execute_cdp_cmd('DOM.getDocument', {'depth': 0})['root']['nodeId']
        node = driver.execute_cdp_cmd('DOM.querySelector', {'nodeId': root, 'selector': selector})
        self.assertNotEqual(node['nodeId'], 0, selector)
        tree = driver.execute_cdp_cmd('Accessibility.getPartialAXTree',
                                      {'nodeId': node['nodeId'], 'fetchRelatives': False})
        told = tree['nodes'][0]
        return told['role']['value'], told.get('name', {}).get('value', '')

    def test_named_for_a_screen_reader(self):
        """Each row's Save and Salvage buttons are announced with the file's
        name, as the checker's report names it, in every disk's section,
        also one not scrolled to yet; and the progress bar with what it
        measures, while it is shown. Chromium keeps the tree from the start,
        as it does for a screen reader."""
        page = PageSession(self, chromium_args=['--force-renderer-accessibility'])
        self.addCleanup(page.close)
        page.open_image(self.image('broken-chain.d88'))
        report = json.loads(native_report(self.images, 'broken-chain.d88', False))
        # (the kind of download, whether a row has it, what its name says
        # before the file's)
        kinds = [('file', lambda status: status not in ('skipped', 'not-reached'), 'Save '),
                 ('salvage', lambda status: status in ('broken', 'not-reached', 'skipped'),
                  'Salvage the chain of ')]
        told = set()
        for disk in report['disks']:
            for f in disk['files']:
                for kind, has, lead in kinds:
                    if not has(f['status']):
                        continue
                    selector = (f'[data-disk="{disk["index"]}"] tr[data-entry="{f["entry"]}"] '
                                f'[data-download="{kind}"]')
                    with self.subTest(disk=disk['index'], entry=f['entry'], kind=kind):
                        self.assertEqual(self.accessible(page, selector),
                                         ('button', lead + f['name']))
                        told.add((disk['index'], kind))
        # Both kinds, and the last disk, far below the window.
        self.assertLessEqual({(0, 'file'), (1, 'salvage'), (2, 'salvage')}, told)
        page.js("document.getElementById('progress').hidden = false")
        self.assertEqual(self.accessible(page, '#progress'),
                         ('progressbar', 'Progress of the task'))
        page.assert_quiet()

    def test_keyboard_and_screens(self):
        """Keyboard alone: the map's arrows, choosing a file, saving it; the
        page at 360 px wide; light and dark as the system says."""
        page = self.page
        page.open_image(self.image('demo.d88'))
        driver = page.driver
        # The index and its switch come before the disks.
        page.element('input[data-only-problems]').send_keys(Keys.TAB)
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
        # What pointing tells stands in no live region: it would talk over
        # whatever the reader is reading.
        self.assertEqual(page.js("""
            const live = '[aria-live]:not([aria-live=off]), [role=status], [role=alert], [role=log]';
            return [...document.querySelectorAll('.map-info')].filter(
              (info) => info.closest(live) || info.querySelector(live)).length"""), 0)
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
        # Cells large enough to touch (24 px), the map scrolling sideways.
        cells = page.js("""
            const map = document.querySelector('[data-disk="0"] .map');
            map.scrollLeft = map.scrollWidth;
            const last = map.querySelector('[data-cluster="399"]').getBoundingClientRect();
            const sizes = [...map.querySelectorAll('[data-cluster]')].map((c) => {
              const r = c.getBoundingClientRect();
              return Math.min(r.width, r.height);
            });
            return [Math.min(...sizes), Math.ceil(last.right)];""")
        self.assertGreaterEqual(cells[0], 24, cells)
        self.assertLessEqual(cells[1], 360, cells)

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

    # Three dumps of one disk, in file-name order, and the mended image's
    # name, after the first.
    DUMPS = ['read-1.d88', 'read-2.d88', 'read-3.d88']

    def choose_files(self, names):
        """Chooses `names` at once in the picker, which offers a mend."""
        page = self.page
        picker = page.element('input[type=file]')
        picker.send_keys('\n'.join(self.image(name) for name in names))
        page.wait(lambda d: d.execute_script(
            "return !document.getElementById('mend-choice').hidden"))

    def mend_inputs(self):
        return self.page.js(
            "return [...document.querySelectorAll('[data-mend-inputs] li span')]"
            ".map((s) => s.textContent)")

    def assert_mend_matches(self, inputs, mended_name):
        """The page shows the mend of `inputs` as quillonfile-mend -o
        `mended_name` makes it: its status, its report's text beside the
        image, the image's rows and report as the checker's on OUT, and the
        two downloads byte for byte."""
        page = self.page
        status, document, image = native_mend(self.images, inputs, mended_name)
        text = run([MEND, '--force', '-o', 'text-' + mended_name] + inputs,
                   cwd=self.images).stdout.decode('utf-8')
        self.assertEqual(page.js("return document.getElementById('mend').dataset.status"),
                         str(status))
        shown = page.js("return document.querySelector('[data-mend-report]').textContent")
        self.assertEqual(shown, text.replace('wrote text-', 'wrote '))
        self.assertEqual(page.js("return document.getElementById('summary').dataset.image"),
                         mended_name)
        self.assert_page_matches_checker(mended_name, False)
        saved = page.download(page.element('[data-download="mended"]'))
        self.assertEqual(os.path.basename(saved), mended_name)
        self.assert_same_bytes(page.read_bytes(saved), image)
        saved = page.download(page.element('[data-download="mend-report"]'))
        self.assertEqual(page.read_bytes(saved).decode('utf-8'), document)
        return status

    # Three dumps whose merge holds a sector of each state the mend's map
    # tells, and track 0 from several of them.
    MAPS = ['map-1.d88', 'map-2.d88', 'map-3.d88']
    MEND_STATES = {'clean', 'conflict', 'from-error', 'short', 'missing', 'rebuilt'}

    def mend_cells(self):
        """Each mended disk's cells as the page draws them: {disk: [(from,
        state), ...] by cluster}."""
        return {int(k): [tuple(c) for c in v] for k, v in self.page.js("""
          const disks = {};
          for (const section of document.querySelectorAll('#mend [data-mend-disk]')) {
            disks[section.dataset.mendDisk] = [...section.querySelectorAll('[data-cluster]')]
              .sort((a, b) => a.dataset.cluster - b.dataset.cluster)
              .map((c) => [c.dataset.from, c.dataset.mendState]);
          }
          return disks;""").items()}

    def test_mend_map(self):
        """A mend is drawn as a map of each disk: every cell where OUT took
        its sector from and its state, as quillonfile-mend --json tells them
        (`sources`, and the lists that name the sector), track 0's too; the
        legend names the inputs; a cell pointed at or focused names its
        sector and how each input read it; Tab reaches the map and the
        arrows move as on the disk map; the map and its cells are named for
        a screen reader; the mend's text stays below."""
        page = PageSession(self, chromium_args=['--force-renderer-accessibility'])
        self.addCleanup(page.close)
        self.page = page
        self.choose_files(self.MAPS)
        page.until_idle(lambda: page.click(page.element('button[data-mend]')))
        self.assert_mend_matches(self.MAPS, 'map-1-mended.d88')
        _, document, _ = native_mend(self.images, self.MAPS, 'map-1-mended.d88')
        mended = json.loads(document)
        drawn = self.mend_cells()
        self.assertEqual(sorted(drawn), [d['index'] for d in mended['disks']])
        for disk in mended['disks']:
            with self.subTest(disk=disk['index']):
                self.assertEqual(drawn[disk['index']], mend_map_cells(disk))
        self.assertEqual({state for _, state in drawn[0]}, self.MEND_STATES)
        # Track 0 as `sources` tells it, by R alone.
        self.assertEqual([f for f, _ in drawn[0][:5]],
                         ['none' if s is None else str(s) for s in mended['disks'][0]['sources'][0]])
        self.assertEqual(page.js("""return [...document.querySelectorAll(
            '#mend [data-mend-disk="0"] [data-legend-input]')].map((i) => i.textContent)"""),
                         [f'{name}: {count} sectors taken'
                          for name, count in zip(self.MAPS, mended['disks'][0]['from'])])
        self.assertEqual(page.js("""return [...document.querySelectorAll(
            '#mend [data-mend-disk="0"] [data-legend]')].map((i) => i.dataset.legend)"""),
                         ['missing', 'rebuilt', 'short', 'from-error', 'conflict', 'clean'])
        # The text report below the maps.
        self.assertTrue(page.js("""return !!(document.querySelector('[data-mend-maps]')
            .compareDocumentPosition(document.querySelector('[data-mend-report]'))
            & Node.DOCUMENT_POSITION_FOLLOWING)"""))

        crc = 'a CRC error in the data field (status 0xB0)'
        # Pointed at: track 8 R4, taken from errors.
        cell = page.element('#mend [data-mend-disk="0"] [data-cluster="43"]')
        page.js("arguments[0].scrollIntoView({block: 'center'})", cell)
        ActionChains(page.driver).move_to_element(cell).perform()
        told = ('track 8 R4: no clean copy: one read with an error taken; taken from map-1.d88; '
                f'map-1.d88: {crc}; map-2.d88: {crc}; map-3.d88: no copy')
        self.assertEqual(page.element('#mend [data-mend-disk="0"] .map-info').text, told)
        self.assertEqual(cell.get_attribute('aria-label'), told)

        # The keyboard: Tab reaches the map after the mend's downloads.
        driver = page.driver
        focused = lambda: driver.switch_to.active_element
        page.js("document.getElementById('mend').focus()")
        for download in ['mended', 'mend-report']:
            focused().send_keys(Keys.TAB)
            self.assertEqual(focused().get_attribute('data-download'), download)
        focused().send_keys(Keys.TAB)
        self.assertEqual(focused().get_attribute('data-cluster'), '0')
        self.assertEqual(page.js("return document.activeElement.closest('[data-mend-disk]')"
                                 ".dataset.mendDisk"), '0')
        for key, cluster in [(Keys.ARROW_RIGHT, '5'), (Keys.ARROW_DOWN, '6'),
                             (Keys.ARROW_LEFT, '1'), (Keys.ARROW_UP, '0'), (Keys.END, '399'),
                             (Keys.HOME, '0')]:
            focused().send_keys(key)
            self.assertEqual(focused().get_attribute('data-cluster'), cluster)
        # To track 9 R5, rebuilt.
        for _ in range(9):
            focused().send_keys(Keys.ARROW_RIGHT)
        for _ in range(4):
            focused().send_keys(Keys.ARROW_DOWN)
        self.assertEqual(focused().get_attribute('data-cluster'), '49')
        told = ('track 9 R5: no clean copy: rebuilt bit by bit from copies with a CRC error; '
                'rebuilt from map-1.d88, map-2.d88 and map-3.d88; '
                f'map-1.d88: {crc}; map-2.d88: {crc}; map-3.d88: {crc}')
        self.assertEqual(focused().get_attribute('aria-label'), told)
        self.assertEqual(page.element('#mend [data-mend-disk="0"] .map-info').text, told)
        self.assertEqual(self.accessible(page, '#mend [data-mend-disk="0"] [data-cluster="49"]'),
                         ('image', told))
        self.assertEqual(self.accessible(page, '#mend [data-mend-disk="0"] .map'),
                         ('group', "Where OUT's sectors of disk 0 came from"))
        # One cell of each map in the tab order.
        self.assertEqual(page.js(
            "return document.querySelectorAll('#mend [data-cluster][tabindex=\"0\"]').length"),
                         len(mended['disks']))

        # Back to track 8 R4, for the README's picture.
        focused().send_keys(Keys.ARROW_LEFT)
        focused().send_keys(Keys.ARROW_UP)
        self.assertEqual(focused().get_attribute('data-cluster'), '43')
        self.take_mend_screenshot()
        # At 360 px wide the maps scroll sideways in their place, as the
        # disk's map does.
        driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                               {'width': 360, 'height': 740, 'deviceScaleFactor': 1,
                                'mobile': True})
        widths = page.js("""return [document.documentElement.scrollWidth,
            ...[...document.querySelectorAll('#mend .map, #mend .legend')].map(
              (e) => Math.ceil(e.getBoundingClientRect().right))]""")
        self.assertLessEqual(max(widths), 360, widths)
        driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
        # Another image shows no mend, nor its maps.
        page.open_image(self.image('demo.d88'))
        self.assertEqual(page.js("return document.querySelectorAll('#mend [data-mend-disk]').length"),
                         0)
        page.assert_quiet()

    def test_counts_zero_mended_on_the_spot(self):
        """A disk whose counts are all 0 offers the mend; the mended image
        is shown as quillonfile-mend writes it and the checker reads it;
        an image opened after it shows no mend."""
        page = self.page
        page.open_image(self.image('demo.d88'))
        self.assertFalse(page.element('[data-mend-open]').is_displayed())
        page.open_image(self.image('counts-zero.d88'))
        self.assertFalse(page.element('#mend').is_displayed())
        page.until_idle(lambda: page.click(page.element('[data-mend-open]')))
        said = page.status_text()
        status = self.assert_mend_matches(['counts-zero.d88'], 'counts-zero-mended.d88')
        self.assertEqual(status, 0)
        self.assertTrue(said.startswith(
            'Mended counts-zero.d88 into counts-zero-mended.d88: quillonfile-mend ends with status '
            f'0: {table_words(self.images)["mend_statuses"]["0"]}. counts-zero-mended.d88: '), said)
        rows = page.rows()[0]['rows']
        self.assertEqual([(r['name'], r['status']) for r in rows], [('LOST.TXT', 'ok')])
        self.assertFalse(page.element('[data-mend-open]').is_displayed())
        # The switch checks the mended image again; it stays the one shown.
        page.set_flat(True)
        self.assertEqual(page.js("return document.getElementById('summary').dataset.image"),
                         'counts-zero-mended.d88')
        self.assertTrue(page.element('#mend').is_displayed())
        page.set_flat(False)
        page.open_image(self.image('demo.d88'))
        self.assertFalse(page.element('#mend').is_displayed())
        self.assertIsNone(page.js("return document.getElementById('mend').getAttribute('data-status')"))
        page.assert_quiet()

    def test_three_dumps_mended(self):
        """Three dumps chosen at once are listed in file-name order and
        mended as quillonfile-mend mends them in that order: a conflict,
        a sector taken clean over one read with an error, one still
        missing."""
        page = self.page
        self.choose_files(list(reversed(self.DUMPS)))
        self.assertEqual(self.mend_inputs(), self.DUMPS)
        page.until_idle(lambda: page.click(page.element('button[data-mend]')))
        # What the status means, as the mend's own table words it.
        self.assertIn('quillonfile-mend ends with status 1: '
                      f'{table_words(self.images)["mend_statuses"]["1"]}. ', page.status_text())
        self.assertEqual(self.assert_mend_matches(self.DUMPS, 'read-1-mended.d88'), 1)
        self.assertFalse(page.element('#mend-choice').is_displayed())
        page.assert_quiet()

    def test_imd_opened_and_mended_with_a_d88(self):
        """An IMD image opens as the checker and the run read it, and is
        mended with a D88 of the same disk as quillonfile-mend mends them."""
        page = self.page
        page.open_image(self.image('demo.imd'))
        report, _ = self.assert_image_matches('demo.imd', False)
        self.assertEqual(report['container'], 'imd')
        self.choose_files(['demo.imd', 'demo.d88'])
        self.assertEqual(self.mend_inputs(), ['demo.d88', 'demo.imd'])
        page.until_idle(lambda: page.click(page.element('button[data-mend]')))
        self.assert_mend_matches(['demo.d88', 'demo.imd'], 'demo-mended.d88')
        page.assert_quiet()

    def test_mend_inputs_reordered(self):
        """The user reorders the inputs, with the mouse and the keyboard,
        and the mend takes them in the order shown; "Open the first" opens
        the first as shown."""
        page = self.page
        # The order matters here: the conflict goes to the earlier of
        # read-2 and read-3.
        self.assertNotEqual(native_mend(self.images, self.DUMPS, 'a.d88')[2],
                            native_mend(self.images, ['read-3.d88', 'read-1.d88', 'read-2.d88'],
                                        'b.d88')[2])
        self.choose_files(self.DUMPS)
        item = page.element('[data-mend-input="2"]')
        item.send_keys(Keys.ALT, Keys.ARROW_UP)
        focused = page.driver.switch_to.active_element
        self.assertEqual(focused.get_attribute('data-mend-input'), '1')
        self.assertEqual(self.mend_inputs(), ['read-1.d88', 'read-3.d88', 'read-2.d88'])
        page.element('[data-mend-input="1"] button[data-move="-1"]').click()
        order = ['read-3.d88', 'read-1.d88', 'read-2.d88']
        self.assertEqual(self.mend_inputs(), order)
        # The first moves no further up, the last no further down.
        page.element('[data-mend-input="0"]').send_keys(Keys.ALT, Keys.ARROW_UP)
        self.assertEqual(self.mend_inputs(), order)
        self.assertFalse(page.element('[data-mend-input="0"] button[data-move="-1"]').is_enabled())
        self.assertFalse(page.element('[data-mend-input="2"] button[data-move="1"]').is_enabled())
        page.until_idle(lambda: page.click(page.element('button[data-mend]')))
        self.assert_mend_matches(order, 'read-3-mended.d88')
        self.choose_files(self.DUMPS)
        page.element('[data-mend-input="1"] button[data-move="-1"]').click()
        page.until_idle(lambda: page.click(page.element('button[data-open-first]')))
        self.assertEqual(page.js("return document.getElementById('summary').dataset.image"),
                         'read-2.d88')
        self.assertFalse(page.element('#mend').is_displayed())
        page.assert_quiet()

    def test_failed_mend_keeps_the_image(self):
        """A mend that writes nothing says why in quillonfile-mend's words,
        and the image shown before stays, under its own name."""
        page = self.page
        page.open_image(self.image('demo.d88'))
        rows = page.rows()
        # Two files neither of which holds a disk with any record.
        shutil.copyfile(self.image('picture.png'), self.image('picture-2.png'))
        inputs = ['picture-2.png', 'picture.png']
        done = run([MEND, '-o', 'never.d88'] + inputs, cwd=self.images)
        self.assertEqual(done.returncode, 2)
        said = done.stderr.decode('utf-8').rstrip('\n')
        self.choose_files(inputs)
        page.until_idle(lambda: page.click(page.element('button[data-mend]')))
        self.assertEqual(page.status_text(), f'{said}. demo.d88 stays open.')
        self.assertEqual(page.js("return document.getElementById('message').dataset.state"),
                         'failed')
        self.assertEqual(page.js("return document.getElementById('summary').dataset.image"),
                         'demo.d88')
        self.assertEqual(page.rows(), rows)
        self.assertFalse(page.element('#mend').is_displayed())
        saved = page.read_bytes(page.download(page.element('[data-download="report"]')))
        self.assertEqual(saved.decode('utf-8'), native_report(self.images, 'demo.d88', False))
        page.assert_quiet()

    def test_mend_inputs_over_limits(self):
        """A mend of an input over 256 MiB, or of more than 16 inputs, is
        refused before anything is read, and the image shown before stays."""
        page = self.page
        page.open_image(self.image('demo.d88'))
        big = os.path.join(page.work, 'big.d88')
        with open(big, 'wb') as f:
            f.truncate(256 * 1024 * 1024 + 1)
        copies = []
        for i in range(17):
            copies.append(os.path.join(page.work, f'copy-{i:02}.d88'))
            shutil.copyfile(self.image('demo.d88'), copies[-1])
        rows = [
            # A byte over the limit, told in bytes: in MiB both would read 256.
            ('an input over 256 MiB', [self.image('read-1.d88'), big],
             f'big.d88 is {256 * 1024 * 1024 + 1} bytes: this page mends images of up to '
             f'{256 * 1024 * 1024} bytes (256 MiB) each. quillonfile-mend takes larger ones. '
             'demo.d88 stays open.'),
            ('17 inputs', copies,
             '17 files: a mend takes at most 16. demo.d88 stays open.'),
        ]
        for name, paths, said in rows:
            with self.subTest(name):
                page.until_idle(lambda: page.element('input[type=file]').send_keys(
                    '\n'.join(paths)))
                self.assertEqual(page.status_text(), said)
                self.assertFalse(page.element('#mend-choice').is_displayed())
                self.assertEqual(page.js(
                    "return document.getElementById('summary').dataset.image"), 'demo.d88')
        # Sixteen are taken.
        page.element('input[type=file]').send_keys('\n'.join(copies[:16]))
        page.wait(lambda d: d.execute_script(
            "return !document.getElementById('mend-choice').hidden"))
        self.assertEqual(len(self.mend_inputs()), 16)
        page.assert_quiet()

    def test_dump_gone_before_the_mend(self):
        """A dump deleted after it was chosen is an input that cannot be
        read: the mend says so, writes nothing, and the page goes on."""
        page = self.page
        page.open_image(self.image('demo.d88'))
        paths = []
        for name in self.DUMPS:
            paths.append(os.path.join(page.work, name))
            shutil.copyfile(self.image(name), paths[-1])
        page.element('input[type=file]').send_keys('\n'.join(paths))
        page.wait(lambda d: d.execute_script(
            "return !document.getElementById('mend-choice').hidden"))
        os.remove(paths[1])
        page.until_idle(lambda: page.click(page.element('button[data-mend]')))
        self.assertEqual(page.status_text(),
                         "quillonfile-mend: cannot read 'read-2.d88'. demo.d88 stays open.")
        self.assertEqual(page.js("return document.getElementById('summary').dataset.image"),
                         'demo.d88')
        # The worker still mends.
        shutil.copyfile(self.image('read-2.d88'), paths[1])
        self.choose_files(self.DUMPS)
        page.until_idle(lambda: page.click(page.element('button[data-mend]')))
        self.assert_mend_matches(self.DUMPS, 'read-1-mended.d88')
        page.assert_quiet()

    def test_dumps_dropped(self):
        """Two files dropped offer the mend too."""
        page = self.page
        data = []
        for name in ('read-2.d88', 'read-1.d88'):
            with open(self.image(name), 'rb') as f:
                data.append(list(f.read()))
        page.js("""
            const transfer = new DataTransfer();
            transfer.items.add(new File([new Uint8Array(arguments[0])], 'read-2.d88'));
            transfer.items.add(new File([new Uint8Array(arguments[1])], 'read-1.d88'));
            document.body.dispatchEvent(new DragEvent('drop', {
              dataTransfer: transfer, bubbles: true, cancelable: true}));""", *data)
        page.wait(lambda d: d.execute_script(
            "return !document.getElementById('mend-choice').hidden"))
        self.assertEqual(self.mend_inputs(), ['read-1.d88', 'read-2.d88'])
        page.until_idle(lambda: page.click(page.element('button[data-mend]')))
        self.assert_mend_matches(['read-1.d88', 'read-2.d88'], 'read-1-mended.d88')
        page.assert_quiet()


    def test_saved_names_as_the_browser_keeps_them(self):
        """Each file of an image of names a browser would change (? < > " |
        * / and DEL anywhere, dots, '~' and the ideographic space at either
        end), saved through Chromium's own download, lands under the name
        its preview shows, which leads back to the entry's name bytes; so
        does each salvage of a name the run passes over."""
        page = self.page
        name = 'browser-names.d88'
        page.open_image(self.image(name))
        report = json.loads(native_report(self.images, name, False))
        for f in report['disks'][0]['files']:
            row = f'[data-disk="0"] tr[data-entry="{f["entry"]}"]'
            salvage = f['status'] == 'skipped'
            with self.subTest(entry=f['entry'], salvage=salvage):
                shown = re.search(r' saved as (.*?): (?:\d+ bytes written|nothing written)',
                                  page.preview(0, f['entry'])).group(1)
                kind = 'salvage' if salvage else 'file'
                saved = page.download(page.element(f'{row} [data-download="{kind}"]'))
                self.assertEqual(os.path.basename(saved), shown)
                self.assert_saved_name(saved, f, '.salvage' if salvage else '')
                os.remove(saved)
        page.assert_quiet()

    def test_image_name_escaped_in_downloads(self):
        """An image whose own name holds what a browser would change, or a
        '%': its zip, a disk's zip and its report are saved under its name
        escaped as a member's is (%XX of its UTF-8 bytes), and so are the
        mended image and the mend's report of one."""
        page = self.page
        rows = [('a?b<c>.d88', 'a%3Fb%3Cc%3E'), ('~game~.d88', '%7Egame~'),
                ('100%.d88', '100%25'), ('\u3000x.d88', '%E3%80%80x')]
        for name, stem in rows:
            with self.subTest(image=name):
                path = os.path.join(page.work, name)
                shutil.copyfile(self.image('demo.d88'), path)
                page.open_image(path)
                self.assertEqual(self.summary_image(), name)
                for selector, saved_as in [
                        ('[data-download="zip"]', f'{stem}.zip'),
                        ('[data-disk="0"] [data-download="disk-zip"]', f'{stem}-disk-000.zip'),
                        ('[data-download="report"]', f'{stem}.check.json')]:
                    saved = page.download(page.element(selector))
                    self.assertEqual(os.path.basename(saved), saved_as)
                    os.remove(saved)
        path = os.path.join(page.work, '~zero~.d88')
        shutil.copyfile(self.image('counts-zero.d88'), path)
        page.open_image(path)
        page.until_idle(lambda: page.click(page.element('[data-mend-open]')))
        for selector, saved_as in [('[data-download="mended"]', '%7Ezero~-mended.d88'),
                                   ('[data-download="mend-report"]', '%7Ezero~-mended.mend.json')]:
            saved = page.download(page.element(selector))
            self.assertEqual(os.path.basename(saved), saved_as)
            os.remove(saved)
        page.assert_quiet()

    def test_focus_after_enter(self):
        """Enter on "Open the demo image" or "Save every file (zip)" leaves
        the focus on the control once the task is done, so that Tab goes on
        from there; Enter on "Mend as dumps of one image", whose block goes
        once the mend is done, moves it to the mend the page shows."""
        page = self.page
        driver = page.driver
        focused = lambda: driver.switch_to.active_element
        page.until_idle(lambda: page.element('#demo').send_keys(Keys.ENTER))
        self.assertEqual(self.summary_image(), 'demo.d88')
        self.assertEqual(focused().get_attribute('id'), 'demo')
        focused().send_keys(Keys.TAB)
        self.assertEqual(focused().get_attribute('id'), 'flat')

        before = set(os.listdir(page.downloads))
        page.until_idle(lambda: page.element('[data-download="zip"]').send_keys(Keys.ENTER))
        page.wait(lambda d: [n for n in set(os.listdir(page.downloads)) - before
                             if not n.endswith('.crdownload')])
        self.assertEqual(focused().get_attribute('data-download'), 'zip')

        self.choose_files(self.DUMPS)
        page.until_idle(lambda: page.element('button[data-mend]').send_keys(Keys.ENTER))
        self.assertEqual(self.summary_image(), 'read-1-mended.d88')
        self.assertEqual(focused().get_attribute('id'), 'mend')
        focused().send_keys(Keys.TAB)
        self.assertEqual(focused().get_attribute('data-download'), 'mended')
        page.assert_quiet()

    def test_new_choice_replaces_the_mend_offer(self):
        """Two dumps chosen, then another choice (one image from the picker,
        the demo image, or a choice the page refuses): the offer of the mend
        goes with its list, and the image shown is the one opened."""
        page = self.page
        big = os.path.join(page.work, 'big.d88')
        with open(big, 'wb') as f:
            f.truncate(256 * 1024 * 1024 + 1)
        picker = page.element('input[type=file]')
        rows = [
            ('one image chosen', lambda: page.open_image(self.image('names.d88')), 'names.d88'),
            ('the demo image', lambda: page.until_idle(page.element('#demo').click), 'demo.d88'),
            ('a choice refused', lambda: page.until_idle(lambda: picker.send_keys(
                '\n'.join([self.image('read-1.d88'), big]))), 'demo.d88'),
        ]
        for label, choose, shown in rows:
            with self.subTest(label):
                self.choose_files(['read-1.d88', 'read-2.d88'])
                self.assertEqual(self.mend_inputs(), ['read-1.d88', 'read-2.d88'])
                choose()
                self.assertFalse(page.element('#mend-choice').is_displayed())
                self.assertEqual(self.mend_inputs(), [])
                self.assertEqual(self.summary_image(), shown)
        page.assert_quiet()


if __name__ == '__main__':
    unittest.main()
