#!/usr/bin/env node
// The web page's processor use while it plays, in Debian's headless Chromium:
// the page served on localhost, automatic play of a sample file started, and
// after a few seconds of play the processor time of every Chromium process
// (the page's renderer, the audio and GPU processes, the browser) over a
// measuring window, as a share of one core; the renderer's main thread alone
// (the Chrome DevTools Protocol's task time) beside it.
//
// usage: node bench/web_cpu.js [SECONDS] [QUERY]
//   e.g. node bench/web_cpu.js 20 "file=warbloom.gxp&machine=dosv"
// Needs the web build (cmake --preset web && cmake --build --preset web) and
// tests/web's packages (tests/web/setup.sh).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const harness = require(path.join(__dirname, '..', 'tests', 'web', 'harness.js'));

const seconds = Number(process.argv[2] || 15);
const query = process.argv[3] || 'file=warbloom.bgm';
const TICKS = 100;  // the kernel's clock ticks a second (USER_HZ)

// The processes below `root` and itself, with their processor time in ticks.
function processTimes(root) {
  const children = new Map();
  const times = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(fields[1]);
      times.set(Number(entry), Number(fields[11]) + Number(fields[12]));
      if (!children.has(ppid)) {
        children.set(ppid, []);
      }
      children.get(ppid).push(Number(entry));
    } catch (e) {
      // gone meanwhile
    }
  }
  let total = 0;
  const todo = [root];
  while (todo.length > 0) {
    const pid = todo.pop();
    total += times.get(pid) || 0;
    todo.push(...(children.get(pid) || []));
  }
  return total;
}

async function taskSeconds(client) {
  const { metrics } = await client.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
}

(async () => {
  const server = await harness.serve();
  const browser = await harness.launch();
  try {
    const { page } = await harness.open(browser, `${server.url}?${query}&speed=0&start=1`);
    const client = await page.createCDPSession();
    await client.send('Performance.enable');
    await harness.untilMachineTime(page, 3);
    const pid = browser.process().pid;
    const cpu0 = processTimes(pid);
    const task0 = await taskSeconds(client);
    const machine0 = await page.evaluate(() => window.warbloom.machineSeconds());
    const wall0 = Date.now();
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const cpu1 = processTimes(pid);
    const task1 = await taskSeconds(client);
    const machine1 = await page.evaluate(() => window.warbloom.machineSeconds());
    const wall = (Date.now() - wall0) / 1000;
    const kind = await page.evaluate(() => window.warbloom.audioKind);
    console.log(`${query}: ${wall.toFixed(1)} s of play (${(machine1 - machine0).toFixed(1)} s ` +
                `of machine time), sound through ${kind}`);
    console.log(`  every Chromium process: ${((cpu1 - cpu0) / TICKS / wall * 100).toFixed(1)} % ` +
                'of one core');
    console.log(`  the page's main thread: ${((task1 - task0) / wall * 100).toFixed(1)} % of one core`);
  } finally {
    await browser.close();
    await server.close();
  }
})();
