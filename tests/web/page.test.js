// The web page in headless Chromium, served on localhost (and once opened as
// a plain file): it loads with no console error; automatic play gives the Linux program's console bytes and
// sound for the same machine time; a click and mouse motion give face lines,
// on the screen's text and on the canvas; a key ends the run with the closing
// lines; a bad file dropped on the page gives the program's own message, and
// an English line beside it.
// Every run ends asserting that the model recorded no port or service error.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const harness = require('./harness.js');

const linuxProgram = process.env.WARBLOOM_EXE ||
  path.join(__dirname, '..', '..', 'build', 'host', 'front', 'warbloom');
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'warbloom-web-'));

// The Linux program in fast mode with no input, ended after `seconds` of
// machine time: { console: Buffer, samples: Int16Array }. The outputs go to
// descriptors 3 and 4 (the sound through a link with the name of a WAV
// file), written in place: a run that ends in exit 1 replaces no file.
function linuxRun(args, seconds) {
  const consoleFile = path.join(tmp, 'console.bin');
  const wavFile = path.join(tmp, 'sound.wav');
  const wavLink = path.join(tmp, 'fd4.wav');
  try {
    fs.symlinkSync('/dev/fd/4', wavLink);
  } catch (e) {
    if (e.code !== 'EEXIST') throw e;
  }
  const consoleFd = fs.openSync(consoleFile, 'w');
  const wavFd = fs.openSync(wavFile, 'w');
  try {
    execFileSync(linuxProgram, ['--clock=fast', '--input=none', `--time-limit=${seconds}`,
      '--console=/dev/fd/3', `--audio=${wavLink}`, ...args],
    { stdio: ['ignore', 'ignore', 'ignore', consoleFd, wavFd] });
  } catch (e) {
    // an exit status of 1 is the program's own (a file it refuses)
  } finally {
    fs.closeSync(consoleFd);
    fs.closeSync(wavFd);
  }
  const wav = fs.readFileSync(wavFile);
  const data = wav.subarray(44);
  return {
    console: fs.readFileSync(consoleFile),
    samples: new Int16Array(data.buffer, data.byteOffset, data.length >> 1),
  };
}

const decode = (bytes) => new TextDecoder('shift_jis').decode(Buffer.from(bytes));
// The lines of faces in a text: each face four characters ending in ')'.
const faceLines = (text) => text.replace(/\x1b\[[^a-zA-Z]*[a-zA-Z]/g, '').split(/\r?\n/)
  .filter((l) => l.length > 0 && l.length % 4 === 0 && /^(...\))+$/u.test(l));

async function machineErrors(page) {
  return page.evaluate(() => window.warbloom.machineErrors());
}

describe('the web page', { skip: !harness.exists() && 'the web page is not built' }, () => {
  let server;
  let browser;

  before(async () => {
    server = await harness.serve();
    browser = await harness.launch();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  });

  // Automatic play of the default song, and of the FM songs on DOS/V, as fast
  // as the machine runs; and of the default song as it plays, in short slices
  // kept just ahead of the sound.
  const automatic = [
    { name: 'the default song on the PC-9801', query: '&pace=fast', args: [], seconds: 6 },
    { name: 'the FM songs on DOS/V', query: '&pace=fast&machine=dosv&file=warbloom.gxp',
      args: ['--machine=dosv', path.join(path.dirname(linuxProgram), 'warbloom.gxp')],
      seconds: 6 },
    { name: 'the default song on the PC-9801 in real time', query: '', args: [], seconds: 2 },
  ];
  for (const c of automatic) {
    test(`automatic play of ${c.name}: the console bytes and the sound of the Linux program`,
      async () => {
      const seconds = c.seconds;
      const { page, problems } = await harness.open(browser,
        `${server.url}?speed=0&start=1&until=${seconds}&samples=1&console=1${c.query}`);
      await page.waitForFunction(() => window.warbloom.reachedUntil, { timeout: 30000 });
      const bytes = Buffer.from(await page.evaluate(() => window.warbloom.consoleBytes()));
      const samples = await page.evaluate(() => window.warbloom.samples());
      const linux = linuxRun([...c.args, '0'], seconds);

      // The page stops at that time; the Linux program types its key there,
      // which cuts the last step short and prints the closing lines.
      // A step every 10 frames of about 18 ms: at least 5 a second.
      assert.ok(faceLines(decode(bytes)).length >= 5 * seconds, decode(bytes));
      assert.deepEqual(bytes, linux.console.subarray(0, bytes.length));
      assert.equal(faceLines(decode(linux.console)).length, faceLines(decode(bytes)).length + 1);

      // The same samples, so the same tones: the page's (before the WAV
      // file's rounding to 16 bits) within two steps of the WAV file's.
      const n = Math.min(samples.length, linux.samples.length);
      assert.ok(n >= 48000 * (seconds - 0.1), `${samples.length} samples`);
      let loud = 0;
      let worst = 0;
      for (let i = 0; i < n; ++i) {
        worst = Math.max(worst, Math.abs(samples[i] * 32767 - linux.samples[i]));
        loud += linux.samples[i] * linux.samples[i];
      }
      assert.ok(Math.sqrt(loud / n) > 300, 'the song sounds');
      assert.ok(worst <= 2, `the page's sound is off by ${worst} steps`);
      assert.deepEqual(problems, []);
      assert.equal(await machineErrors(page), '');
      await page.close();
    });
  }

  test('a click and mouse motion give face lines; a key ends the run with the closing lines',
    async () => {
      const { page, problems } = await harness.open(browser,
        `${server.url}?file=warbloom.efs&speed=1&start=1`);
      const canvas = await page.$('#screen');
      const box = await canvas.boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      // Motion for two seconds: wide sweeps, a frame's time apart.
      for (let i = 0; i < 120; ++i) {
        const x = box.x + box.width / 2 + (i % 2 === 0 ? -200 : 200);
        await page.mouse.move(x, box.y + box.height / 2, { steps: 4 });
        await new Promise((r) => setTimeout(r, 16));
      }
      const text = await page.evaluate(() => window.warbloom.screenText());
      const lines = faceLines(text);
      assert.ok(lines.length >= 5, text);
      // The mouse travelled: some lines hold more than one face.
      assert.ok(lines.some((l) => l.split(')').length > 2), text);

      // The faces on a screenshot of the canvas (decoded by the browser):
      // white pixels where the faces are.
      const png = await canvas.screenshot({ encoding: 'base64' });
      const lit = await page.evaluate(async (data) => {
        const img = new Image();
        img.src = 'data:image/png;base64,' + data;
        await img.decode();
        const c = new OffscreenCanvas(img.width, img.height);
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        const d = g.getImageData(0, 0, img.width, img.height).data;
        let n = 0;
        for (let i = 0; i < d.length; i += 4) {
          n += d[i] > 128 && d[i + 1] > 128 && d[i + 2] > 128 ? 1 : 0;
        }
        return n;
      }, png);
      assert.ok(lit > 500, `${lit} white pixels`);

      await page.keyboard.press('q');
      await page.waitForFunction(() => window.warbloom.ended !== null, { timeout: 10000 });
      assert.equal(await page.evaluate(() => window.warbloom.ended), 0);
      const closing = await page.evaluate(() => window.warbloom.screenText());
      assert.match(closing, /thank you for singing along!/);
      const mirror = await page.$eval('#screen-text', (e) => e.textContent);
      assert.match(mirror, /thank you for singing along!/);
      assert.deepEqual(problems, []);
      assert.equal(await machineErrors(page), '');

      // And it starts again.
      await page.click('#start');
      await page.waitForFunction(() => window.warbloom.running, { timeout: 5000 });
      await page.close();
    });

  test('from a plain file the page plays, its sound through the fallback', async () => {
    const { page, problems } = await harness.open(browser,
      `${harness.fileUrl()}?speed=0&start=1&until=3&pace=fast`);
    await page.waitForFunction(() => window.warbloom.reachedUntil, { timeout: 30000 });
    const text = await page.evaluate(() => window.warbloom.screenText());
    assert.ok(faceLines(text).length >= 10, text);
    assert.equal(await page.evaluate(() => window.warbloom.audioKind), 'script-processor');
    assert.deepEqual(problems, []);
    assert.equal(await machineErrors(page), '');
    await page.close();
  });

  test('a bad file dropped on the page gives the program\'s own message and an English line',
    async () => {
    const { page, problems } = await harness.open(browser, `${server.url}?speed=0&console=1`);
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File([''], 'empty.bgm'));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
    });
    await page.waitForFunction(() => window.warbloom.ended !== null, { timeout: 10000 });
    const empty = path.join(tmp, 'empty.bgm');
    fs.writeFileSync(empty, '');
    const linux = linuxRun([empty, '0'], 5);
    const bytes = Buffer.from(await page.evaluate(() => window.warbloom.consoleBytes()));
    assert.deepEqual(bytes, linux.console);
    assert.equal(await page.evaluate(() => window.warbloom.ended), 1);
    const text = await page.evaluate(() => window.warbloom.screenText());
    assert.equal(text.split('\n')[0], decode(linux.console).split('\r\n')[0]);
    // Beside the program's own message, the Linux program's English line: the file named,
    // and why the program refused it.
    const line = await page.$eval('#end-message', (e) => (e.hidden ? '' : e.textContent));
    assert.match(line, /^cannot play '[^']*empty\.bgm': the song file's format is wrong/);
    assert.deepEqual(problems, []);
    assert.equal(await machineErrors(page), '');
    await page.close();
  });
});
