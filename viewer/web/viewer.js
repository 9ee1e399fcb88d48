// kxview's page viewer: the controls and keys, and the start.

import { $, el, state } from './core.js';
import { layout, onScroll, pageCount, scrollToVirtual, viewHeight } from './layout.js';
import { goToPage, layoutThumbs, pushLocation, setZoom, zoomBy } from './navigation.js';
import { find, readQuery, say, setQuery } from './find.js';
import { applySettings, downloadPdf, openDocument, openPanel, printDocument, printRange, reload, retryScan, start } from './panels.js';

// ---- controls and keys -----------------------------------------------------------

export function scrollByView(direction) {
  scrollToVirtual(state.virtual + direction * (viewHeight() - 40));
}

export function bind() {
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
  el.wholeWords.onchange = requery;
  $('highlight-all').onchange = () => document.body.classList.toggle('hit-only', !$('highlight-all').checked);
  $('info-toggle').onclick = () => openPanel(el.infoPanel);
  $('settings-toggle').onclick = () => openPanel(el.settingsPanel);
  $('pdf-toggle').onclick = () => openPanel(el.pdfPanel);
  $('settings-form').addEventListener('submit', applySettings);
  $('set-paper').onchange = () => { $('set-paper-custom-label').hidden = $('set-paper').value !== 'custom'; };
  $('pdf-form').addEventListener('submit', downloadPdf);
  $('print').onclick = printDocument;
  $('pdf-print').onclick = printRange;
  $('notice-reload').onclick = reload;
  $('scan-retry').onclick = retryScan;
  el.documents.onchange = async () => {
    if (await openDocument(parseInt(el.documents.value, 10))) pushLocation(0);
  };

  document.addEventListener('keydown', (e) => {
    // The browser would print the page on screen, which holds a few pages
    // at most.
    if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'p') {
      e.preventDefault();
      printDocument();
      return;
    }
    const t = e.target;
    if (t instanceof HTMLInputElement || t instanceof HTMLSelectElement || t instanceof HTMLTextAreaElement) return;
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (state.gPending && /^[0-9]$/.test(e.key)) {
      state.gPending = false;
      el.pageNumber.focus();
      el.pageNumber.value = e.key;
      // Focus selects the box's text; when the digit equals the page shown
      // the value does not change and the selection would stay, so that
      // the next digit replaced this one.
      el.pageNumber.setSelectionRange(1, 1);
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
// A narrow window starts with the pages alone: the thumbnails would lie
// over them.
if (matchMedia('(max-width: 640px)').matches) {
  document.body.classList.add('no-sidebar');
  $('sidebar-toggle').setAttribute('aria-pressed', 'false');
}
start().catch((e) => {
  el.noticeText.textContent = e.message;
  $('notice-reload').hidden = true;
  el.notice.hidden = false;
});
