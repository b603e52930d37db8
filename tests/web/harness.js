// The web page's tests and benchmark: the built page (build/web/front/web, or
// WARBLOOM_WEB_DIR) served on localhost by a small static server, or opened as
// a plain file, in Debian's Chromium (or WARBLOOM_CHROMIUM) run headless by
// puppeteer-core. Every page opened records its console errors and uncaught
// exceptions, so that a test can assert that there were none.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const webDir = path.resolve(process.env.WARBLOOM_WEB_DIR ||
  path.join(__dirname, '..', '..', 'build', 'web', 'front', 'web'));
const chromium = process.env.WARBLOOM_CHROMIUM || '/usr/bin/chromium';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
};

// Serves webDir on a free port of localhost: { url, close() }.
function serve() {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
    const file = path.join(webDir, name || 'warbloom.html');
    if (!file.startsWith(webDir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/warbloom.html`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

function fileUrl() {
  return 'file://' + path.join(webDir, 'warbloom.html');
}

async function launch() {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: [
      '--no-sandbox',  // CI runs as root
      '--autoplay-policy=no-user-gesture-required',
      '--mute-audio',
    ],
  });
}

// Headless Chromium lets every page sound at once. With this on a page's
// AudioContext does what a browser's autoplay policy has it do: it opens
// suspended, and resumes only once the user has pressed a button or a key on
// the page (puppeteer's own calls into the page count as the user's
// activation, so the user's events are counted here).
function soundAfterGesture() {
  let gesture = false;
  for (const type of ['pointerdown', 'keydown']) {
    window.addEventListener(type, (e) => { gesture = gesture || e.isTrusted; }, true);
  }
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(options) {
      super(options);
      if (!gesture) {
        super.suspend();
      }
    }
    resume() {
      return gesture ? super.resume() : new Promise(() => {});
    }
  };
}

// Opens `url` in a new page of `browser`: { page, problems }, where problems
// gathers the console's errors and the page's uncaught exceptions. With
// { gesture: true } the page's sound waits for the user's first click or key.
async function open(browser, url, { gesture = false } = {}) {
  const page = await browser.newPage();
  if (gesture) {
    await page.evaluateOnNewDocument(soundAfterGesture);
  }
  const problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error') {
      problems.push(`console: ${m.text()}`);
    }
  });
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  await page.goto(url);
  await page.waitForFunction(() => window.warbloom && window.warbloom.loaded, { timeout: 20000 });
  return { page, problems };
}

// Waits until the page's machine time reaches `seconds`.
async function untilMachineTime(page, seconds, timeout = 30000) {
  await page.waitForFunction((s) => window.warbloom.machineSeconds() >= s, { timeout }, seconds);
}

const exists = () => fs.existsSync(path.join(webDir, 'warbloom.js'));

module.exports = { webDir, serve, fileUrl, launch, open, untilMachineTime, exists };
