// The pages one under the other at the printer's geometry, only those
// near the view made: a file of forty thousand pages costs what one of
// four does. Each page is the server's picture with a layer of
// transparent text over it, so that the text can be selected, copied and
// found with the browser's find, and the boxes of the search's hits.

import { GAP, KEEP, MAX_HEIGHT, PAD, api, docPath, el, emit, gen, pictureUrl, queryParams, state } from './core.js';

// ---- geometry --------------------------------------------------------

export const pageCount = () => (state.doc ? state.doc.pages : 0);
export const pageWidth = () => state.doc.page_width_pt * state.scale;
export const pageHeight = () => state.doc.page_height_pt * state.scale;
export const step = () => pageHeight() + GAP;
export const fullHeight = () => PAD + pageCount() * step();
export const viewHeight = () => el.viewer.clientHeight;
export const maxVirtual = () => Math.max(0, fullHeight() - viewHeight());
export const pageTop = (i) => PAD + i * step();

// A very long document is taller than a browser's scroll area: the
// scroll bar then stands for the layout at a smaller scale. Small moves
// (wheel, keys) move the view by as much as they scroll, so that
// reading feels the same; the scroll bar dragged moves it in proportion.
export function physicalHeight() { return Math.min(fullHeight(), MAX_HEIGHT); }
export function ratio() {
  const phys = physicalHeight() - viewHeight();
  return phys > 0 ? maxVirtual() / phys : 1;
}

export function onScroll() {
  const st = el.viewer.scrollTop;
  const maxSt = el.viewer.scrollHeight - viewHeight();
  const r = ratio();
  if (r <= 1.0001) {
    state.virtual = st;
  } else {
    const delta = st - state.lastScrollTop;
    if (Math.abs(delta) > 2 * viewHeight()) {
      state.virtual = st * r;
    } else {
      // The drift between the two is taken back a little at each move.
      const drift = st * r - state.virtual;
      state.virtual += delta + drift * Math.min(1, Math.abs(delta) / (20 * viewHeight()));
    }
    if (st <= 0) state.virtual = 0;
    if (st >= maxSt - 1) state.virtual = maxVirtual();
  }
  state.virtual = Math.max(0, Math.min(maxVirtual(), state.virtual));
  state.lastScrollTop = st;
  layout();
}

export function scrollToVirtual(v) {
  v = Math.max(0, Math.min(maxVirtual(), v));
  state.virtual = v;
  const st = v / ratio();
  state.lastScrollTop = st;
  el.viewer.scrollTop = st;
  // The scroll event that follows finds nothing moved.
  state.lastScrollTop = el.viewer.scrollTop;
  layout();
}

// Where a page is drawn in the scroll area.
export function physicalTop(i) {
  return el.viewer.scrollTop + (pageTop(i) - state.virtual);
}

// ---- pages -------------------------------------------------------------

export function layout() {
  if (!state.doc) return;
  const n = pageCount();
  el.pages.style.height = `${physicalHeight()}px`;
  el.pages.style.width = `${pageWidth() + 2 * GAP}px`;
  const first = Math.max(0, Math.floor((state.virtual - PAD) / step()) - KEEP);
  const last = Math.min(n - 1, Math.floor((state.virtual + viewHeight()) / step()) + KEEP);
  for (const [i, slot] of state.slots) {
    if (i < first || i > last) {
      slot.remove();
      state.slots.delete(i);
    }
  }
  for (let i = first; i <= last; i++) {
    let slot = state.slots.get(i);
    if (!slot) {
      slot = makePage(i);
      state.slots.set(i, slot);
      el.pages.appendChild(slot);
    }
    slot.style.top = `${physicalTop(i)}px`;
  }
  const atTop = Math.min(n - 1, Math.max(0, Math.floor((state.virtual + viewHeight() / 3 - PAD) / step())));
  if (atTop !== state.current || el.pageNumber.value === '') emit('top', atTop);
}

export function makePage(i) {
  const slot = document.createElement('div');
  slot.className = 'page';
  slot.dataset.page = String(i + 1);
  slot.style.left = `${GAP}px`;
  slot.style.width = `${pageWidth()}px`;
  slot.style.height = `${pageHeight()}px`;
  const label = document.createElement('div');
  label.className = 'label';
  label.textContent = String(i + 1);
  slot.appendChild(label);
  const img = document.createElement('img');
  img.alt = '';
  img.decoding = 'async';
  img.addEventListener('load', () => label.remove());
  img.addEventListener('error', () => pictureFailed(i, label));
  img.src = pictureUrl(i);
  slot.appendChild(img);
  const hits = document.createElement('div');
  hits.className = 'hits';
  slot.appendChild(hits);
  const layer = document.createElement('div');
  layer.className = 'text-layer';
  slot.appendChild(layer);
  fillText(i, layer);
  if (state.query) fillHits(i, hits);
  return slot;
}

export async function pictureFailed(i, label) {
  // The picture's own answer says why.
  try {
    await api(pictureUrl(i));
  } catch (e) {
    label.className = 'label error';
    label.textContent = e.message;
  }
}

export function textOf(i) {
  let p = state.texts.get(i);
  if (!p) {
    p = api(`${docPath()}/pages/${i + 1}/text?${gen()}`).then((t) => t.runs);
    p.catch(() => state.texts.delete(i));
    state.texts.set(i, p);
    if (state.texts.size > 200) state.texts.delete(state.texts.keys().next().value);
  }
  return p;
}

export const measure = document.createElement('canvas').getContext('2d');

export async function fillText(i, layer) {
  let runs;
  try {
    runs = await textOf(i);
  } catch (e) {
    return;
  }
  if (!layer.isConnected && !state.slots.has(i)) return;
  const s = state.scale;
  const frag = document.createDocumentFragment();
  let lastTop = null;
  for (const r of runs) {
    if (lastTop !== null && Math.abs(r.top - lastTop) > 0.01) {
      // A break for every line down to this one, so that blank lines
      // between paragraphs copy out as blank lines.
      const down = r.step > 0 ? Math.round((r.top - lastTop) / r.step) : 1;
      for (let k = Math.min(Math.max(down, 1), 200); k > 0; --k) {
        frag.appendChild(document.createElement('br'));
      }
    }
    lastTop = r.top;
    const span = document.createElement('span');
    span.textContent = r.text;
    const size = r.height * s;
    span.style.left = `${r.x * s}px`;
    span.style.top = `${r.top * s}px`;
    span.style.fontSize = `${size}px`;
    span.style.height = `${size}px`;
    measure.font = `${size}px monospace`;
    const natural = measure.measureText(r.text).width;
    if (natural > 0) span.style.transform = `scaleX(${(r.width * s) / natural})`;
    frag.appendChild(span);
  }
  layer.replaceChildren(frag);
}

export function hitsOf(i) {
  const q = state.query;
  let p = state.hits.get(i);
  if (!p) {
    p = api(`${docPath()}/pages/${i + 1}/hits?${queryParams(q)}&${gen()}`).then((h) => h.hits);
    p.catch(() => state.hits.delete(i));
    state.hits.set(i, p);
  }
  return p;
}

export async function fillHits(i, box) {
  const q = state.query;
  let hits;
  try {
    hits = await hitsOf(i);
  } catch (e) {
    return;
  }
  if (q !== state.query) return;
  const s = state.scale;
  box.replaceChildren();
  hits.forEach((h, k) => {
    const d = document.createElement('div');
    d.style.left = `${h.x * s}px`;
    d.style.top = `${h.top * s}px`;
    d.style.width = `${h.width * s}px`;
    d.style.height = `${h.height * s}px`;
    if (state.hit && state.hit.page === i && state.hit.index === k) d.className = 'current';
    box.appendChild(d);
  });
}

export function refreshHits() {
  for (const [i, slot] of state.slots) {
    const box = slot.querySelector('.hits');
    if (state.query) fillHits(i, box); else box.replaceChildren();
  }
}

// Everything made for the old scale or scan goes.
export function rebuild() {
  for (const slot of state.slots.values()) slot.remove();
  state.slots.clear();
  emit('rebuilt');
  layout();
}
