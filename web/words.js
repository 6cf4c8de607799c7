// The checker's words, told as sentences. The report is the checker's own;
// these tables only say its words for a person, and a word they do not know
// yet is still shown, as it stands.

const STATUS = {
  'ok': 'written whole, as the disk holds it',
  'damaged': 'written, but some of its bytes are not this disk\'s own',
  'replaced': 'written, then replaced by a later file of the same name',
  'skipped': 'not written: the name cannot be a file here',
  'broken': 'written up to a broken chain, where the run stops',
  'not-reached': 'not written: the run stops before it',
};

const REASON = {
  'empty': 'the name is empty',
  'dot': 'the name is . or ..',
  'slash': 'the name holds /',
  'backslash': 'the name holds \\ outside a Shift_JIS character',
  'colon': 'the name holds :',
  'device': 'the name is a device\'s',
  'not-shift-jis': 'the name holds bytes that are not Shift_JIS',
  'reserved-character': 'the name holds one of < > " | ? *',
  'control': 'the name holds a control character',
  'trailing-dot-or-space': 'the name ends in a dot or a space',
};

const WHY = {
  'absent-track': 'the track is not in the image (its offset is 0)',
  'track-beyond-disk': 'the track lies past the end of the disk',
  'cut-off': 'the image ends before the sector does',
  'count-zero': 'a sector record says its track has no sectors',
  'not-found': 'no sector record with this number and size',
  'short-data': 'the sector holds fewer than 1024 bytes',
  'after-missing': 'an earlier sector of the track is missing, so it is never read',
};

const FORMAT = {
  'volume': 'the volume format',
  'other': 'sectors of another format: not the volume format',
  'empty': 'no sector records: not a D88 disk image?',
};

const STATE = {
  'missing': 'not read: zeros written',
  'earlier': 'not read: an earlier disk\'s bytes written',
  'shared': 'shared by more than one file',
  'system': 'FAT or directory',
  'track0': 'track 0: never read, zeros written',
  'ok': 'this disk\'s bytes',
  'free': 'free',
};

function known(table, word, what) {
  return Object.prototype.hasOwnProperty.call(table, word) ? table[word] : `${what} “${word}”`;
}

export const statusSentence = (word) => known(STATUS, word, 'status');
export const reasonSentence = (word) => known(REASON, word, 'reason');
export const whySentence = (word) => known(WHY, word, 'cause');
export const formatSentence = (word) => known(FORMAT, word, 'format');
export const stateSentence = (word) => known(STATE, word, 'state');

// "zeros" or "disk 3", as the report's `written` and `from` say it.
export function sourceWords(word) {
  if (word === 'zeros') return 'zeros';
  return /^disk \d+$/.test(word) ? `${word}'s bytes` : String(word);
}

export function ranges(numbers) {
  const out = [];
  for (let i = 0; i < numbers.length;) {
    let j = i;
    while (j + 1 < numbers.length && numbers[j + 1] === numbers[j] + 1) ++j;
    out.push(j > i ? `${numbers[i]}–${numbers[j]}` : `${numbers[i]}`);
    i = j + 1;
  }
  return out.join(', ');
}

function plural(count, one, many) {
  return count === 1 ? one : many;
}

// A field the sentences below do not name: shown as the report has it.
function otherFields(finding, told) {
  const rest = Object.keys(finding).filter((key) => key !== 'kind' && !told.includes(key));
  return rest.map((key) => `${key} ${JSON.stringify(finding[key])}`).join(', ');
}

function generic(finding) {
  const rest = otherFields(finding, []);
  return `${finding.kind}${rest ? `: ${rest}` : ''}`;
}

// One finding of a file; `entryName(disk, entry)` names another entry.
export function fileFindingSentence(finding, disk, entryName) {
  const entry = (d, e) => (d === disk ? `entry ${e}` : `disk ${d} entry ${e}`) +
    (entryName(d, e) ? ` (${entryName(d, e)})` : '');
  switch (finding.kind) {
    case 'broken':
      if (finding.how === 'first-cluster') {
        return `broken chain: the first cluster, ${finding.link}, names no cluster`;
      }
      if (finding.how === 'loop') {
        return `broken chain: cluster ${finding.after} links back to cluster ${finding.link}`;
      }
      return `broken chain: cluster ${finding.after} links to ${finding.link}, which names no cluster`;
    case 'skipped':
      return `not written: ${reasonSentence(finding.reason)}`;
    case 'skipped-on-windows':
      return `Windows would pass it over: ${reasonSentence(finding.reason)}`;
    case 'replaced':
      return `replaced by ${entry(finding.by.disk, finding.by.entry)}`;
    case 'missing': {
      let text = `cluster ${finding.cluster} (track ${finding.track} R${finding.r}) not read`;
      if (finding.why) text += `: ${whySentence(finding.why)}`;
      if (finding.present > 0) text += `; its first ${finding.present} bytes are this disk's`;
      return `${text}; ${sourceWords(finding.written)} written`;
    }
    case 'track0':
      return `${plural(finding.clusters.length, 'cluster', 'clusters')} ${ranges(finding.clusters)} on track 0: never read, zeros written`;
    case 'system':
      return `${plural(finding.clusters.length, 'cluster', 'clusters')} ${ranges(finding.clusters)}: the FAT or the directory, written as file data`;
    case 'shared':
      return `${plural(finding.clusters.length, 'cluster', 'clusters')} ${ranges(finding.clusters)} also in the chain of ${finding.entries.map((e) => entry(disk, e)).join(', ')}`;
    case 'not-reached':
      return 'not written: the run stops at an earlier broken chain';
    case 'directory':
      return `its directory entry comes from ${sourceWords(finding.from)}, not this disk`;
    case 'fat':
      return `its chain follows the FAT of ${sourceWords(finding.from)}, not this disk's`;
    default:
      return generic(finding);
  }
}

// One finding of a disk as a whole.
export function diskFindingSentence(finding) {
  switch (finding.kind) {
    case 'past-end':
      return `the disk's size runs ${finding.bytes} bytes past the end of the image`;
    case 'directory':
      return `its directory comes from ${sourceWords(finding.from)}`;
    case 'fat':
      return `its FAT comes from ${sourceWords(finding.from)}`;
    case 'format':
      if (finding.format === 'other' && Number.isInteger(finding.size_code)) {
        return `sectors of ${128 * 2 ** finding.size_code} bytes: not the volume format`;
      }
      return finding.format ? formatSentence(finding.format) : generic(finding);
    default:
      return generic(finding);
  }
}
