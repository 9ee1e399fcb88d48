// A large file in a real browser: the server answers while it scans, the
// page shows a bar of the scan's progress and then the document, other
// documents are shown meanwhile, and a scan that fails says why.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kxview-scan-'));

// `size` bytes with a page of text every 64 KiB and NUL bytes between,
// left as holes: made at once and costing the disk nothing, while the
// scan still reads and decodes every byte.
function largeFile(name, size) {
  const file = path.join(work, name);
  const fd = fs.openSync(file, 'w');
  fs.ftruncateSync(fd, size);
  const piece = Buffer.from(`${Array.from({ length: 40 }, (_, i) => `line ${i + 1} of a page`).join('\n')}\n\f`);
  for (let at = 0; at < size; at += 64 * 1024) fs.writeSync(fd, piece, 0, piece.length, at);
  fs.closeSync(fd);
  return file;
}

const GiB = 1024 * 1024 * 1024;
const large = largeFile('large.txt', 2 * GiB - 4096);
const small = path.join(work, 'small.txt');
fs.writeFileSync(small, 'a small file\fof two pages\n');

let browser;

before(async () => {
  browser = await h.launch();
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// The viewer of `url`, opened without waiting for a page.
async function openAtOnce(url) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // What the bar showed, each time it changed.
  await page.addInitScript(() => {
    window.seen = [];
    document.addEventListener('DOMContentLoaded', () => {
      const bar = document.getElementById('scan-progress');
      const note = () => window.seen.push({
        shown: !document.getElementById('scan').hidden, value: bar.value, max: bar.max,
        text: document.getElementById('scan-text').textContent,
      });
      new MutationObserver(note).observe(document.getElementById('scan'),
        { attributes: true, childList: true, subtree: true, characterData: true });
    });
  });
  await page.goto(url);
  return { context, page, errors };
}

test('a large file shows the progress of its scan, then its pages; another is shown meanwhile', async () => {
  const server = await h.serve([large, small], ['--code-page', '1252']);
  try {
    const { context, page, errors } = await openAtOnce(server.url);
    try {
      // The bar while the scan goes on, with the bytes and pages so far.
      await page.waitForFunction(() => {
        const bar = document.getElementById('scan-progress');
        return !document.getElementById('scan').hidden && bar.value > 0 && bar.value < bar.max;
      }, null, { timeout: 30000 });
      const text = await page.textContent('#scan-text');
      assert.match(text, /^[\d,.]+ MB of 2,048 MB \(\d+%\), [\d,]+ pages so far$/);
      assert.match(await page.textContent('#scan-title'), /^Scanning large\.txt$/);
      assert.equal(await page.getAttribute('#scan-progress', 'aria-labelledby'), 'scan-title');
      await page.screenshot({ path: path.join(h.shots, 'scan-progress.png') });
      // Each document tells where its scan stands in the list; the small
      // one can be read meanwhile.
      const options = await page.$$eval('#documents option', (o) => o.map((x) => x.textContent));
      assert.match(options[0], /^large\.txt \((scanning, \d+%|\d[\d,]* pages)\)$/);
      assert.equal(options[1], 'small.txt (2 pages)');
      await page.selectOption('#documents', '2');
      await page.waitForFunction(() => document.getElementById('page-count').textContent === 'of 2' &&
        document.querySelector('.page img') && document.querySelector('.page img').complete);
      assert.ok(await page.isHidden('#scan'));
      // Back to the large one: its progress again, or its pages once scanned.
      await page.selectOption('#documents', '1');
      await page.waitForFunction(() => document.getElementById('scan').hidden &&
        /^of [\d]+$/.test(document.getElementById('page-count').textContent) &&
        document.getElementById('page-count').textContent !== 'of 2' &&
        document.querySelector('.page img') && document.querySelector('.page img').complete,
      null, { timeout: 60000 });
      const info = await page.evaluate(async () => (await fetch('api/docs/1')).json());
      assert.equal(info.state, 'ready');
      assert.equal(await page.textContent('#page-count'), `of ${info.pages}`);
      assert.ok(info.pages > 30000, `${info.pages} pages`);
      assert.match((await page.$$eval('#documents option', (o) => o.map((x) => x.textContent)))[0],
        /^large\.txt \([\d,]+ pages\)$/);
      // The bar only grew while it was shown.
      const seen = (await page.evaluate(() => window.seen)).filter((s) => s.shown && s.text);
      assert.ok(seen.length >= 1);
      for (let i = 1; i < seen.length; i++) {
        if (seen[i].max === seen[i - 1].max) assert.ok(seen[i].value >= seen[i - 1].value, JSON.stringify(seen));
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  } finally {
    server.stop();
  }
});

test('a scan that fails says why in the page, and is tried again', async () => {
  // A line a page, in less memory than the records of its pages take.
  const many = path.join(work, 'many.txt');
  fs.writeFileSync(many, '\n'.repeat(400000));
  const server = await h.serve([many], ['--lines-per-page', '1', '--max-memory', '1M']);
  try {
    const { context, page, errors } = await openAtOnce(server.url);
    try {
      await page.waitForSelector('#scan-error', { state: 'visible', timeout: 30000 });
      assert.match(await page.textContent('#scan-title'), /^many\.txt could not be scanned$/);
      assert.match(await page.textContent('#scan-error'), /memory/);
      assert.equal(await page.getAttribute('#scan-error', 'role'), 'alert');
      assert.ok(await page.isHidden('#scan-progress'));
      await page.screenshot({ path: path.join(h.shots, 'scan-failed.png') });
      // Tried again, it fails again and says so.
      await page.click('#scan-retry');
      await page.waitForFunction(() => /could not be scanned|stays as it was/.test(
        document.getElementById('scan-error').textContent));
      assert.ok(await page.isVisible('#scan-error'));
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  } finally {
    server.stop();
  }
});
