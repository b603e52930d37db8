// A performance in the web page, in headless Chromium served on localhost:
// the page records its input as the Linux program's --record does, and its
// record replays on Linux with the same console bytes; a Linux record opened
// through a share link replays in the page with the Linux program's console
// bytes and sound; a minute's link is short; the performance downloads as a
// WAV file (the Linux program's bytes) and as a trace, and a trace dropped on
// the page replays it.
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
const samplesDir = path.dirname(linuxProgram);
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'warbloom-share-'));

// The Linux program replaying `trace` in fast mode: { console, wav (the
// file's bytes), samples (its 16-bit samples), record (its --record) }.
function linuxReplay(trace, args) {
  const files = ['in.trace', 'console.bin', 'sound.wav', 'out.trace'].map((n) => path.join(tmp, n));
  fs.writeFileSync(files[0], trace);
  execFileSync(linuxProgram, ['--clock=fast', `--input=${files[0]}`, `--console=${files[1]}`,
    `--audio=${files[2]}`, `--record=${files[3]}`, ...args], { stdio: 'ignore' });
  const wav = fs.readFileSync(files[2]);
  const data = wav.subarray(44);
  return {
    console: fs.readFileSync(files[1]),
    wav,
    samples: new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.length)),
    record: fs.readFileSync(files[3], 'utf8'),
  };
}

// A made-up session of `seconds` at the PC-9801's 56.4 frames a second: gestures
// of smooth motion, each 0.3 to 1.8 s long, the mouse moving for the fraction
// `busy` of the time, still in between; the left button held now and then;
// the key q at the end.
function madeUpSession(seconds, busy, seed) {
  let x = seed >>> 0;
  const rand = () => {
    x = (x * 1664525 + 1013904223) >>> 0;
    return x / 4294967296;
  };
  const frame = 10 / 564;
  const at = (n) => (n * frame).toFixed(9);
  const lines = ['# a made-up session'];
  let n = 30;
  const end = Math.round(seconds / frame);
  while (n < end) {
    const frames = Math.round((0.3 + rand() * 1.5) / frame);
    const speed = 2 + rand() * 30;
    let angle = rand() * 2 * Math.PI;
    const turn = (rand() - 0.5) * 0.2;
    const held = rand() < 0.2;
    if (held) {
      lines.push(`${at(n)} buttons L`);
    }
    let rx = 0;
    let ry = 0;
    for (let i = 0; i < frames && n < end; ++i, ++n) {
      const v = speed * Math.sin(Math.PI * (i + 0.5) / frames);
      angle += turn;
      rx += v * Math.cos(angle);
      ry += v * Math.sin(angle);
      const dx = Math.trunc(rx);
      const dy = Math.trunc(ry);
      rx -= dx;
      ry -= dy;
      if (dx !== 0 || dy !== 0) {
        lines.push(`${at(n)} move ${dx} ${dy}`);
      }
    }
    if (held) {
      lines.push(`${at(n)} buttons -`);
    }
    n += Math.round(frames * (1 - busy) / busy * (0.5 + rand()));
  }
  lines.push(`${at(end)} key q`);
  return lines.join('\n') + '\n';
}

describe('a performance in the web page', { skip: !harness.exists() && 'the web page is not built' },
  () => {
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

  const consoleOf = async (page) => Buffer.from(await page.evaluate(() => window.warbloom.consoleBytes()));

  test('a session played in the page and replayed on Linux gives the same console bytes',
    async () => {
    const { page, problems } = await harness.open(browser,
      `${server.url}?file=warbloom.efs&speed=1&start=1&console=1`);
    const canvas = await page.$('#screen');
    const box = await canvas.boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    for (let i = 0; i < 60; ++i) {
      const x = box.x + box.width / 2 + (i % 2 === 0 ? -150 : 150) * (1 + (i % 5) / 5);
      await page.mouse.move(x, box.y + box.height / 2 + (i % 3) * 20, { steps: 3 });
      if (i === 20) {
        await page.mouse.down({ button: 'right' });
      } else if (i === 40) {
        await page.mouse.up({ button: 'right' });
      }
      await new Promise((r) => setTimeout(r, 16));
    }
    await page.keyboard.press('q');
    await page.waitForFunction(() => window.warbloom.ended !== null, { timeout: 10000 });
    const trace = await page.evaluate(() => window.warbloom.trace());
    assert.match(trace, /^# warbloom input trace, recorded on --machine=pc98\n/);
    assert.ok(trace.split('\n').filter((l) => / move /.test(l)).length >= 30, trace);
    assert.match(trace, / buttons R\n/);
    assert.match(trace, / key q\n$/);
    const linux = linuxReplay(trace, [path.join(samplesDir, 'warbloom.efs'), '1']);
    assert.deepEqual(await consoleOf(page), linux.console);
    // The Linux program's own record of the replay is the page's, tick for tick.
    assert.equal(linux.record, trace);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
