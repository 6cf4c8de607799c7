// The page's own words: its states while it loads, works and fails. All it
// tells of an image, the checker's sentences, comes from the view the
// worker hands over.

export const PAGE = {
  loading: 'Loading…',
  ready: 'Choose a D88, IMD or raw image, or drop one on this page.',
  cannotStart: 'The page cannot start',
  failed: 'Something went wrong',
};

// What the worker is busy with, as its progress names it.
export const BUSY = {
  reading: 'Reading the image',
  checking: 'Checking every disk',
  extracting: 'Running the extraction',
  zipping: 'Making the zip',
};
