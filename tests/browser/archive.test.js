// kxview serve --db in a real browser: a search over the whole archive,
// the hits a hundred at a time with the hit marked on its line, and a
// click that opens the file at the hit's page with the hit highlighted.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness');

const kxview = process.env.KXVIEW || path.join(__dirname, '../../build/bin/kxview');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kxview-archive-'));
const folder = path.join(work, 'reports');
fs.mkdirSync(path.join(folder, 'b'), { recursive: true });
// "walrus" once, on page 6 of b/second.txt; "ledger" on every line of
// every page, over 300 lines in all.
const report = (name, needlePage) => Array.from({ length: 10 }, (_, i) =>
  `${name} page ${i + 1}\n` + Array.from({ length: 12 }, (_, l) => `  ${l} ledger line\n`).join('') +
  (i + 1 === needlePage ? 'the walrus is here\n' : '')).join('\f');
fs.writeFileSync(path.join(folder, 'first.txt'), report('first', 0));
fs.writeFileSync(path.join(folder, 'b', 'second.txt'), report('second', 6));
fs.writeFileSync(path.join(folder, 'third.txt'), report('third', 0).slice(0, 1500));
const db = path.join(work, 'archive.db');
execFileSync(kxview, ['index', folder, '--db', db, '-q']);

let browser;
let server;

function serveArchive() {
  return new Promise((resolve, reject) => {
    const child = spawn(kxview, ['serve', '--db', db], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    const timer = setTimeout(() => reject(new Error(`kxview serve did not start: ${err}`)), 30000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /serving the archive .* and 0 documents at (http:\/\/\S+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({ url: m[1], stop: () => child.kill('SIGINT') });
      }
    });
    child.stderr.on('data', (d) => { err += d; });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`kxview serve ended with ${code}: ${err}`));
    });
  });
}

before(async () => {
  browser = await h.launch();
  server = await serveArchive();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
  fs.rmSync(work, { recursive: true, force: true });
});

async function searchFor(page, text) {
  await page.fill('#archive-text', text);
  await page.click('#archive-go');
  await page.waitForFunction(() => /with a hit|not found/.test(document.getElementById('archive-status').textContent));
}

test('a search, a click, and the page open with the hit highlighted', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    // No document is open yet: the address leads to the archive's search.
    await page.goto(server.url);
    await page.waitForURL(/archive\.html$/);
    await searchFor(page, 'walrus');
    const hits = await page.$$eval('#archive-results a', (a) => a.map((x) => ({
      where: x.querySelector('.where').textContent,
      marked: [...x.querySelectorAll('mark')].map((m) => m.textContent),
      line: x.querySelector('.line').textContent,
    })));
    assert.deepEqual(hits, [{
      where: `${path.join(folder, 'b', 'second.txt')}:6:14`,
      marked: ['walrus'],
      line: 'the walrus is here',
    }]);
    await page.screenshot({ path: path.join(h.shots, 'archive.png') });
    await page.click('#archive-results a');
    // The document opened on demand, at the hit's page, the hit highlighted.
    await page.waitForFunction(() => document.getElementById('find-status')?.textContent === 'hit 1 of 1 on page 6',
      null, { timeout: 20000 });
    assert.equal(await h.pageBox(page), '6');
    assert.equal(await page.textContent('#title'), 'second.txt');
    await page.waitForSelector('.page[data-page="6"] .hits div.current');
    await page.screenshot({ path: path.join(h.shots, 'archive-hit.png') });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the hits come a hundred at a time, in the order of the files and their pages', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    // A document is open now: the viewer shows it, and the search has its
    // own address.
    await page.goto(server.url);
    await page.waitForSelector('#title');
    await page.goto(new URL('archive.html', page.url()).href);
    await searchFor(page, 'ledger');
    const expected = execFileSync(kxview, ['search', '--db', db, '-q', '-i', 'ledger'], { encoding: 'utf8' })
      .trim().split('\n').map((l) => l.split(':').slice(0, 3).join(':'));
    const shown = () => page.$$eval('#archive-results .where', (w) => w.map((x) => x.textContent));
    assert.equal((await shown()).length, 100);
    assert.equal(await page.isVisible('#archive-more'), true);
    for (let n = 200; n < expected.length + 100; n += 100) {
      await page.click('#archive-more');
      await page.waitForFunction((k) => document.querySelectorAll('#archive-results li').length === k,
        Math.min(n, expected.length));
    }
    await page.waitForFunction(() => !document.getElementById('archive-status').textContent.includes('+'));
    assert.ok(expected.length > 300, `${expected.length} lines`);
    assert.deepEqual(await shown(), expected);
    assert.equal(await page.isVisible('#archive-more'), false);
    // A file that is not in the archive is not opened.
    const refused = await page.evaluate(async () => {
      const r = await fetch('api/archive/open?path=%2Fetc%2Fpasswd');
      return [r.status, (await r.json()).error];
    });
    assert.deepEqual(refused, [404, 'this file is not in the archive; search the archive for the files it holds']);
  } finally {
    await context.close();
  }
});

test('without the token the archive answers nothing', async () => {
  const bare = server.url.replace(/\?token=.*$/, '');
  const res = await fetch(`${bare}api/archive/search?text=walrus`);
  assert.equal(res.status, 403);
});
