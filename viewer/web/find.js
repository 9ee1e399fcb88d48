// The find bar: the search runs on the server from the reader's page, and
// steps through the hits of a page here.

import { api, docPath, el, queryParams, state } from './core.js';
import { hitsOf, layout, pageCount, pageTop, refreshHits, scrollToVirtual, viewHeight } from './layout.js';
import { pushLocation, revealThumb, setCurrent } from './navigation.js';

// ---- find ----------------------------------------------------------------

export function readQuery() {
  const text = el.findText.value;
  if (!text) return null;
  return {
    text, matchCase: el.matchCase.checked, ignoreAccents: el.ignoreAccents.checked,
    wholeWords: el.wholeWords.checked,
  };
}

export function sameQuery(a, b) {
  return a && b && a.text === b.text && a.matchCase === b.matchCase &&
    a.ignoreAccents === b.ignoreAccents && a.wholeWords === b.wholeWords;
}

export function setQuery(q) {
  if (sameQuery(q, state.query)) return;
  state.query = q;
  state.hits.clear();
  state.hit = null;
  state.count = null;
  showCount();
  refreshHits();
}

// ---- the hits of the whole document, counted as the walk goes --------------

// "3 of 17" once the walk has passed the current hit's page, "17+ hits"
// while it goes on beyond.
export function showCount() {
  const c = state.count;
  if (!c || c.doc !== state.doc) {
    el.findCount.textContent = '';
    return;
  }
  const more = c.done ? '' : '+';
  const h = state.hit;
  const reached = c.done || (c.pages.length && c.pages[c.pages.length - 1][0] > (h ? h.page : 0));
  if (h && reached) {
    let before = 0;
    for (const [page, n] of c.pages) if (page - 1 < h.page) before += n;
    el.findCount.textContent = `${before + h.index + 1} of ${c.total}${more}`;
  } else {
    el.findCount.textContent = `${c.total}${more} ${c.total === 1 && c.done ? 'hit' : 'hits'}`;
  }
}

async function countHits(q, doc) {
  const c = { query: q, doc, pages: [], total: 0, done: false };
  state.count = c;
  let from = 1;
  try {
    while (from !== null) {
      const p = new URLSearchParams(queryParams(q));
      p.set('from', String(from));
      p.set('g', String(doc.generation));
      const r = await api(`${docPath()}/count?${p}`);
      if (state.count !== c || doc !== state.doc) return;
      for (const [page, n] of r.pages) {
        c.pages.push([page, n]);
        c.total += n;
      }
      from = r.next;
      c.done = from === null;
      showCount();
    }
  } catch (e) {
    if (state.count === c) state.count = null;
    showCount();
  }
}

export function say(text, missing) {
  el.findStatus.textContent = text;
  el.findStatus.classList.toggle('missing', !!missing);
}

export async function showHit(page, index, note = '') {
  const hits = await hitsOf(page);
  if (!hits.length) return false;
  index = index < 0 ? hits.length + index : Math.min(index, hits.length - 1);
  state.hit = { page, index };
  const h = hits[index];
  // The hit in the upper third of the view, unless it is in view already.
  const top = pageTop(page) + h.top * state.scale;
  if (top < state.virtual || top + h.height * state.scale > state.virtual + viewHeight()) {
    scrollToVirtual(top - viewHeight() / 3);
  } else {
    layout();
  }
  setCurrent(page);
  revealThumb(page);
  pushLocation(page);
  refreshHits();
  say(`hit ${index + 1} of ${hits.length} on page ${page + 1}${note}`);
  showCount();
  return true;
}

// The page (from 0) of the first hit from page `from` on, or of the last
// before it; null when there is none.
async function findFrom(q, doc, from, direction) {
  if (direction === 'previous' && from <= 0) return null;
  const p = new URLSearchParams(queryParams(q));
  p.set('from', String(from + 1));
  p.set('direction', direction);
  p.set('g', String(doc.generation));
  const r = await api(`${docPath()}/find?${p}`);
  return r.found ? r.page - 1 : null;
}

export async function find(direction) {
  // Nothing is shown while a document scans.
  if (!state.doc) return;
  const q = readQuery();
  if (!q) {
    el.findbar.hidden = false;
    el.findText.focus();
    return;
  }
  setQuery(q);
  const doc = state.doc;
  if (!state.count || state.count.doc !== doc) countHits(q, doc);
  try {
    const h = state.hit;
    if (h) {
      const hits = await hitsOf(h.page);
      if (direction === 'next' && h.index + 1 < hits.length) return void showHit(h.page, h.index + 1);
      if (direction === 'previous' && h.index > 0) return void showHit(h.page, h.index - 1);
    }
    const base = h ? h.page : state.current;
    const from = direction === 'next' ? (h ? base + 1 : base) : base;
    say('searching…');
    let page = from < pageCount() || direction !== 'next' ? await findFrom(q, doc, from, direction) : null;
    if (doc !== state.doc || !sameQuery(q, state.query)) return;
    // Past the end the search goes on from the other end.
    let note = '';
    if (page === null) {
      note = direction === 'next' ? ' (from the start)' : ' (from the end)';
      const last = pageCount() - 1;
      if (direction === 'next') {
        page = await findFrom(q, doc, 0, 'next');
      } else {
        page = (await hitsOf(last)).length ? last : await findFrom(q, doc, last, 'previous');
      }
      if (doc !== state.doc || !sameQuery(q, state.query)) return;
      if (page === null) {
        say('not found in the document', true);
        return;
      }
    }
    // Forward, the page's first hit; back, its last.
    await showHit(page, direction === 'next' ? 0 : -1, note);
  } catch (e) {
    say(e.message, true);
  }
}
