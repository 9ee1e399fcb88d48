// Starts kxview serve on files and a headless Chromium on its address.
'use strict';

const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const modules = process.env.KXV_BROWSER_MODULES || path.join(__dirname, 'node_modules');
const { chromium } = require(path.join(modules, 'playwright-core'));

const kxview = process.env.KXVIEW || path.join(__dirname, '../../build/bin/kxview');
const samples = path.join(__dirname, '../../samples');
const realdata = process.env.KXV_REALDATA_DIR || path.join(__dirname, '../../../shared/realdata');
const shots = process.env.KXV_SCREENSHOTS || fs.mkdtempSync(path.join(os.tmpdir(), 'kxview-shots-'));

// Debian's browser, found on PATH; never a browser build of its own.
function browserPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch (e) {
      // the next name
    }
  }
  throw new Error('chromium is not installed; run scripts/deps.sh');
}

// kxview serve on `files`, answered once it printed its address.
function serve(files, args = []) {
  return new Promise((resolve, reject) => {
    const child = spawn(kxview, ['serve', ...files, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    const timer = setTimeout(() => reject(new Error(`kxview serve did not start: ${err}`)), 30000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /serving (\d+) documents? at (http:\/\/\S+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({ child, url: m[2], line: out.trim(), stop: () => child.kill('SIGINT') });
      }
    });
    child.stderr.on('data', (d) => { err += d; });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`kxview serve ended with ${code}: ${err}`));
    });
  });
}

async function launch() {
  const args = [];
  // The browser's sandbox cannot start as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: browserPath(), headless: true, args });
}

async function openViewer(browser, url, hash = '', viewport = { width: 1280, height: 860 }, options = {}) {
  const context = await browser.newContext({ viewport, acceptDownloads: true, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url + hash);
  await page.waitForFunction(() => document.querySelector('.page img') &&
    document.querySelector('.page img').complete && document.getElementById('page-count').textContent !== 'of 0');
  return { context, page, errors };
}

const pageBox = (page) => page.inputValue('#page-number');

// The page at the top of the view, once it settles on `expected`.
async function waitForPage(page, expected) {
  await page.waitForFunction((n) => document.getElementById('page-number').value === String(n), expected,
    { timeout: 20000 });
}

function kxviewText(file, args) {
  return execFileSync(kxview, ['render', file, '--format', 'txt', '-o', '-', '-q', ...args], { encoding: 'utf8' });
}

module.exports = {
  serve, launch, openViewer, pageBox, waitForPage, kxviewText, samples, realdata, shots,
};
