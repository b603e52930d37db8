// The web page as a new user meets it, in headless Chromium: a click on the
// screen starts a run, with the status in sight beside the screen, and the
// screen goes full screen from its button; a changed
// setting starts a new run and is in the address bar, whose link opens the
// same; a file that is no song is refused; a finger's drag and the page's two
// buttons are the mouse's motion and buttons; the screen's text mirror
// follows at most twice a second; and where the browser keeps the sound off,
// the page says to click, and a click lets it play.
'use strict';

const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const harness = require('./harness.js');

// The lines of faces in the screen's text: each face four characters ending in ')'.
const faceLines = (text) => text.split('\n')
  .filter((l) => l.length > 0 && l.length % 4 === 0 && /^(...\))+$/u.test(l));

const state = (page) => page.evaluate(() => ({
  running: window.warbloom.running,
  ended: window.warbloom.ended,
  runs: window.warbloom.runs,
  status: document.getElementById('status').textContent,
}));

describe('the web page met for the first time',
  { skip: !harness.exists() && 'the web page is not built' }, () => {
    let server;
    let browser;

    before(async () => {
      server = await harness.serve();
      browser = await harness.launch();
    });
    after(async () => {
      await browser?.close();
      await server?.close();
    });

    test('a click on the screen starts a run, the status beside it in sight at 1280 x 720; ' +
      'the screen goes full screen',
      async () => {
        const { page, problems } = await harness.open(browser, `${server.url}?speed=0`);
        await page.setViewport({ width: 1280, height: 720 });
        assert.equal((await state(page)).running, false);
        await page.click('#screen');
        await page.waitForFunction(() => window.warbloom.running, { timeout: 5000 });
        const status = await page.$eval('#status', (e) => {
          const r = e.getBoundingClientRect();
          return { text: e.textContent, top: r.top, bottom: r.bottom, right: r.right };
        });
        assert.match(status.text, /^Playing/);
        assert.ok(status.top >= 0 && status.bottom <= 720 && status.right <= 1280,
          JSON.stringify(status));
        // The mouse let go (as Escape does), the button is in reach.
        await page.evaluate(() => document.exitPointerLock());
        await page.click('#fullscreen');
        await page.waitForFunction(() => document.fullscreenElement?.id === 'screen',
          { timeout: 5000 });
        assert.deepEqual(problems, []);
        await page.close();
      });

    test('a changed machine starts a new run and is in the address bar, whose link opens the same',
      async () => {
        const { page, problems } = await harness.open(browser, `${server.url}?speed=0&start=1`);
        await page.waitForFunction(() => window.warbloom.running, { timeout: 5000 });
        await page.select('#machine', 'dosv');
        await page.waitForFunction(() => window.warbloom.runs === 2 && window.warbloom.running,
          { timeout: 10000 });
        const address = new URL(page.url());
        assert.equal(address.searchParams.get('machine'), 'dosv');
        assert.equal(address.searchParams.get('speed'), '0');
        assert.equal(address.searchParams.get('file'), 'warbloom.bgm');
        assert.equal(address.searchParams.get('volume'), '70');
        assert.deepEqual(problems, []);

        const again = await harness.open(browser, page.url());
        assert.equal(await again.page.$eval('#machine', (e) => e.value), 'dosv');
        assert.equal(await again.page.$eval('#speed', (e) => e.value), '0');
        await again.page.close();
        await page.close();
      });

    test('a dropped notes.txt is refused with a message, and nothing starts', async () => {
      const { page, problems } = await harness.open(browser, `${server.url}?speed=0`);
      await page.evaluate(() => {
        const data = new DataTransfer();
        data.items.add(new File(['a note'], 'notes.txt'));
        document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
      });
      await page.waitForFunction(
        () => /notes\.txt/.test(document.getElementById('status').textContent), { timeout: 5000 });
      await new Promise((r) => setTimeout(r, 300));
      const s = await state(page);
      assert.match(s.status, /notes\.txt was not played: .*\.bgm.*\.efs.*\.gxp/);
      assert.deepEqual([s.running, s.runs, s.ended], [false, 0, null]);
      assert.deepEqual(problems, []);
      await page.close();
    });

    test('a finger dragged on the screen gives lines of several faces; the two buttons end',
      async () => {
        const { page, problems } = await harness.open(browser,
          `${server.url}?file=warbloom.efs&speed=1&start=1`);
        await page.waitForFunction(() => window.warbloom.running, { timeout: 5000 });
        const box = await (await page.$('#screen')).boundingBox();
        const y = box.y + box.height / 2;
        await page.touchscreen.touchStart(box.x + box.width / 2, y);
        for (let i = 0; i < 120; ++i) {
          const x = box.x + box.width / 2 + (i % 2 === 0 ? -box.width / 3 : box.width / 3);
          await page.touchscreen.touchMove(x, y);
          await new Promise((r) => setTimeout(r, 16));
        }
        await page.touchscreen.touchEnd();
        const text = await page.evaluate(() => window.warbloom.screenText());
        assert.ok(faceLines(text).some((l) => l.split(')').length > 2), text);

        // Both of the page's buttons held: the run ends with the closing lines.
        await page.evaluate(() => {
          for (const id of ['left-button', 'right-button']) {
            document.getElementById(id).dispatchEvent(
              new PointerEvent('pointerdown', { pointerId: 7, bubbles: true }));
          }
        });
        await page.waitForFunction(() => window.warbloom.ended !== null, { timeout: 10000 });
        assert.equal((await state(page)).ended, 0);
        assert.match(await page.evaluate(() => window.warbloom.screenText()),
          /thank you for singing along!/);
        assert.deepEqual(problems, []);
        assert.equal(await page.evaluate(() => window.warbloom.machineErrors()), '');
        await page.close();
      });

    test('the screen\'s text mirror follows the screen at most twice a second', async () => {
      const { page, problems } = await harness.open(browser,
        `${server.url}?speed=0&start=1&pace=fast`);
      await page.evaluate(() => {
        window.mirrorTimes = [];
        new MutationObserver(() => window.mirrorTimes.push(performance.now())).observe(
          document.getElementById('screen-text'),
          { childList: true, characterData: true, subtree: true });
      });
      await new Promise((r) => setTimeout(r, 2500));
      const times = await page.evaluate(() => window.mirrorTimes);
      assert.ok(times.length >= 3, `${times.length} updates`);
      for (let i = 1; i < times.length; ++i) {
        assert.ok(times[i] - times[i - 1] >= 450, `updates ${times[i] - times[i - 1]} ms apart`);
      }
      assert.deepEqual(problems, []);
      await page.close();
    });

    test('a link with start=1 where the browser keeps the sound off says to click to hear it, ' +
      'and a click lets it play', async () => {
      const { page, problems } = await harness.open(browser, `${server.url}?speed=0&start=1`,
        { gesture: true });
      await page.waitForFunction(() => !document.getElementById('hear').hidden,
        { timeout: 5000 });
      assert.equal(await page.evaluate(() => window.warbloom.audioState), 'suspended');
      assert.match((await state(page)).status, /click the screen to hear/);
      await page.click('#screen');
      await page.waitForFunction(() => window.warbloom.audioState === 'running' &&
        document.getElementById('hear').hidden, { timeout: 5000 });
      assert.match((await state(page)).status, /^Playing/);
      assert.deepEqual(problems, []);
      await page.close();
    });
  });
