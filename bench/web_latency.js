#!/usr/bin/env node
// The page's share of the way from a motion to its sound, in Debian's headless
// Chromium: the page served on localhost, a run of the default song started
// with a click on the screen (the mouse captured), and then, at random moments,
// a motion dispatched in the page on the screen, a sweep wide enough that the
// program's next step picks its loudest piece. For each, the time from the
// motion's arrival to the first sample of the piece it picked as the audio
// worklet plays it (the sample of the answering step's time, put on the
// page's clock by the audio clock's time stamp), less the machine's own wait
// from its time at the motion's arrival to that step (the program looks at
// the mouse once a step): min, median and max over the motions. Beside it the
// same to the sound at the audio output, which adds the output's latency as
// the browser reports it, the machine's wait itself, and the frames of
// silence the worklet had to put in meanwhile (none: no gaps).
//
// usage: node bench/web_latency.js [MOTIONS] [QUERY]
//   e.g. node bench/web_latency.js 40 "slice=40&lead=100"
// Needs the web build (cmake --preset web && cmake --build --preset web) and
// tests/web's packages (tests/web/setup.sh).
'use strict';

const path = require('node:path');
const harness = require(path.join(__dirname, '..', 'tests', 'web', 'harness.js'));

const motions = Number(process.argv[2] || 40);
const query = process.argv[3] || '';

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 === 1 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const figures = (v) => `min ${Math.min(...v).toFixed(1)}, median ${median(v).toFixed(1)}, ` +
  `max ${Math.max(...v).toFixed(1)} ms`;

(async () => {
  const server = await harness.serve();
  const browser = await harness.launch();
  try {
    const { page, problems } = await harness.open(browser,
      `${server.url}?speed=1&start=1${query ? '&' + query : ''}`);
    const canvas = await page.$('#screen');
    const box = await canvas.boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await harness.untilMachineTime(page, 2);
    await page.waitForFunction(() => window.warbloom.audioState === 'running' &&
      window.warbloom.audioKind === 'audio-worklet', { timeout: 10000 });
    const gaps0 = await page.evaluate(() => window.warbloom.soundGaps);

    const results = [];
    for (let i = 0; i < motions; ++i) {
      // A random moment: 0.3 to 0.7 s after the last answer, so that the
      // program has stepped on with the mouse still, and the moment falls
      // anywhere within its step.
      const delay = 300 + Math.random() * 400;
      const dx = i % 2 === 0 ? 200 : -200;  // back and forth, away from the screen's edges
      results.push(await page.evaluate(async (wait, travel) => {
        await new Promise((r) => setTimeout(r, wait));
        const w = window.warbloom;
        const answer = w.motionAnswer();
        const arrival = performance.now();
        const machine = w.machineSeconds();
        document.getElementById('screen').dispatchEvent(
          new MouseEvent('mousemove', { bubbles: true, movementX: travel, movementY: 0 }));
        const a = await Promise.race([answer, new Promise((r) => setTimeout(r, 3000, null))]);
        return a === null ? null : { arrival, machine, ...a };
      }, delay, dx));
    }
    const gaps1 = await page.evaluate(() => window.warbloom.soundGaps);
    const setup = await page.evaluate(() => ({
      slice: window.warbloom.sliceMs, lead: window.warbloom.leadMs,
      output: window.warbloom.outputLatency,
    }));

    const answered = results.filter((r) => r !== null);
    const waits = answered.map((r) => (r.step - r.machine) * 1000);
    const played = answered.map((r, k) => r.playedAt - r.arrival - waits[k]);
    const heard = answered.map((r, k) => r.heardAt - r.arrival - waits[k]);
    const loud = answered.filter((r) => r.faces > 1).length;
    console.log(`${query || 'the defaults'}: slices of ${setup.slice} ms, ` +
      `${setup.lead.toFixed(1)} ms of sound kept queued, output latency ` +
      `${(setup.output * 1000).toFixed(1)} ms as the browser reports it`);
    console.log(`  ${answered.length} of ${motions} motions answered, ${loud} by a step of more ` +
      'than one face');
    console.log(`  the page's share, to the worklet: ${figures(played)}`);
    console.log(`  the same, to the output:          ${figures(heard)}`);
    console.log(`  the machine's own wait:           ${figures(waits)}`);
    console.log(`  gaps in the sound: ${(gaps1 || 0) - (gaps0 || 0)} frames of silence`);
    if (problems.length > 0) {
      console.log(`  the page's problems: ${problems.join('; ')}`);
    }
  } finally {
    await browser.close();
    await server.close();
  }
})();
