// A document whose scan has not ended: how far it has come, asked for
// again until it ends, and what went wrong when it failed; and the list
// of documents, each with where its scan stands.

import { $, api, el, state } from './core.js';

const SCAN_POLL_MS = 200;

const MB = 1024 * 1024;
function size(bytes) {
  if (bytes >= 10 * MB) return `${Math.round(bytes / MB).toLocaleString()} MB`;
  if (bytes >= MB) return `${(bytes / MB).toFixed(1)} MB`;
  return `${Math.round(bytes / 1024).toLocaleString()} KB`;
}

const percent = (s) => (s.total > 0 ? Math.floor((100 * s.bytes) / s.total) : 0);

// The label of a document in the list.
export function describe(d) {
  switch (d.state) {
    case 'scanning': return `${d.name} (scanning, ${percent(d.scan)}%)`;
    case 'waiting': return `${d.name} (waiting to be scanned)`;
    case 'failed': return `${d.name} (could not be scanned)`;
    default: return `${d.name} (${d.pages === 1 ? '1 page' : `${d.pages.toLocaleString()} pages`})`;
  }
}

export function fillDocuments(docs) {
  state.docs = docs;
  const selected = el.documents.value;
  el.documents.replaceChildren(...docs.map((d) => {
    const o = document.createElement('option');
    o.value = String(d.id);
    o.textContent = describe(d);
    return o;
  }));
  if (selected) el.documents.value = selected;
  el.documents.hidden = docs.length < 2;
}

export const anyScanning = () => state.docs.some((d) => d.state === 'scanning' || d.state === 'waiting');

// Shows where the scan of `d` stands, in place of the pages.
export function showScan(d) {
  document.body.classList.add('scanning');
  $('scan').hidden = false;
  el.documents.value = String(d.id);
  el.title.textContent = d.name;
  const bar = $('scan-progress');
  const failed = d.state === 'failed';
  bar.hidden = failed;
  bar.max = Math.max(1, d.scan.total);
  bar.value = d.scan.bytes;
  $('scan-title').textContent = failed ? `${d.name} could not be scanned` : `Scanning ${d.name}`;
  document.title = `${failed ? '' : `${percent(d.scan)}% `}${d.name} – kxview`;
  let text = '';
  if (d.state === 'waiting') {
    text = `Waiting for the scans of the files before it (${size(d.size)}).`;
  } else if (!failed) {
    const pages = d.scan.pages === 1 ? '1 page' : `${d.scan.pages.toLocaleString()} pages`;
    text = `${size(d.scan.bytes)} of ${size(d.scan.total)} (${percent(d.scan)}%), ${pages} so far`;
  }
  $('scan-text').textContent = text;
  $('scan-error').textContent = failed ? d.error : '';
  $('scan-error').hidden = !failed;
  $('scan-retry').hidden = !failed;
}

export function hideScan() {
  document.body.classList.remove('scanning');
  $('scan').hidden = true;
}

// Asks for the documents until the scan of document `id` has ended; the
// list and the progress shown meanwhile. Answers its info once it can be
// shown; null when it failed (as shown) or when another document was
// chosen meanwhile (state.opening).
export async function waitForScan(id) {
  for (;;) {
    let d;
    try {
      const r = await api('api/docs');
      fillDocuments(r.documents);
      d = r.documents.find((x) => x.id === id);
    } catch (e) {
      // The server may be busy for a moment; asked again below.
    }
    if (state.opening !== id) return null;
    if (d && d.state === 'ready') return api(`api/docs/${id}`);
    if (d) showScan(d);
    if (d && d.state === 'failed') return null;
    await new Promise((resolve) => { setTimeout(resolve, SCAN_POLL_MS); });
  }
}
