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
// `busy` of the time, still in between; the right button held now and then;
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
    const held = rand() < 0.2 ? 'R' : null;
    if (held) {
      lines.push(`${at(n)} buttons ${held}`);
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

  // Opens `link` (with the test's own parameters) and waits for the replay's end.
  async function replayed(link, query = '') {
    const opened = await harness.open(browser, `${link}&console=1&pace=fast${query}`);
    await opened.page.waitForFunction(() => window.warbloom.ended !== null, { timeout: 60000 });
    return opened;
  }

  async function linkOf(page, trace, settings) {
    return page.evaluate((t, s) => window.warbloom.shareLink(t, s), trace, settings);
  }

  const shared = [
    { name: 'the default song on the PC-9801', settings: { machine: 'pc98' }, args: [] },
    { name: 'the FM songs on DOS/V', settings: { machine: 'dosv', file: 'warbloom.gxp' },
      args: ['--machine=dosv', path.join(samplesDir, 'warbloom.gxp')] },
  ];
  for (const c of shared) {
    test(`a Linux record of ${c.name} opened through a share link replays with its console ` +
      'bytes and sound', async () => {
      const linux = linuxReplay(madeUpSession(8, 0.5, 1), c.args);
      const { page: sharer } = await harness.open(browser, server.url);
      const { link } = await linkOf(sharer, linux.record, c.settings);
      await sharer.close();
      const { page, problems } = await replayed(link, '&samples=1');
      assert.deepEqual(await consoleOf(page), linux.console);
      const samples = await page.evaluate(() => window.warbloom.samples());
      const n = Math.min(samples.length, linux.samples.length);
      assert.ok(n >= 48000 * 7.9, `${samples.length} samples`);
      let worst = 0;
      for (let i = 0; i < n; ++i) {
        worst = Math.max(worst, Math.abs(samples[i] * 32767 - linux.samples[i]));
      }
      assert.ok(worst <= 2, `the page's sound is off by ${worst} steps`);
      // Its WAV file is the Linux program's, byte for byte.
      const wav = Buffer.from(await page.evaluate(() => window.warbloom.wav()));
      assert.deepEqual(wav, linux.wav);
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  test('a share link shows the replay, then the visitor plays on', async () => {
    const session = madeUpSession(3, 0.5, 2).replace(/.* key q\n$/, '');
    const { page: sharer } = await harness.open(browser, server.url);
    const { link } = await linkOf(sharer, session, { machine: 'pc98', speed: '1' });
    await sharer.close();
    const { page, problems } = await harness.open(browser, `${link}&console=1`);
    await page.waitForFunction(() => window.warbloom.replaying, { timeout: 10000 });
    assert.equal(await page.$eval('#replay-note', (e) => e.hidden), false);
    assert.match(await page.$eval('#status', (e) => e.textContent), /^Replaying a performance/);
    await page.waitForFunction(() => !window.warbloom.replaying, { timeout: 20000 });
    assert.equal(await page.$eval('#replay-note', (e) => e.hidden), true);
    assert.match(await page.$eval('#status', (e) => e.textContent), /play on/);
    // The address no longer replays; the visitor's key ends the run.
    assert.doesNotMatch(await page.evaluate(() => location.search), /trace=/);
    await page.focus('#screen');
    await page.keyboard.press('q');
    await page.waitForFunction(() => window.warbloom.ended !== null, { timeout: 10000 });
    const trace = await page.evaluate(() => window.warbloom.trace());
    assert.match(trace, / key q\n$/);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the link of a minute of the default song stays under 2,000 characters', async () => {
    const linux = linuxReplay(madeUpSession(60, 0.5, 3), []);
    const { page: sharer } = await harness.open(browser, server.url);
    const { link } = await linkOf(sharer, linux.record, { machine: 'pc98' });
    await sharer.close();
    assert.ok(link.length < 2000, `${link.length} characters`);
    const { page } = await replayed(link);
    assert.deepEqual(await consoleOf(page), linux.console);
    await page.close();
  });

  test('a file of the user\'s travels in the link when it is small, else the page asks for it',
    async () => {
    const song = fs.readFileSync(path.join(samplesDir, 'warbloom.bgm'));
    const big = Buffer.concat([song, Buffer.from(Array.from({ length: 9000 },
      (_, i) => `; ${(i * 7919) % 100003}\n`).join(''))]);
    const trace = madeUpSession(4, 0.5, 4);
    for (const [name, bytes, travels] of [['mine.bgm', song, true], ['big.bgm', big, false]]) {
      fs.writeFileSync(path.join(tmp, name), bytes);
      const linux = linuxReplay(trace, [path.join(tmp, name)]);
      const { page: sharer } = await harness.open(browser, `${server.url}?console=1`);
      await sharer.evaluate((n, b) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(b)], n));
        document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
      }, name, Array.from(bytes));
      await sharer.waitForFunction(() => window.warbloom.running, { timeout: 10000 });
      const { link, needsFile } = await linkOf(sharer, linux.record,
        { machine: 'pc98', file: `/user/${name}` });
      await sharer.close();
      assert.equal(needsFile, travels ? null : name);
      assert.equal(link.includes('owndata='), travels);
      const { page, problems } = await harness.open(browser, `${link}&console=1&pace=fast`);
      if (!travels) {
        await page.waitForFunction(() => /too large for the link/.test(
          document.getElementById('status').textContent), { timeout: 10000 });
        assert.equal(await page.evaluate(() => window.warbloom.running), false);
        await page.evaluate((n, b) => {
          const data = new DataTransfer();
          data.items.add(new File([new Uint8Array(b)], n));
          document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
        }, name, Array.from(bytes));
      }
      await page.waitForFunction(() => window.warbloom.ended !== null, { timeout: 30000 });
      assert.deepEqual(await consoleOf(page), linux.console);
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  test('a trace dropped on the page replays it', async () => {
    const trace = madeUpSession(4, 0.5, 5);
    const linux = linuxReplay(trace, ['--machine=dosv', path.join(samplesDir, 'warbloom.efs')]);
    const { page, problems } = await harness.open(browser,
      `${server.url}?file=warbloom.efs&console=1&pace=fast`);
    await page.evaluate((t) => {
      const data = new DataTransfer();
      data.items.add(new File([t], 'session.trace'));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
    }, linux.record);
    await page.waitForFunction(() => window.warbloom.ended !== null, { timeout: 30000 });
    // The trace's heading names the machine.
    assert.equal(await page.$eval('#machine', (e) => e.value), 'dosv');
    assert.deepEqual(await consoleOf(page), linux.console);
    assert.equal(await page.evaluate(() => window.warbloom.trace()), linux.record);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
