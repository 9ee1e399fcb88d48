// The side panels (page info, settings, PDF), a file that changed, and
// the documents shown, each once its scan has ended.

import { $, POLL_MS, PT, api, docPath, el, on, state } from './core.js';
import { pageCount, rebuild } from './layout.js';
import { fitScale, goToPage, locationHash, readHash, setZoom } from './navigation.js';
import { find, say, showCount } from './find.js';
import { anyScanning, fillDocuments, hideScan, waitForScan } from './scan.js';

// ---- info, settings, PDF ---------------------------------------------------

// Opens `which` (or closes it when it is open, unless `stay`).
export function openPanel(which, stay = false) {
  if (!state.doc) return;
  const panels = [el.infoPanel, el.settingsPanel, el.pdfPanel];
  const opening = stay || which.hidden;
  panels.forEach((p) => { p.hidden = true; });
  which.hidden = !opening;
  el.panel.hidden = !opening;
  if (state.zoomMode === 'width' || state.zoomMode === 'page') setZoom(state.zoomMode);
  if (opening && which === el.infoPanel) showInfo();
  if (opening && which === el.settingsPanel) fillSettings();
}

export function definitions(list, pairs) {
  list.replaceChildren();
  for (const [k, v] of pairs) {
    const dt = document.createElement('dt');
    dt.textContent = k;
    const dd = document.createElement('dd');
    dd.textContent = v;
    list.append(dt, dd);
  }
}

export async function recordOf(i) {
  const r = await api(`${docPath()}/index?from=${i + 1}&count=1`);
  return r.pages[0];
}

export async function showInfo() {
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

export let codePagesLoaded = false;
export async function fillSettings() {
  const s = state.doc.settings;
  const select = $('set-code-page');
  if (!codePagesLoaded) {
    const r = await api('api/code-pages');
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

export function numberOrNull(id) {
  const v = $(id).value.trim();
  return v === '' ? null : Number(v);
}

export async function rescan(path, body) {
  const r = await recordOf(state.current);
  body.byte = r.start;
  const info = await api(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  await showDocument(info, info.page - 1);
}

export async function applySettings(ev) {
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

// The range the PDF panel names: '' for the whole document, null when
// it is not one.
function pdfRange() {
  if (document.querySelector('input[name="pdf-range"]:checked').value !== 'range') return '';
  const from = parseInt($('pdf-from').value, 10);
  const to = parseInt($('pdf-to').value, 10);
  if (!(from >= 1 && to >= from && to <= pageCount())) {
    $('pdf-status').textContent = `give pages from 1 to ${pageCount()}, the first not after the last`;
    return null;
  }
  return `${from}-${to}`;
}

const pdfUrl = (pages, inline) => `${docPath()}/pdf?${new URLSearchParams({
  pages, g: String(state.doc.generation), ...(inline ? { inline: '1' } : {}),
})}`;

export function downloadPdf(ev) {
  ev.preventDefault();
  const pages = pdfRange();
  if (pages === null) return;
  $('pdf-status').textContent = '';
  const a = document.createElement('a');
  a.href = pdfUrl(pages, false);
  a.download = '';
  document.body.appendChild(a);
  a.click();
  a.remove();
}

// The most pages printed at once without asking for a range: a PDF of
// more takes long to make.
const PRINT_MOST = 1000;

// Opens the PDF of the panel's range, for the browser's own viewer to
// print: the document's pages as they are, not the page on screen.
export function printRange() {
  const pages = pdfRange();
  if (pages === null) return;
  $('pdf-status').textContent = '';
  window.open(pdfUrl(pages, true), '_blank');
}

export function printDocument() {
  if (!state.doc) return;
  if (pageCount() <= PRINT_MOST) {
    window.open(pdfUrl('', true), '_blank');
    return;
  }
  // A long document: from the page shown, as many as the panel is given.
  openPanel(el.pdfPanel, true);
  document.querySelector('input[name="pdf-range"][value="range"]').checked = true;
  $('pdf-from').value = String(state.current + 1);
  $('pdf-to').value = String(Math.min(pageCount(), state.current + PRINT_MOST));
  $('pdf-status').textContent = `choose the pages to print, up to ${PRINT_MOST} at once`;
  $('pdf-print').focus();
}

// ---- a file that changed ----------------------------------------------------

export function showChanged() {
  if (state.changed) return;
  state.changed = true;
  el.noticeText.textContent = `${state.doc ? state.doc.name : 'The file'} has changed since it was read.`;
  el.notice.hidden = false;
}

export async function poll() {
  // The list tells how far the other documents' scans have come.
  if (anyScanning() && state.opening === (state.doc && state.doc.id)) {
    try {
      fillDocuments((await api('api/docs')).documents);
    } catch (e) {
      // the next poll tries again
    }
  }
  if (!state.doc || state.changed) return;
  try {
    const info = await api(docPath());
    if (info.changed) showChanged();
  } catch (e) {
    // the next poll tries again
  }
}

export async function reload() {
  try {
    await rescan(`${docPath()}/reload`, {});
    state.changed = false;
    el.notice.hidden = true;
  } catch (e) {
    el.noticeText.textContent = e.message;
  }
}

// ---- documents ------------------------------------------------------------------

export async function showDocument(info, page) {
  hideScan();
  state.opening = info.id;
  state.doc = info;
  state.texts.clear();
  state.hits.clear();
  state.hit = null;
  // What the find bar said was of the pages before.
  state.count = null;
  say('');
  showCount();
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

// Shows document `id` at `page`, once its scan has ended; answers false
// when it could not be shown (its scan failed, or another document was
// chosen meanwhile).
export async function openDocument(id, page = 0) {
  state.opening = id;
  let info = await api(`api/docs/${id}`);
  if (info.state !== 'ready') {
    state.doc = null;
    info = await waitForScan(id);
    if (!info || state.opening !== id) return false;
  }
  await showDocument(info, page);
  return true;
}

// A scan that failed, tried again as the file is now.
export async function retryScan() {
  const id = state.opening;
  try {
    const info = await api(`api/docs/${id}/reload`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '{}',
    });
    if (state.opening === id) await showDocument(info, 0);
  } catch (e) {
    if (state.opening === id) $('scan-error').textContent = e.message;
  }
}

export async function start() {
  // The token stays in the cookie; the address bar keeps it no longer.
  const url = new URL(location.href);
  if (url.searchParams.has('token')) {
    url.searchParams.delete('token');
    history.replaceState(null, '', url.pathname + url.search + url.hash);
  }
  const r = await api('api/docs');
  // Served with an archive and no document open yet: its search first.
  if (!r.documents.length) {
    location.replace('archive.html');
    return;
  }
  fillDocuments(r.documents);
  const h = readHash();
  const id = state.docs.some((d) => d.id === h.doc) ? h.doc : state.docs[0].id;
  setInterval(poll, POLL_MS);
  if (!(await openDocument(id, h.page ? h.page - 1 : 0))) return;
  history.replaceState({ page: state.current, doc: id }, '', locationHash(state.current));
  if (h.find) {
    el.findbar.hidden = false;
    el.findText.value = h.find;
    await find('next');
  }
}

on('changed', () => showChanged());
on('current', () => { if (!el.infoPanel.hidden) showInfo(); });

window.addEventListener('popstate', async () => {
  const h = readHash();
  if (h.doc && state.doc && h.doc !== state.doc.id) await openDocument(h.doc);
  if (h.page) goToPage(h.page - 1, { push: false });
});
