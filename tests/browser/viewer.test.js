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
      // Counted over the whole document.
      await page.waitForFunction((t) => document.getElementById('find-count').textContent === t,
        `${seen.length + 1} of 3`);
      const at = await hitAndText(page, 'needle');
      assert.ok(at, `a text span holds the hit on page ${expected}`);
      assert.equal(at.page, String(expected));
      assertOver(at);
      seen.push(Number(await h.pageBox(page)));
      if (expected === 7) await page.screenshot({ path: path.join(h.shots, 'find.png') });
      await page.click('#find-next');
    }
    assert.deepEqual(seen, [3, 7, 8]);
    // Past the last hit the search goes on from the start, and back past
    // the first from the end.
    const status = (text) => page.waitForFunction((t) => document.getElementById('find-status').textContent === t, text);
    await status('hit 1 of 1 on page 3 (from the start)');
    assert.equal(await h.pageBox(page), '3');
    await page.click('#viewer');
    await page.keyboard.press('Shift+N');
    await status('hit 1 of 1 on page 8 (from the end)');
    await page.keyboard.press('Shift+N');
    await page.waitForFunction(() => document.getElementById('find-status').textContent.endsWith('page 7'));
    assert.equal(await h.pageBox(page), '7');
    // A word that is nowhere is said to be so, wherever the search began.
    await page.fill('#find-text', 'haystack');
    await page.press('#find-text', 'Enter');
    await status('not found in the document');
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

test('g and a number go to that page, also when its first digit is the page shown', async () => {
  const { context, page } = await h.openViewer(browser, server.url, '#doc=3&page=1');
  try {
    for (const [from, keys, to] of [[1, '12', 12], [12, '1', 1], [1, '10', 10], [10, '11', 11]]) {
      await h.waitForPage(page, from);
      await page.click('#viewer');
      await page.keyboard.press('g');
      await page.keyboard.type(keys);
      await page.keyboard.press('Enter');
      await h.waitForPage(page, to);
    }
  } finally {
    await context.close();
  }
});

test('every button has a name a screen reader can say', async () => {
  const { context, page } = await h.openViewer(browser, server.url);
  try {
    const names = await page.$$eval('#toolbar button, #toolbar select, #findbar button', (all) => all.map((b) => ({
      id: b.id, name: (b.getAttribute('aria-label') || b.textContent).trim(),
    })));
    for (const { id, name } of names) assert.match(name, /^\p{L}[\p{L} ]*$/u, `${id} is named "${name}"`);
    for (const name of ['Thumbnails', 'First page', 'Previous page', 'Next page', 'Last page', 'Zoom in', 'Zoom out']) {
      assert.equal(await page.getByRole('button', { name, exact: true }).count(), 1, name);
    }
  } finally {
    await context.close();
  }
});

// The relative luminance of a CSS colour, from 0 (black) to 1 (white).
function luminance(css) {
  const [r, g, b] = css.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
}

test('a dark desktop gets dark panels and frame, and the pages stay paper', async () => {
  const seen = {};
  for (const colorScheme of ['light', 'dark']) {
    const { context, page } = await h.openViewer(browser, server.url, '', undefined, { colorScheme });
    try {
      await page.click('#info-toggle');
      seen[colorScheme] = await page.evaluate(() => ({
        panel: getComputedStyle(document.getElementById('panel')).backgroundColor,
        text: getComputedStyle(document.getElementById('panel')).color,
        back: getComputedStyle(document.getElementById('viewer')).backgroundColor,
        paper: getComputedStyle(document.querySelector('.page')).backgroundColor,
      }));
      if (colorScheme === 'dark') await page.screenshot({ path: path.join(h.shots, 'dark.png') });
    } finally {
      await context.close();
    }
  }
  assert.ok(luminance(seen.light.panel) > 0.8, seen.light.panel);
  assert.ok(luminance(seen.dark.panel) < 0.3, seen.dark.panel);
  assert.ok(luminance(seen.dark.text) > 0.7, seen.dark.text);
  assert.ok(luminance(seen.dark.back) < luminance(seen.light.back));
  assert.equal(seen.dark.paper, 'rgb(255, 255, 255)');
});

test('a window 360 pixels wide shows the whole toolbar, and a panel keeps the pages and the place', async () => {
  const { context, page } = await h.openViewer(browser, server.url, '#doc=3&page=5', { width: 360, height: 740 });
  try {
    await h.waitForPage(page, 5);
    const boxes = await page.$$eval('#toolbar button:not([hidden]), #toolbar input, #toolbar select:not([hidden])',
      (all) => all.map((b) => { const r = b.getBoundingClientRect(); return { id: b.id, left: r.left, right: r.right, width: r.width }; }));
    for (const b of boxes) assert.ok(b.left >= 0 && b.right <= 360 && b.width > 0, `${b.id} at ${b.left}-${b.right}`);
    const width = () => page.$eval('.page', (p) => p.getBoundingClientRect().width);
    const before = await width();
    assert.ok(before > 200, `the page is ${before} px wide`);
    await page.click('#settings-toggle');
    await page.waitForSelector('#panel:not([hidden])');
    assert.equal(await width(), before);
    assert.equal(await h.pageBox(page), '5');
    await page.screenshot({ path: path.join(h.shots, 'narrow.png') });
  } finally {
    await context.close();
  }
});

test('the viewer\'s modules import one way, and only one holds the state', () => {
  const dir = path.join(__dirname, '../../viewer/web');
  const files = fs.readdirSync(dir).filter((f) => f.endsWith('.js'));
  const imports = new Map(files.map((f) => [f, [...fs.readFileSync(path.join(dir, f), 'utf8')
    .matchAll(/^import .* from '\.\/([^']+)';$/gm)].map((m) => m[1])]));
  const visiting = new Set();
  const done = new Set();
  const visit = (f, trail) => {
    assert.ok(!visiting.has(f), `a circle of imports: ${[...trail, f].join(' -> ')}`);
    if (done.has(f)) return;
    visiting.add(f);
    for (const g of imports.get(f) || []) visit(g, [...trail, f]);
    visiting.delete(f);
    done.add(f);
  };
  for (const f of files) visit(f, []);
  const holders = files.filter((f) => /^export const state\b/m.test(fs.readFileSync(path.join(dir, f), 'utf8')));
  assert.deepEqual(holders, ['core.js']);
});

test('a copy keeps the blank lines between paragraphs', async () => {
  const file = path.join(work, 'paragraphs.txt');
  fs.writeFileSync(file, 'the first paragraph\nends here\n\nthe second one\n\n\nand the third\n');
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
    assert.equal(copied.split('\n').map((l) => l.trimEnd()).join('\n').trim(),
      'the first paragraph\nends here\n\nthe second one\n\n\nand the third');
  } finally {
    await context.close();
    own.stop();
  }
});

test('the find bar says nothing of the pages before a change of settings', async () => {
  const { context, page } = await h.openViewer(browser, server.url, '#doc=3&page=1');
  try {
    await page.keyboard.press('/');
    await page.keyboard.type('needle');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('find-status').textContent.endsWith('page 3'));
    await page.click('#settings-toggle');
    await page.fill('#set-lines-per-page', '1');
    await page.click('#settings-apply');
    await page.waitForFunction(() => document.getElementById('page-count').textContent !== 'of 12');
    assert.equal(await page.textContent('#find-status'), '');
    await page.fill('#set-lines-per-page', '');
    await page.click('#settings-apply');
    await page.waitForFunction(() => document.getElementById('page-count').textContent === 'of 12');
  } finally {
    await context.close();
  }
});

test('thumbnails reach the last of 200,000 pages, and are reached and opened by keys', async () => {
  const file = path.join(work, 'longest.txt');
  fs.writeFileSync(file, Array.from({ length: 200000 }, (_, i) => `page ${i + 1}\n`).join('\f'));
  const own = await h.serve([file]);
  const { context, page } = await h.openViewer(browser, own.url);
  try {
    const shown = (n) => page.waitForFunction((k) => {
      const t = document.querySelector(`.thumb[data-page="${k}"]`);
      if (!t) return false;
      const r = t.getBoundingClientRect();
      const s = document.getElementById('sidebar').getBoundingClientRect();
      return r.top >= s.top - 1 && r.bottom <= s.bottom + 1 && r.height > 0;
    }, n, { timeout: 20000 });
    await page.click('#viewer');
    await page.keyboard.press('End');
    await h.waitForPage(page, 200000);
    await shown(200000);
    await page.waitForFunction(() => document.querySelector('.thumb[data-page="200000"]').classList.contains('current'));
    // Dragged to its end, the sidebar's scroll bar shows the last ones.
    await page.evaluate(() => {
      const s = document.getElementById('sidebar');
      s.scrollTop = s.scrollHeight;
    });
    await shown(200000);
    // A thumbnail is in the order of Tab, opens by Enter, and the arrows
    // go from one to the next.
    await page.click('#viewer');
    await page.keyboard.press('Home');
    await h.waitForPage(page, 1);
    await shown(2);
    await page.focus('#sidebar-toggle');
    await page.keyboard.press('Tab');
    let focused = await page.evaluate(() => document.activeElement.className);
    for (let k = 0; k < 20 && !focused.includes('thumb'); k++) {
      await page.keyboard.press('Tab');
      focused = await page.evaluate(() => document.activeElement.className);
    }
    assert.ok(focused.includes('thumb'), 'Tab reaches the thumbnails');
    await page.focus('.thumb[data-page="2"]');
    await page.keyboard.press('Enter');
    await h.waitForPage(page, 2);
    await page.keyboard.press('ArrowDown');
    await h.waitForPage(page, 3);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.page), '3');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Page 3');
  } finally {
    await context.close();
    own.stop();
  }
});

test('highlight all shows every hit of a page, or the current one alone', async () => {
  const file = path.join(work, 'hits.txt');
  fs.writeFileSync(file, 'one hay, two hay\nthree hay\n\fno word here\n');
  const own = await h.serve([file]);
  const { context, page } = await h.openViewer(browser, own.url);
  try {
    await page.keyboard.press('/');
    await page.keyboard.type('hay');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.page[data-page="1"] .hits div.current');
    const shown = () => page.$$eval('.page[data-page="1"] .hits div',
      (all) => all.filter((d) => d.getBoundingClientRect().width > 0).length);
    assert.equal(await shown(), 3);
    await page.uncheck('#highlight-all');
    assert.equal(await shown(), 1);
    await page.click('#find-next');
    await page.waitForFunction(() => document.getElementById('find-status').textContent.startsWith('hit 2 of 3'));
    await page.waitForFunction(() => document.getElementById('find-count').textContent === '2 of 3');
    assert.equal(await shown(), 1);
    await page.check('#highlight-all');
    assert.equal(await shown(), 3);
  } finally {
    await context.close();
    own.stop();
  }
});

test('print gives the document\'s own pages, by the button, by Ctrl+P and from a range', async () => {
  const { context, page } = await h.openViewer(browser, server.url);
  context.on('page', (p) => { if (p !== page) p.close().catch(() => {}); });
  try {
    const printed = async (action) => {
      const [request] = await Promise.all([
        context.waitForEvent('request', (r) => r.url().includes('/pdf?')), action()]);
      const url = request.url();
      assert.match(url, /\/pdf\?.*inline=1/);
      assert.ok(!page.url().includes('/pdf'), 'the PDF opens beside the viewer');
      const res = await page.request.get(url);
      assert.equal(res.status(), 200);
      assert.match(res.headers()['content-disposition'], /^inline; /);
      const file = path.join(work, 'printed.pdf');
      fs.writeFileSync(file, await res.body());
      return Number(/^Pages:\s+(\d+)$/m.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1]);
    };
    assert.equal(await printed(() => page.click('#print')), 4);
    await page.click('#viewer');
    assert.equal(await printed(() => page.keyboard.press('Control+P')), 4);
    await page.click('#pdf-toggle');
    await page.check('input[name="pdf-range"][value="range"]');
    await page.fill('#pdf-from', '2');
    await page.fill('#pdf-to', '3');
    assert.equal(await printed(() => page.click('#pdf-print')), 2);
    // Printed as it is, the page on screen is one sheet that says so.
    await page.emulateMedia({ media: 'print' });
    assert.ok(await page.isVisible('#print-note'));
    assert.ok(!(await page.isVisible('#toolbar')));
    assert.ok(!(await page.isVisible('#viewer')));
  } finally {
    await context.close();
  }
});

test('whole words leave out the hits inside longer words', async () => {
  const file = path.join(work, 'words.txt');
  fs.writeFileSync(file, 'haystack hay\fhaystacks\fthe hay.\f');
  const own = await h.serve([file]);
  const { context, page } = await h.openViewer(browser, own.url);
  try {
    const count = (t) => page.waitForFunction((x) => document.getElementById('find-count').textContent === x, t);
    await page.keyboard.press('/');
    await page.keyboard.type('hay');
    await page.keyboard.press('Enter');
    await count('1 of 4');
    await page.check('#whole-words');
    await page.click('#find-next');
    await count('1 of 2');
    assert.equal(await h.pageBox(page), '1');
    await page.click('#find-next');
    await count('2 of 2');
    assert.equal(await h.pageBox(page), '3');
  } finally {
    await context.close();
    own.stop();
  }
});
