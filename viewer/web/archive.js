// The archive's search page: the text is searched for in every file of the
// archive, the lines with a hit come a hundred at a time, and a click
// opens the document at the hit's page with the hit highlighted.

const $ = (id) => document.getElementById(id);
const form = $('archive-form');
const input = $('archive-text');
const results = $('archive-results');
const more = $('archive-more');
const status = $('archive-status');

let query = null;   // {text, matchCase, ignoreAccents}
let offset = 0;     // lines shown so far

async function api(path) {
  const res = await fetch(path, { credentials: 'same-origin' });
  const type = res.headers.get('Content-Type') || '';
  const body = type.startsWith('application/json') ? await res.json() : null;
  if (!res.ok) throw new Error(body && body.error ? body.error : `the server answered ${res.status}`);
  return body;
}

function say(text, missing) {
  status.textContent = text;
  status.classList.toggle('missing', !!missing);
}

// The line's text with each hit in a <mark>; hits are counted in UTF-16
// units, as JavaScript counts.
function lineWithHits(r) {
  const span = document.createElement('span');
  span.className = 'line';
  let at = 0;
  for (const h of r.hits) {
    if (h.column < at) continue;
    span.append(r.text.slice(at, h.column));
    const m = document.createElement('mark');
    m.textContent = r.text.slice(h.column, h.column + h.length);
    span.append(m);
    at = h.column + h.length;
  }
  span.append(r.text.slice(at));
  return span;
}

async function openHit(r) {
  try {
    const doc = await api(`api/archive/open?${new URLSearchParams({ path: r.path })}`);
    const p = new URLSearchParams({ doc: String(doc.id), page: String(r.page), find: query.text });
    location.href = `./#${p}`;
  } catch (e) {
    say(e.message, true);
  }
}

function show(r) {
  const li = document.createElement('li');
  const a = document.createElement('a');
  a.href = '#';
  a.className = 'hit';
  const where = document.createElement('span');
  where.className = 'where';
  where.textContent = `${r.path}:${r.page}:${r.line}`;
  where.title = r.path;
  a.append(where, lineWithHits(r));
  a.onclick = (e) => { e.preventDefault(); openHit(r); };
  li.append(a);
  results.append(li);
}

async function load() {
  const q = query;
  const p = new URLSearchParams({ text: q.text, offset: String(offset) });
  if (q.matchCase) p.set('match_case', '1');
  if (q.ignoreAccents) p.set('ignore_accents', '1');
  say('searching…');
  more.hidden = true;
  try {
    const r = await api(`api/archive/search?${p}`);
    if (q !== query) return;
    r.results.forEach(show);
    offset += r.results.length;
    more.hidden = !r.more;
    const errors = r.errors.length ? `; ${r.errors.length} file(s) could not be read` : '';
    if (offset === 0) say(`not found${errors}`, true);
    else say(`${offset}${r.more ? '+' : ''} line${offset === 1 ? '' : 's'} with a hit${errors}`);
  } catch (e) {
    say(e.message, true);
  }
}

form.addEventListener('submit', (e) => {
  e.preventDefault();
  if (!input.value) return;
  query = { text: input.value, matchCase: $('archive-case').checked, ignoreAccents: $('archive-accents').checked };
  offset = 0;
  results.replaceChildren();
  load();
});
more.onclick = () => load();

// The token stays in the cookie; the address bar keeps it no longer.
const url = new URL(location.href);
if (url.searchParams.has('token')) {
  url.searchParams.delete('token');
  history.replaceState(null, '', url.pathname + url.search + url.hash);
}
