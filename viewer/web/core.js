// What every part of the viewer shares: the page's elements, the state
// of what is shown, the calls to the server, and the news the parts tell
// each other. The modules import one way, core.js <- layout.js <-
// navigation.js <- find.js <- scan.js <- panels.js <- viewer.js; what a
// lower one has to tell a higher one goes through emit and on.

export const GAP = 12;                 // between pages, in CSS pixels
export const PAD = 12;                 // above the first page
export const MAX_HEIGHT = 15000000;    // the tallest scroll area browsers draw
export const KEEP = 1;                 // pages made beyond each side of the view
export const THUMB_WIDTH = 140;
export const THUMB_GAP = 28;
export const THUMB_DPI = 24;
export const PT = 96 / 72;             // CSS pixels per point at 100%
export const POLL_MS = 3000;

export const $ = (id) => document.getElementById(id);
export const el = {
  viewer: $('viewer'), pages: $('pages'), thumbs: $('thumbs'), sidebar: $('sidebar'),
  pageNumber: $('page-number'), pageCount: $('page-count'), zoom: $('zoom'),
  documents: $('documents'), title: $('title'),
  findbar: $('findbar'), findText: $('find-text'), matchCase: $('match-case'),
  ignoreAccents: $('ignore-accents'), wholeWords: $('whole-words'), findStatus: $('find-status'), findCount: $('find-count'),
  notice: $('notice'), noticeText: $('notice-text'),
  panel: $('panel'), infoPanel: $('info-panel'), settingsPanel: $('settings-panel'),
  pdfPanel: $('pdf-panel'),
};

// What is shown: the document, its scan and the layout on screen.
export const state = {
  docs: [],
  doc: null,           // the document's info from the server; null while it scans
  opening: null,       // the id of the document asked for last
  scale: 1,            // CSS pixels per point
  zoomMode: 'width',   // 'width', 'page' or a number
  virtual: 0,          // the view's top in the full layout, in pixels
  lastScrollTop: 0,
  slots: new Map(),    // page index -> its element, while near the view
  thumbSlots: new Map(),
  texts: new Map(),    // page index -> promise of its runs
  current: 0,          // the page at the view's top, from 0
  query: null,         // {text, matchCase, ignoreAccents, wholeWords}
  hits: new Map(),     // page index -> promise of its hit boxes
  hit: null,           // {page, index}
  count: null,         // {query, doc, pages: [[page from 1, hits]], total, done}
  gPending: false,
  changed: false,
};

// ---- news between the parts -------------------------------------------

const listeners = new Map();

// 'top' (page index now at the view's top), 'rebuilt' (the pages were made
// anew), 'current' (page index now the current one), 'changed' (the file
// changed since it was scanned).
export function on(name, fn) {
  if (!listeners.has(name)) listeners.set(name, []);
  listeners.get(name).push(fn);
}

export function emit(name, ...args) {
  for (const fn of listeners.get(name) || []) fn(...args);
}

// ---- the server ------------------------------------------------------

export class ApiError extends Error {
  constructor(status, body) {
    super(body && body.error ? body.error : `the server answered ${status}`);
    this.status = status;
    this.body = body || {};
  }
}

export async function api(path, options) {
  const res = await fetch(path, Object.assign({ credentials: 'same-origin' }, options));
  const type = res.headers.get('Content-Type') || '';
  const body = type.startsWith('application/json') ? await res.json() : null;
  if (!res.ok) {
    const e = new ApiError(res.status, body);
    if (e.body.changed) emit('changed');
    throw e;
  }
  return body;
}

export const docPath = () => `api/docs/${state.doc.id}`;
export const gen = () => `g=${state.doc.generation}`;
export const pictureUrl = (page, dpi) => dpi
  ? `${docPath()}/pages/${page + 1}.png?dpi=${dpi}&${gen()}`
  : `${docPath()}/pages/${page + 1}.svg?${gen()}`;

export function queryParams(q) {
  const p = new URLSearchParams({ text: q.text });
  if (q.matchCase) p.set('match_case', '1');
  if (q.ignoreAccents) p.set('ignore_accents', '1');
  if (q.wholeWords) p.set('whole_words', '1');
  return p;
}
