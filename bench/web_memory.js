#!/usr/bin/env node
// The web page's memory over a long session, in Debian's headless Chromium:
// automatic play of each sample file at the page's fast pace (pace=fast) for
// an hour of machine time, the heap in use (the wasm heap's allocated bytes)
// read after the first minute and at the end. A session that kept its console
// bytes, the FM driver's calls or its samples would grow by megabytes.
//
// usage: node bench/web_memory.js [SECONDS] [MACHINE]
//   e.g. node bench/web_memory.js 3600 dosv
// Needs the web build (cmake --preset web && cmake --build --preset web) and
// tests/web's packages (tests/web/setup.sh).
'use strict';

const path = require('node:path');
const harness = require(path.join(__dirname, '..', 'tests', 'web', 'harness.js'));

const seconds = Number(process.argv[2] || 3600);
const machine = process.argv[3] || 'pc98';

(async () => {
  const server = await harness.serve();
  const browser = await harness.launch();
  try {
    console.log(`${'file'.padEnd(12)} ${'after 60 s'.padStart(12)} ${`after ${seconds} s`.padStart(14)}`);
    for (const file of ['warbloom.bgm', 'warbloom.efs', 'warbloom.gxp']) {
      const { page } = await harness.open(browser,
        `${server.url}?file=${file}&machine=${machine}&speed=0&start=1&until=${seconds}&pace=fast`);
      await page.waitForFunction(() => window.warbloom.machineSeconds() >= 60,
        { timeout: 120000 });
      const early = await page.evaluate(() => window.warbloom.heapUsed());
      await page.waitForFunction(() => window.warbloom.reachedUntil,
        { timeout: seconds * 1000, polling: 500 });
      const late = await page.evaluate(() => window.warbloom.heapUsed());
      console.log(`${file.padEnd(12)} ${String(early).padStart(12)} ${String(late).padStart(14)}`);
      await page.close();
    }
  } finally {
    await browser.close();
    await server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
