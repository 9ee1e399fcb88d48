// kxview serve in a real browser: paging, jumps and history, zoom, find
// with its highlight over the hit's text, copying text, the settings, the
// PDF download, a file that changes, and a real document.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kxview-browser-'));
// "needle" on pages 3, 7 and 8 of 12.
const needlePages = new Set([3, 7, 8]);
const needles = path.join(work, 'needles.txt');
fs.writeFileSync(needles, Array.from({ length: 12 }, (_, i) =>
  `page ${i + 1} of the test\n${needlePages.has(i + 1) ? 'a needle in the hay\n' : ''}`).join('\f'));

let browser;
let server;

before(async () => {
  browser = await h.launch();
  server = await h.serve([path.join(h.samples, 'report.prn'), path.join(h.samples, 'listing437.txt'), needles],
    ['--code-page', '1252']);
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
});

test('the start line names the documents and a loopback address with a token', () => {
  assert.match(server.line, /^kxview: serving 3 documents at http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/);
});

test('the viewer lists the documents and pages through the first', async () => {
  const { context, page, errors } = await h.openViewer(browser, server.url);
  try {
    const options = await page.$$eval('#documents option', (o) => o.map((x) => x.textContent));
    assert.deepEqual(options.map((o) => o.split(' (')[0]), ['report.prn', 'listing437.txt', 'needles.txt']);
    assert.equal(await page.textContent('#page-count'), 'of 4');
    assert.equal(await h.pageBox(page), '1');
    // The token has left the address bar; the cookie carries it.
    assert.ok(!page.url().includes('token='));
    await page.click('#next');
    await h.waitForPage(page, 2);
    await page.click('#last');
    await h.waitForPage(page, 4);
    await page.click('#viewer');
    await page.keyboard.press('Home');
    await h.waitForPage(page, 1);
    await page.keyboard.press('PageDown');
    await page.keyboard.press('PageDown');
    assert.ok(Number(await h.pageBox(page)) >= 2, 'PageDown moves on');
    await page.keyboard.press('g');
    await page.keyboard.type('3');
    await page.keyboard.press('Enter');
    await h.waitForPage(page, 3);
    // The picture of a page in view is drawn.
    await page.waitForFunction(() => [...document.querySelectorAll('.page[data-page="3"] img')]
      .some((i) => i.complete && i.naturalWidth > 0));
    // Back goes through the jumps.
    await page.goBack();
    await page.waitForFunction(() => location.hash.includes('page=1'));
    await page.screenshot({ path: path.join(h.shots, 'report.png') });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('zoom in and out, fit width and fit page', async () => {
  const { context, page } = await h.openViewer(browser, server.url);
  try {
    const width = () => page.$eval('.page', (p) => p.getBoundingClientRect().width);
    const fitWidth = await width();
    await page.click('#zoom-in');
    const zoomed = await width();
    assert.ok(zoomed > fitWidth * 1.2, `${zoomed} after zoom in, ${fitWidth} before`);
    await page.click('#viewer');
    await page.keyboard.press('-');
    await page.keyboard.press('-');
    assert.ok((await width()) < zoomed);
    await page.selectOption('#zoom', 'page');
    const box = await page.$eval('.page', (p) => p.getBoundingClientRect().height);
    const view = await page.$eval('#viewer', (v) => v.clientHeight);
    assert.ok(box <= view, `a page of ${box} in a view of ${view}`);
    await page.selectOption('#zoom', 'width');
    assert.ok(Math.abs((await width()) - fitWidth) < 1);
  } finally {
    await context.close();
  }
});

// The box of the current hit and the place of its characters in the text
// layer, both on the screen.
async function hitAndText(page, word) {
  return page.evaluate((w) => {
    const box = document.querySelector('.hits div.current');
    const slot = box.closest('.page');
    for (const span of slot.querySelectorAll('.text-layer span')) {
      const at = span.textContent.toLowerCase().indexOf(w);
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(span.firstChild, at);
      range.setEnd(span.firstChild, at + w.length);
      const r = range.getBoundingClientRect();
      const b = box.getBoundingClientRect();
      return { page: slot.dataset.page, box: [b.left, b.top, b.width, b.height], text: [r.left, r.top, r.width, r.height] };
    }
    return null;
  }, word);
}

// Across, the box spans the hit's characters; down, it stands on their
// line (the glyphs' own box is taller than the printer's line cell).
function assertOver(at) {
  const [bx, by, bw, bh] = at.box;
  const [tx, ty, tw, th] = at.text;
  assert.ok(Math.abs(bx - tx) < 2.5 && Math.abs(bw - tw) < 2.5, `box ${at.box} across text ${at.text}`);
  assert.ok(Math.abs(by + bh / 2 - (ty + th / 2)) < bh / 2, `box ${at.box} on the line of text ${at.text}`);
}

test('find goes from hit to hit, highlights each over its text and says when there are no more', async () => {
  const { context, page } = await h.openViewer(browser, server.url, '#doc=3&page=1');
  try {
    await page.keyboard.press('/');
    await page.keyboard.type('needle');
    await page.keyboard.press('Enter');
    const seen = [];
    for (const expected of [3, 7, 8]) {
      await page.waitForFunction((n) => document.getElementById('find-status').textContent.endsWith(`page ${n}`), expected);
      await page.waitForSelector(`.page[data-page="${expected}"] .hits div.current`);
      const at = await hitAndText(page, 'needle');
      assert.ok(at, `a text span holds the hit on page ${expected}`);
      assert.equal(at.page, String(expected));
      assertOver(at);
      seen.push(Number(await h.pageBox(page)));
      if (expected === 7) await page.screenshot({ path: path.join(h.shots, 'find.png') });
      await page.click('#find-next');
    }
    assert.deepEqual(seen, [3, 7, 8]);
    await page.waitForFunction(() => document.getElementById('find-status').textContent === 'no more hits after page 8');
    await page.click('#viewer');
    await page.keyboard.press('Shift+N');
    await page.waitForFunction(() => document.getElementById('find-status').textContent.endsWith('page 7'));
    assert.equal(await h.pageBox(page), '7');
  } finally {
    await context.close();
  }
});

test('a link opens at a page and a search', async () => {
  const { context, page } = await h.openViewer(browser, server.url, '#doc=3&page=5&find=needle');
  try {
    await page.waitForFunction(() => document.getElementById('find-status').textContent.endsWith('page 7'));
    assert.equal(await h.pageBox(page), '7');
    assert.equal(await page.inputValue('#find-text'), 'needle');
  } finally {
    await context.close();
  }
});

test('the text layer is selected and copied as the page text', async () => {
  const { context, page } = await h.openViewer(browser, server.url);
  try {
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(server.url).origin });
    await page.waitForSelector('.page[data-page="1"] .text-layer span');
    await page.evaluate(() => {
      const layer = document.querySelector('.page[data-page="1"] .text-layer');
      const range = document.createRange();
      range.selectNodeContents(layer);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    await page.keyboard.press('Control+C');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    const expected = h.kxviewText(path.join(h.samples, 'report.prn'), ['--pages', '1', '--code-page', '1252']);
    const lines = (s) => s.split(/[\n\f]/).map((l) => l.trim()).filter((l) => l !== '');
    assert.deepEqual(lines(copied), lines(expected));
  } finally {
    await context.close();
  }
});

test('blank lines between paragraphs and the blanks of a tab copy out from the text layer', async () => {
  const file = path.join(work, 'paragraphs.txt');
  fs.writeFileSync(file, 'first paragraph\nits second line\n\nsecond paragraph\n\n\nthird\tafter a tab\n');
  const own = await h.serve([file]);
  const { context, page } = await h.openViewer(browser, own.url);
  try {
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(own.url).origin });
    await page.waitForSelector('.page[data-page="1"] .text-layer span');
    await page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.querySelector('.page[data-page="1"] .text-layer'));
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    await page.keyboard.press('Control+C');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    const text = copied.split('\n').map((l) => l.trimEnd()).join('\n').trim();
    assert.equal(text, 'first paragraph\nits second line\n\nsecond paragraph\n\n\nthird   after a tab');
  } finally {
    await context.close();
    own.stop();
  }
});

test('a code page chosen in the settings draws the page again in it', async () => {
  const { context, page } = await h.openViewer(browser, server.url, '#doc=2&page=1');
  try {
    const layerText = () => page.$$eval('.page[data-page="1"] .text-layer span', (s) => s.map((x) => x.textContent).join('\n'));
    await page.waitForSelector('.page[data-page="1"] .text-layer span');
    assert.ok((await layerText()).includes('ÉÍÍ'), 'read as code page 1252 first');
    await page.click('#settings-toggle');
    await page.selectOption('#set-code-page', '437');
    await page.click('#settings-apply');
    await page.waitForFunction(() => [...document.querySelectorAll('.page[data-page="1"] .text-layer span')]
      .some((s) => s.textContent.includes('╔')));
    const expected = h.kxviewText(path.join(h.samples, 'listing437.txt'), ['--pages', '1', '--code-page', '437']);
    const squeeze = (s) => s.replace(/\s+/g, '');
    assert.equal(squeeze(await layerText()), squeeze(expected));
    await page.waitForFunction(() => [...document.querySelectorAll('.page[data-page="1"] img')].some((i) => i.complete && i.naturalWidth > 0));
    await page.screenshot({ path: path.join(h.shots, 'settings.png') });
    // Back to the code page of the other tests.
    await page.selectOption('#set-code-page', '1252');
    await page.click('#settings-apply');
    await page.waitForFunction(() => [...document.querySelectorAll('.page[data-page="1"] .text-layer span')]
      .some((s) => s.textContent.includes('ÉÍÍ')));
  } finally {
    await context.close();
  }
});

test('a range of pages downloads as a PDF of those pages', async () => {
  const { context, page } = await h.openViewer(browser, server.url);
  try {
    await page.click('#pdf-toggle');
    await page.check('input[name="pdf-range"][value="range"]');
    await page.fill('#pdf-from', '2');
    await page.fill('#pdf-to', '3');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#pdf-download')]);
    const file = path.join(work, 'range.pdf');
    await download.saveAs(file);
    const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
    assert.match(info, /^Pages:\s+2$/m);
    assert.match(download.suggestedFilename(), /^report-2-3\.pdf$/);
  } finally {
    await context.close();
  }
});

test('a file that changes while shown is told, and reloaded at the reader\'s place', async () => {
  const file = path.join(work, 'changing.txt');
  fs.writeFileSync(file, 'first\fsecond\f');
  const own = await h.serve([file]);
  const { context, page } = await h.openViewer(browser, own.url);
  try {
    assert.equal(await page.textContent('#page-count'), 'of 2');
    fs.writeFileSync(file, 'first\fsecond\fthird\f');
    const later = new Date(Date.now() + 5000);
    fs.utimesSync(file, later, later);
    await page.waitForSelector('#notice:not([hidden])', { timeout: 15000 });
    assert.match(await page.textContent('#notice-text'), /has changed/);
    await page.click('#notice-reload');
    await page.waitForSelector('#notice', { state: 'hidden' });
    assert.equal(await page.textContent('#page-count'), 'of 3');
  } finally {
    await context.close();
    own.stop();
  }
});

test('a real document: a jump far in, a search, thumbnails', async (t) => {
  const rfc = path.join(h.realdata, 'rfc', 'rfc2616.txt');
  if (!fs.existsSync(rfc)) {
    t.skip(`${rfc} is absent`);
    return;
  }
  const own = await h.serve([rfc]);
  const { context, page, errors } = await h.openViewer(browser, own.url, '#page=120&find=Content-Length');
  try {
    await page.waitForFunction(() => document.getElementById('find-status').textContent.startsWith('hit'), null, { timeout: 20000 });
    const at = Number(await h.pageBox(page));
    assert.ok(at >= 120, `the first hit from page 120 is on page ${at}`);
    const total = Number((await page.textContent('#page-count')).replace('of ', ''));
    assert.ok(total > 150);
    const hit = await hitAndText(page, 'content-length');
    assertOver(hit);
    await page.waitForFunction(() => [...document.querySelectorAll('.thumb.current img')].some((i) => i.complete && i.naturalWidth > 0));
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(h.shots, 'rfc2616.png') });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    own.stop();
  }
});

test('a document of 40,000 pages keeps only the pages in view, and reaches its last page', async () => {
  const file = path.join(work, 'long.txt');
  const parts = [];
  for (let i = 1; i <= 40000; i++) parts.push(`page ${i} of the long one\n${i === 31207 ? 'TOTAL here\n' : ''}`);
  fs.writeFileSync(file, parts.join('\f'));
  const own = await h.serve([file]);
  const { context, page } = await h.openViewer(browser, own.url);
  try {
    assert.equal(await page.textContent('#page-count'), 'of 40000');
    const made = () => page.$$eval('.page', (p) => p.length);
    assert.ok((await made()) <= 4, `${await made()} pages made at the start`);
    await page.click('#viewer');
    await page.keyboard.press('End');
    await h.waitForPage(page, 40000);
    await page.waitForFunction(() => [...document.querySelectorAll('.page[data-page="40000"] .text-layer span')]
      .some((s) => s.textContent === 'page 40000 of the long one'));
    assert.ok((await made()) <= 4);
    // Scrolling by the wheel from a jump far in moves page by page.
    await page.keyboard.press('g');
    await page.keyboard.type('20000');
    await page.keyboard.press('Enter');
    await h.waitForPage(page, 20000);
    await page.mouse.move(640, 500);
    for (let k = 0; k < 5; k++) {
      await page.mouse.wheel(0, 400);
      await page.waitForTimeout(60);
    }
    const after = Number(await h.pageBox(page));
    assert.ok(after >= 20001 && after <= 20004, `2000 pixels of wheel from page 20000 reach page ${after}`);
    await page.keyboard.press('n');
    // n without a search opens the find bar; a search from here finds page 31207.
    await page.fill('#find-text', 'total');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('find-status').textContent.endsWith('page 31207'));
    assert.ok((await made()) <= 4);
  } finally {
    await context.close();
    own.stop();
  }
});
