// kxview's page viewer. Pages are laid out one under the other at the
// printer's geometry, but only those near the view exist in the document:
// a file of forty thousand pages costs what one of four does. Each page is
// the server's picture with a layer of transparent text over it, so that
// the text can be selected, copied and found with the browser's find.
'use strict';

(() => {
  const GAP = 12;                 // between pages, in CSS pixels
  const PAD = 12;                 // above the first page
  const MAX_HEIGHT = 15000000;    // the tallest scroll area browsers draw
  const KEEP = 1;                 // pages made beyond each side of the view
  const THUMB_WIDTH = 140;
  const THUMB_GAP = 28;
  const THUMB_DPI = 24;
  const PT = 96 / 72;             // CSS pixels per point at 100%
  const POLL_MS = 3000;

  const $ = (id) => document.getElementById(id);
  const el = {
    viewer: $('viewer'), pages: $('pages'), thumbs: $('thumbs'), sidebar: $('sidebar'),
    pageNumber: $('page-number'), pageCount: $('page-count'), zoom: $('zoom'),
    documents: $('documents'), title: $('title'),
    findbar: $('findbar'), findText: $('find-text'), matchCase: $('match-case'),
    ignoreAccents: $('ignore-accents'), findStatus: $('find-status'),
    notice: $('notice'), noticeText: $('notice-text'),
    panel: $('panel'), infoPanel: $('info-panel'), settingsPanel: $('settings-panel'),
    pdfPanel: $('pdf-panel'),
  };

  // What is shown: the document, its scan and the layout on screen.
  const state = {
    docs: [],
    doc: null,           // the document's info from the server
    scale: 1,            // CSS pixels per point
    zoomMode: 'width',   // 'width', 'page' or a number
    virtual: 0,          // the view's top in the full layout, in pixels
    lastScrollTop: 0,
    slots: new Map(),    // page index -> its element, while near the view
    thumbSlots: new Map(),
    texts: new Map(),    // page index -> promise of its runs
    current: 0,          // the page at the view's top, from 0
    query: null,         // {text, matchCase, ignoreAccents}
    hits: new Map(),     // page index -> promise of its hit boxes
    hit: null,           // {page, index}
    gPending: false,
    changed: false,
  };

  // ---- the server ------------------------------------------------------

  class ApiError extends Error {
    constructor(status, body) {
      super(body && body.error ? body.error : `the server answered ${status}`);
      this.status = status;
      this.body = body || {};
    }
  }

  async function api(path, options) {
    const res = await fetch(path, Object.assign({ credentials: 'same-origin' }, options));
    const type = res.headers.get('Content-Type') || '';
    const body = type.startsWith('application/json') ? await res.json() : null;
    if (!res.ok) {
      const e = new ApiError(res.status, body);
      if (e.body.changed) showChanged();
      throw e;
    }
    return body;
  }

  const docPath = () => `/api/docs/${state.doc.id}`;
  const gen = () => `g=${state.doc.generation}`;
  const pictureUrl = (page, dpi) => dpi
    ? `${docPath()}/pages/${page + 1}.png?dpi=${dpi}&${gen()}`
    : `${docPath()}/pages/${page + 1}.svg?${gen()}`;

  function queryParams(q) {
    const p = new URLSearchParams({ text: q.text });
    if (q.matchCase) p.set('match_case', '1');
    if (q.ignoreAccents) p.set('ignore_accents', '1');
    return p;
  }

  // ---- geometry --------------------------------------------------------

  const pageCount = () => (state.doc ? state.doc.pages : 0);
  const pageWidth = () => state.doc.page_width_pt * state.scale;
  const pageHeight = () => state.doc.page_height_pt * state.scale;
  const step = () => pageHeight() + GAP;
  const fullHeight = () => PAD + pageCount() * step();
  const viewHeight = () => el.viewer.clientHeight;
  const maxVirtual = () => Math.max(0, fullHeight() - viewHeight());
  const pageTop = (i) => PAD + i * step();

  // A very long document is taller than a browser's scroll area: the
  // scroll bar then stands for the layout at a smaller scale. Small moves
  // (wheel, keys) move the view by as much as they scroll, so that
  // reading feels the same; the scroll bar dragged moves it in proportion.
  function physicalHeight() { return Math.min(fullHeight(), MAX_HEIGHT); }
  function ratio() {
    const phys = physicalHeight() - viewHeight();
    return phys > 0 ? maxVirtual() / phys : 1;
  }

  function onScroll() {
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

  function scrollToVirtual(v) {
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
  function physicalTop(i) {
    return el.viewer.scrollTop + (pageTop(i) - state.virtual);
  }

  // ---- pages -------------------------------------------------------------

  function layout() {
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
    if (atTop !== state.current || el.pageNumber.value === '') setCurrent(atTop);
  }

  function makePage(i) {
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

  async function pictureFailed(i, label) {
    // The picture's own answer says why.
    try {
      await api(pictureUrl(i));
    } catch (e) {
      label.className = 'label error';
      label.textContent = e.message;
    }
  }

  function textOf(i) {
    let p = state.texts.get(i);
    if (!p) {
      p = api(`${docPath()}/pages/${i + 1}/text?${gen()}`).then((t) => t.runs);
      p.catch(() => state.texts.delete(i));
      state.texts.set(i, p);
      if (state.texts.size > 200) state.texts.delete(state.texts.keys().next().value);
    }
    return p;
  }

  const measure = document.createElement('canvas').getContext('2d');

  async function fillText(i, layer) {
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
        frag.appendChild(document.createElement('br'));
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

  function hitsOf(i) {
    const q = state.query;
    let p = state.hits.get(i);
    if (!p) {
      p = api(`${docPath()}/pages/${i + 1}/hits?${queryParams(q)}&${gen()}`).then((h) => h.hits);
      p.catch(() => state.hits.delete(i));
      state.hits.set(i, p);
    }
    return p;
  }

  async function fillHits(i, box) {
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

  function refreshHits() {
    for (const [i, slot] of state.slots) {
      const box = slot.querySelector('.hits');
      if (state.query) fillHits(i, box); else box.replaceChildren();
    }
  }

  // Everything made for the old scale or scan goes.
  function rebuild() {
    for (const slot of state.slots.values()) slot.remove();
    state.slots.clear();
    layoutThumbs(true);
    layout();
  }

  // ---- the page number, jumps and history --------------------------------

  function setCurrent(i) {
    state.current = i;
    if (document.activeElement !== el.pageNumber) el.pageNumber.value = String(i + 1);
    for (const [k, t] of state.thumbSlots) t.classList.toggle('current', k === i);
    revealThumb(i);
    if (!el.infoPanel.hidden) showInfo();
  }

  function goToPage(i, { push = true, offset = 0 } = {}) {
    if (!state.doc) return;
    i = Math.max(0, Math.min(pageCount() - 1, i));
    scrollToVirtual(pageTop(i) - PAD + offset);
    setCurrent(i);
    revealThumb(i);
    if (push) pushLocation(i);
  }

  function locationHash(i) {
    const p = new URLSearchParams();
    if (state.docs.length > 1) p.set('doc', String(state.doc.id));
    p.set('page', String(i + 1));
    if (state.query) p.set('find', state.query.text);
    return `#${p}`;
  }

  function pushLocation(i) {
    const hash = locationHash(i);
    if (location.hash !== hash) history.pushState({ page: i, doc: state.doc.id }, '', hash);
  }

  function readHash() {
    const p = new URLSearchParams(location.hash.slice(1));
    return {
      doc: parseInt(p.get('doc') || '', 10),
      page: parseInt(p.get('page') || '', 10),
      find: p.get('find'),
    };
  }

  window.addEventListener('popstate', async () => {
    const h = readHash();
    if (h.doc && state.doc && h.doc !== state.doc.id) await openDocument(h.doc);
    if (h.page) goToPage(h.page - 1, { push: false });
  });

  // ---- zoom --------------------------------------------------------------

  function fitScale(mode) {
    const w = el.viewer.clientWidth - 2 * GAP - 16;
    const h = viewHeight() - 2 * GAP;
    const byWidth = w / state.doc.page_width_pt;
    if (mode === 'width') return byWidth;
    return Math.min(byWidth, h / state.doc.page_height_pt);
  }

  function setZoom(mode) {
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

  function zoomBy(factor) {
    const now = state.scale / PT;
    const next = Math.max(0.25, Math.min(8, Math.round(now * factor * 100) / 100));
    setZoom(next);
  }

  // ---- thumbnails ----------------------------------------------------------

  const thumbHeight = () => (THUMB_WIDTH * state.doc.page_height_pt) / state.doc.page_width_pt;
  const thumbStep = () => thumbHeight() + THUMB_GAP;

  function layoutThumbs(reset) {
    if (!state.doc) return;
    if (reset) {
      for (const t of state.thumbSlots.values()) t.remove();
      state.thumbSlots.clear();
    }
    if (document.body.classList.contains('no-sidebar')) return;
    const n = pageCount();
    el.thumbs.style.height = `${n * thumbStep() + THUMB_GAP}px`;
    const top = el.sidebar.scrollTop;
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
      t.style.top = `${THUMB_GAP / 2 + i * thumbStep()}px`;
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
  }

  function revealThumb(i) {
    const top = i * thumbStep();
    if (top < el.sidebar.scrollTop || top + thumbStep() > el.sidebar.scrollTop + el.sidebar.clientHeight) {
      el.sidebar.scrollTop = top - el.sidebar.clientHeight / 3;
    }
    layoutThumbs(false);
  }

  // ---- find ----------------------------------------------------------------

  function readQuery() {
    const text = el.findText.value;
    if (!text) return null;
    return { text, matchCase: el.matchCase.checked, ignoreAccents: el.ignoreAccents.checked };
  }

  function sameQuery(a, b) {
    return a && b && a.text === b.text && a.matchCase === b.matchCase &&
      a.ignoreAccents === b.ignoreAccents;
  }

  function setQuery(q) {
    if (sameQuery(q, state.query)) return;
    state.query = q;
    state.hits.clear();
    state.hit = null;
    refreshHits();
  }

  function say(text, missing) {
    el.findStatus.textContent = text;
    el.findStatus.classList.toggle('missing', !!missing);
  }

  async function showHit(page, index) {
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
    say(`hit ${index + 1} of ${hits.length} on page ${page + 1}`);
    return true;
  }

  async function find(direction) {
    const q = readQuery();
    if (!q) {
      el.findbar.hidden = false;
      el.findText.focus();
      return;
    }
    setQuery(q);
    const doc = state.doc;
    try {
      const h = state.hit;
      if (h) {
        const hits = await hitsOf(h.page);
        if (direction === 'next' && h.index + 1 < hits.length) return void showHit(h.page, h.index + 1);
        if (direction === 'previous' && h.index > 0) return void showHit(h.page, h.index - 1);
      }
      const base = h ? h.page : state.current;
      const from = direction === 'next' ? (h ? base + 1 : base) : base;
      if (direction === 'next' && from >= pageCount()) {
        say(`no more hits after page ${base + 1}`, true);
        return;
      }
      say('searching…');
      const p = new URLSearchParams(queryParams(q));
      p.set('from', String(from + 1));
      p.set('direction', direction);
      p.set('g', String(doc.generation));
      const r = await api(`${docPath()}/find?${p}`);
      if (doc !== state.doc || !sameQuery(q, state.query)) return;
      if (!r.found) {
        if (direction === 'next') say(h ? `no more hits after page ${base + 1}` : `not found from page ${from + 1} on`, true);
        else say(`no more hits before page ${base + 1}`, true);
        return;
      }
      const page = r.page - 1;
      // From the current page, the first hit at or below the view's top.
      await showHit(page, direction === 'next' ? 0 : -1);
    } catch (e) {
      say(e.message, true);
    }
  }

  // ---- info, settings, PDF ---------------------------------------------------

  function openPanel(which) {
    const panels = [el.infoPanel, el.settingsPanel, el.pdfPanel];
    const opening = which.hidden;
    panels.forEach((p) => { p.hidden = true; });
    which.hidden = !opening;
    el.panel.hidden = !opening;
    if (state.zoomMode === 'width' || state.zoomMode === 'page') setZoom(state.zoomMode);
    if (opening && which === el.infoPanel) showInfo();
    if (opening && which === el.settingsPanel) fillSettings();
  }

  function definitions(list, pairs) {
    list.replaceChildren();
    for (const [k, v] of pairs) {
      const dt = document.createElement('dt');
      dt.textContent = k;
      const dd = document.createElement('dd');
      dd.textContent = v;
      list.append(dt, dd);
    }
  }

  async function recordOf(i) {
    const r = await api(`${docPath()}/index?from=${i + 1}&count=1`);
    return r.pages[0];
  }

  async function showInfo() {
    const i = state.current;
    $('info-page').textContent = `${i + 1} of ${pageCount()}`;
    const d = state.doc;
    definitions($('doc-list'), [
      ['File', d.name], ['Size', `${d.size.toLocaleString()} bytes`], ['Pages', d.pages.toLocaleString()],
      ['Code page', String(d.code_page)], ['Byte-order mark', d.bom],
      ['Paper', `${d.page_width_pt} × ${d.page_height_pt} pt`],
    ]);
    try {
      const r = await recordOf(i);
      if (i !== state.current) return;
      const spacing = r.line_spacing > 0 ? `${r.line_spacing} twips (${(1440 / r.line_spacing).toFixed(2)} lines per inch)` : String(r.line_spacing);
      definitions($('info-list'), [
        ['Pitch', r.cpi ? `${r.cpi} cpi` : `${r.point_size} pt`],
        ['Emphasis', r.emphasis ? 'yes' : 'no'],
        ['Spacing', spacing],
        ['Lines per page', String(r.lines_per_page)],
        ['Code page', String(r.code_page)],
        ['Start byte', r.start.toLocaleString()],
      ]);
    } catch (e) {
      definitions($('info-list'), [['Error', e.message]]);
    }
  }

  let codePagesLoaded = false;
  async function fillSettings() {
    const s = state.doc.settings;
    const select = $('set-code-page');
    if (!codePagesLoaded) {
      const r = await api('/api/code-pages');
      for (const c of r.code_pages) {
        const o = document.createElement('option');
        o.value = String(c.code_page);
        o.textContent = c.name ? `${c.code_page} ${c.name}` : String(c.code_page);
        select.appendChild(o);
      }
      codePagesLoaded = true;
    }
    select.value = s.code_page === null ? '' : String(s.code_page);
    $('set-lines-per-page').value = s.lines_per_page ?? '';
    $('set-lines-per-inch').value = s.lines_per_inch ?? '';
    $('set-point-size').value = s.point_size ?? '';
    const named = ['letter', 'a4', 'legal'].includes(s.paper.toLowerCase());
    $('set-paper').value = named ? s.paper.toLowerCase() : 'custom';
    $('set-paper-custom').value = named ? '' : s.paper;
    $('set-paper-custom-label').hidden = named;
    $('set-landscape').checked = s.landscape;
    $('settings-status').textContent = '';
  }

  function numberOrNull(id) {
    const v = $(id).value.trim();
    return v === '' ? null : Number(v);
  }

  async function rescan(path, body) {
    const r = await recordOf(state.current);
    body.byte = r.start;
    const info = await api(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    await showDocument(info, info.page - 1);
  }

  async function applySettings(ev) {
    ev.preventDefault();
    const paper = $('set-paper').value === 'custom' ? $('set-paper-custom').value.trim() : $('set-paper').value;
    const body = {
      code_page: numberOrNull('set-code-page'),
      lines_per_page: numberOrNull('set-lines-per-page'),
      lines_per_inch: numberOrNull('set-lines-per-inch'),
      point_size: numberOrNull('set-point-size'),
      paper,
      landscape: $('set-landscape').checked,
    };
    $('settings-status').textContent = 'scanning…';
    try {
      await rescan(`${docPath()}/settings`, body);
      $('settings-status').textContent = '';
    } catch (e) {
      $('settings-status').textContent = e.message;
    }
  }

  function downloadPdf(ev) {
    ev.preventDefault();
    let pages = '';
    if (document.querySelector('input[name="pdf-range"]:checked').value === 'range') {
      const from = parseInt($('pdf-from').value, 10);
      const to = parseInt($('pdf-to').value, 10);
      if (!(from >= 1 && to >= from && to <= pageCount())) {
        $('pdf-status').textContent = `give pages from 1 to ${pageCount()}, the first not after the last`;
        return;
      }
      pages = `${from}-${to}`;
    }
    $('pdf-status').textContent = '';
    const a = document.createElement('a');
    a.href = `${docPath()}/pdf?${new URLSearchParams({ pages, g: String(state.doc.generation) })}`;
    a.download = '';
    document.body.appendChild(a);
    a.click();
    a.remove();
  }

  // ---- a file that changed ----------------------------------------------------

  function showChanged() {
    if (state.changed) return;
    state.changed = true;
    el.noticeText.textContent = `${state.doc ? state.doc.name : 'The file'} has changed since it was read.`;
    el.notice.hidden = false;
  }

  async function poll() {
    if (!state.doc || state.changed) return;
    try {
      const info = await api(docPath());
      if (info.changed) showChanged();
    } catch (e) {
      // the next poll tries again
    }
  }

  async function reload() {
    try {
      await rescan(`${docPath()}/reload`, {});
      state.changed = false;
      el.notice.hidden = true;
    } catch (e) {
      el.noticeText.textContent = e.message;
    }
  }

  // ---- documents ------------------------------------------------------------------

  async function showDocument(info, page) {
    state.doc = info;
    state.texts.clear();
    state.hits.clear();
    state.hit = null;
    state.changed = !!info.changed;
    el.notice.hidden = !info.changed;
    if (info.changed) el.noticeText.textContent = `${info.name} has changed since it was read.`;
    el.pageCount.textContent = `of ${info.pages}`;
    el.title.textContent = info.name;
    document.title = `${info.name} – kxview`;
    el.documents.value = String(info.id);
    $('pdf-from').max = $('pdf-to').max = String(info.pages);
    $('pdf-from').value = '1';
    $('pdf-to').value = String(info.pages);
    state.scale = typeof state.zoomMode === 'number' ? state.zoomMode * PT : fitScale(state.zoomMode);
    rebuild();
    goToPage(page, { push: false });
    if (!el.infoPanel.hidden) showInfo();
  }

  async function openDocument(id, page = 0) {
    const info = await api(`/api/docs/${id}`);
    await showDocument(info, page);
  }

  async function start() {
    // The token stays in the cookie; the address bar keeps it no longer.
    const url = new URL(location.href);
    if (url.searchParams.has('token')) {
      url.searchParams.delete('token');
      history.replaceState(null, '', url.pathname + url.search + url.hash);
    }
    const r = await api('/api/docs');
    state.docs = r.documents;
    el.documents.replaceChildren(...state.docs.map((d) => {
      const o = document.createElement('option');
      o.value = String(d.id);
      o.textContent = `${d.name} (${d.pages} pages)`;
      return o;
    }));
    el.documents.hidden = state.docs.length < 2;
    const h = readHash();
    const id = state.docs.some((d) => d.id === h.doc) ? h.doc : state.docs[0].id;
    await openDocument(id, h.page ? h.page - 1 : 0);
    history.replaceState({ page: state.current, doc: id }, '', locationHash(state.current));
    if (h.find) {
      el.findbar.hidden = false;
      el.findText.value = h.find;
      await find('next');
    }
    setInterval(poll, POLL_MS);
  }

  // ---- controls and keys -----------------------------------------------------------

  function scrollByView(direction) {
    scrollToVirtual(state.virtual + direction * (viewHeight() - 40));
  }

  function bind() {
    el.viewer.addEventListener('scroll', onScroll, { passive: true });
    el.sidebar.addEventListener('scroll', () => layoutThumbs(false), { passive: true });
    window.addEventListener('resize', () => {
      if (state.zoomMode === 'width' || state.zoomMode === 'page') setZoom(state.zoomMode); else layout();
      layoutThumbs(false);
    });
    $('first').onclick = () => goToPage(0);
    $('last').onclick = () => goToPage(pageCount() - 1);
    $('prev').onclick = () => goToPage(state.current - 1);
    $('next').onclick = () => goToPage(state.current + 1);
    el.pageNumber.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        const n = parseInt(el.pageNumber.value, 10);
        if (n >= 1) goToPage(n - 1);
        el.pageNumber.value = String(state.current + 1);
        el.viewer.focus();
      } else if (e.key === 'Escape') {
        el.pageNumber.value = String(state.current + 1);
        el.viewer.focus();
      }
    });
    el.pageNumber.addEventListener('focus', () => el.pageNumber.select());
    el.pageNumber.addEventListener('blur', () => { el.pageNumber.value = String(state.current + 1); });
    $('zoom-in').onclick = () => zoomBy(1.25);
    $('zoom-out').onclick = () => zoomBy(0.8);
    el.zoom.onchange = () => {
      const v = el.zoom.value;
      if (v !== 'custom') setZoom(v === 'width' || v === 'page' ? v : Number(v));
    };
    $('sidebar-toggle').onclick = () => {
      const off = document.body.classList.toggle('no-sidebar');
      $('sidebar-toggle').setAttribute('aria-pressed', String(!off));
      if (state.zoomMode === 'width' || state.zoomMode === 'page') setZoom(state.zoomMode);
      layoutThumbs(true);
    };
    $('find-toggle').onclick = () => {
      el.findbar.hidden = !el.findbar.hidden;
      if (!el.findbar.hidden) el.findText.focus();
    };
    $('find-next').onclick = () => find('next');
    $('find-prev').onclick = () => find('previous');
    el.findText.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        find(e.shiftKey ? 'previous' : 'next');
      } else if (e.key === 'Escape') {
        el.findbar.hidden = true;
        el.viewer.focus();
      }
    });
    const requery = () => { say(''); setQuery(readQuery()); };
    el.findText.addEventListener('input', requery);
    el.matchCase.onchange = requery;
    el.ignoreAccents.onchange = requery;
    $('info-toggle').onclick = () => openPanel(el.infoPanel);
    $('settings-toggle').onclick = () => openPanel(el.settingsPanel);
    $('pdf-toggle').onclick = () => openPanel(el.pdfPanel);
    $('settings-form').addEventListener('submit', applySettings);
    $('set-paper').onchange = () => { $('set-paper-custom-label').hidden = $('set-paper').value !== 'custom'; };
    $('pdf-form').addEventListener('submit', downloadPdf);
    $('notice-reload').onclick = reload;
    el.documents.onchange = async () => {
      await openDocument(parseInt(el.documents.value, 10));
      pushLocation(0);
    };

    document.addEventListener('keydown', (e) => {
      const t = e.target;
      if (t instanceof HTMLInputElement || t instanceof HTMLSelectElement || t instanceof HTMLTextAreaElement) return;
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      if (state.gPending && /^[0-9]$/.test(e.key)) {
        state.gPending = false;
        el.pageNumber.focus();
        el.pageNumber.value = e.key;
        e.preventDefault();
        return;
      }
      state.gPending = false;
      switch (e.key) {
        case 'PageDown': case ' ':
          scrollByView(e.shiftKey ? -1 : 1); break;
        case 'PageUp':
          scrollByView(-1); break;
        case 'Home': goToPage(0); break;
        case 'End': goToPage(pageCount() - 1); break;
        case 'g': state.gPending = true; break;
        case '/':
          el.findbar.hidden = false;
          el.findText.focus();
          el.findText.select();
          break;
        case 'n': find('next'); break;
        case 'N': find('previous'); break;
        case '+': case '=': zoomBy(1.25); break;
        case '-': zoomBy(0.8); break;
        default: return;
      }
      e.preventDefault();
    });
  }

  bind();
  start().catch((e) => {
    el.noticeText.textContent = e.message;
    $('notice-reload').hidden = true;
    el.notice.hidden = false;
  });
})();
