// Where the reader is: the page number, jumps and the history they make,
// the zoom, and the thumbnails beside the pages.

import { GAP, MAX_HEIGHT, PAD, PT, THUMB_DPI, THUMB_GAP, THUMB_WIDTH, el, emit, on, pictureUrl, state } from './core.js';
import { pageCount, pageTop, rebuild, scrollToVirtual, step, viewHeight } from './layout.js';

// ---- the page number, jumps and history --------------------------------

export function setCurrent(i) {
  state.current = i;
  if (document.activeElement !== el.pageNumber) el.pageNumber.value = String(i + 1);
  for (const [k, t] of state.thumbSlots) t.classList.toggle('current', k === i);
  revealThumb(i);
  emit('current', i);
}

export function goToPage(i, { push = true, offset = 0 } = {}) {
  if (!state.doc) return;
  i = Math.max(0, Math.min(pageCount() - 1, i));
  scrollToVirtual(pageTop(i) - PAD + offset);
  setCurrent(i);
  revealThumb(i);
  if (push) pushLocation(i);
}

export function locationHash(i) {
  const p = new URLSearchParams();
  if (state.docs.length > 1) p.set('doc', String(state.doc.id));
  p.set('page', String(i + 1));
  if (state.query) p.set('find', state.query.text);
  return `#${p}`;
}

export function pushLocation(i) {
  const hash = locationHash(i);
  if (location.hash !== hash) history.pushState({ page: i, doc: state.doc.id }, '', hash);
}

export function readHash() {
  const p = new URLSearchParams(location.hash.slice(1));
  return {
    doc: parseInt(p.get('doc') || '', 10),
    page: parseInt(p.get('page') || '', 10),
    find: p.get('find'),
  };
}

on('top', setCurrent);
on('rebuilt', () => layoutThumbs(true));

// ---- zoom --------------------------------------------------------------

export function fitScale(mode) {
  const w = el.viewer.clientWidth - 2 * GAP - 16;
  const h = viewHeight() - 2 * GAP;
  const byWidth = w / state.doc.page_width_pt;
  if (mode === 'width') return byWidth;
  return Math.min(byWidth, h / state.doc.page_height_pt);
}

export function setZoom(mode) {
  if (!state.doc) return;
  // The reader keeps the same place on the same page.
  const at = state.virtual - PAD;
  const page = Math.max(0, Math.floor(at / step()));
  const within = (at - page * step()) / step();
  state.zoomMode = mode;
  state.scale = typeof mode === 'number' ? mode * PT : fitScale(mode);
  const known = [...el.zoom.options].find((o) => o.value === String(mode));
  const custom = el.zoom.querySelector('option[value="custom"]');
  if (known) {
    el.zoom.value = known.value;
  } else {
    custom.textContent = `${Math.round((state.scale / PT) * 100)}%`;
    custom.hidden = false;
    el.zoom.value = 'custom';
  }
  rebuild();
  scrollToVirtual(pageTop(page) - PAD + within * step());
}

export function zoomBy(factor) {
  const now = state.scale / PT;
  const next = Math.max(0.25, Math.min(8, Math.round(now * factor * 100) / 100));
  setZoom(next);
}

// ---- thumbnails ----------------------------------------------------------

export const thumbHeight = () => (THUMB_WIDTH * state.doc.page_height_pt) / state.doc.page_width_pt;
export const thumbStep = () => thumbHeight() + THUMB_GAP;

// Past the browser's tallest scroll area the sidebar's scroll bar stands
// for the column of thumbnails at a smaller scale, as the pages' does.
function thumbsRatio() {
  const full = pageCount() * thumbStep() + THUMB_GAP - el.sidebar.clientHeight;
  const phys = Math.min(pageCount() * thumbStep() + THUMB_GAP, MAX_HEIGHT) - el.sidebar.clientHeight;
  return phys > 0 && full > phys ? full / phys : 1;
}

// The top of the sidebar's view in the full column.
const thumbsTop = () => el.sidebar.scrollTop * thumbsRatio();

export function layoutThumbs(reset) {
  if (!state.doc) return;
  if (reset) {
    for (const t of state.thumbSlots.values()) t.remove();
    state.thumbSlots.clear();
  }
  if (document.body.classList.contains('no-sidebar')) return;
  const n = pageCount();
  el.thumbs.style.height = `${Math.min(n * thumbStep() + THUMB_GAP, MAX_HEIGHT)}px`;
  const top = thumbsTop();
  const first = Math.max(0, Math.floor(top / thumbStep()) - 1);
  const last = Math.min(n - 1, Math.floor((top + el.sidebar.clientHeight) / thumbStep()) + 1);
  for (const [i, t] of state.thumbSlots) {
    if (i < first || i > last) {
      t.remove();
      state.thumbSlots.delete(i);
    }
  }
  for (let i = first; i <= last; i++) {
    if (state.thumbSlots.has(i)) continue;
    const t = document.createElement('div');
    t.className = 'thumb';
    t.dataset.page = String(i + 1);
    // Reached by Tab, opened by Enter or Space, the next and previous by
    // the arrows.
    t.tabIndex = 0;
    t.setAttribute('role', 'button');
    t.setAttribute('aria-label', `Page ${i + 1}`);
    const paper = document.createElement('div');
    paper.className = 'paper';
    paper.style.height = `${thumbHeight()}px`;
    const img = document.createElement('img');
    img.alt = '';
    img.loading = 'lazy';
    img.src = pictureUrl(i, THUMB_DPI);
    paper.appendChild(img);
    t.appendChild(paper);
    t.appendChild(document.createTextNode(String(i + 1)));
    t.classList.toggle('current', i === state.current);
    t.addEventListener('click', () => goToPage(i));
    el.thumbs.appendChild(t);
    state.thumbSlots.set(i, t);
  }
  // Where each stands in the scroll area, from where the view is.
  for (const [i, t] of state.thumbSlots) {
    t.style.top = `${el.sidebar.scrollTop + THUMB_GAP / 2 + i * thumbStep() - top}px`;
  }
}

export function revealThumb(i) {
  const top = i * thumbStep();
  const viewTop = thumbsTop();
  if (top < viewTop || top + thumbStep() > viewTop + el.sidebar.clientHeight) {
    el.sidebar.scrollTop = (top - el.sidebar.clientHeight / 3) / thumbsRatio();
  }
  layoutThumbs(false);
}

el.thumbs.addEventListener('keydown', (e) => {
  const t = e.target.closest('.thumb');
  if (!t) return;
  const i = Number(t.dataset.page) - 1;
  let to = null;
  if (e.key === 'Enter' || e.key === ' ') to = i;
  else if (e.key === 'ArrowDown') to = Math.min(pageCount() - 1, i + 1);
  else if (e.key === 'ArrowUp') to = Math.max(0, i - 1);
  else return;
  // The page's own keys (Space pages down) are not for this one.
  e.preventDefault();
  e.stopPropagation();
  goToPage(to);
  if (to !== i) {
    const next = state.thumbSlots.get(to);
    if (next) next.focus({ preventScroll: true });
  }
});
