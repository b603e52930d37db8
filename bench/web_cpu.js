#!/usr/bin/env node
// The web page's processor use while it plays, in Debian's headless Chromium:
// the page served on localhost, automatic play of a sample file started, and
// after a few seconds of play the processor time of every Chromium process
// (the page's renderer, the audio and GPU processes, the browser) over a
// measuring window, as a share of one core, in all and by kind of process;
// the renderer's main thread alone beside it (the Chrome DevTools Protocol's
// task time, which counts its waits for the compositor too, and its processor
// time), and the frames of silence the sound's player had to put in
// meanwhile (none: no gaps).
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

// The processes below `root` and itself: their processor time in ticks, in
// all and by kind (Chromium's --type and utility sub-type), and each
// renderer's main thread's.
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
      const command = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      const type = (command.match(/--type=([\w-]+)/) || [])[1] || 'browser';
      const sub = (command.match(/--utility-sub-type=([\w.]+)/) || [])[1];
      const kind = sub ? `${type} ${sub}` : type;
      const main = fs.readFileSync(`/proc/${entry}/task/${entry}/stat`, 'utf8');
      const mainFields = main.slice(main.lastIndexOf(')') + 2).split(' ');
      times.set(Number(entry), {
        kind,
        ticks: Number(fields[11]) + Number(fields[12]),
        main: Number(mainFields[11]) + Number(mainFields[12]),
      });
      if (!children.has(ppid)) {
        children.set(ppid, []);
      }
      children.get(ppid).push(Number(entry));
    } catch (e) {
      // gone meanwhile
    }
  }
  const result = { total: 0, kinds: new Map(), mains: new Map() };
  const todo = [root];
  while (todo.length > 0) {
    const pid = todo.pop();
    const t = times.get(pid);
    if (t !== undefined) {
      result.total += t.ticks;
      result.kinds.set(t.kind, (result.kinds.get(t.kind) || 0) + t.ticks);
      if (t.kind === 'renderer') {
        result.mains.set(pid, t.main);
      }
    }
    todo.push(...(children.get(pid) || []));
  }
  return result;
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
    const gaps0 = await page.evaluate(() => window.warbloom.soundGaps);
    const wall0 = Date.now();
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const cpu1 = processTimes(pid);
    const task1 = await taskSeconds(client);
    const machine1 = await page.evaluate(() => window.warbloom.machineSeconds());
    const gaps1 = await page.evaluate(() => window.warbloom.soundGaps);
    const wall = (Date.now() - wall0) / 1000;
    const kind = await page.evaluate(() => window.warbloom.audioKind);
    console.log(`${query}: ${wall.toFixed(1)} s of play (${(machine1 - machine0).toFixed(1)} s ` +
                `of machine time), sound through ${kind}`);
    const share = (ticks) => `${(ticks / TICKS / wall * 100).toFixed(1)} %`;
    console.log(`  every Chromium process: ${share(cpu1.total - cpu0.total)} of one core`);
    console.log(`  the page's main thread: ${((task1 - task0) / wall * 100).toFixed(1)} % of one core ` +
                '(its tasks\' time)');
    // The page's renderer: the one whose main thread has been the busiest.
    const mains = [...cpu1.mains].map(([pid, t]) => t - (cpu0.mains.get(pid) || 0));
    console.log(`    on the processor: ${share(Math.max(0, ...mains))} of one core`);
    console.log('  by kind of process: ' + [...cpu1.kinds]
      .map(([kind, t]) => [kind, t - (cpu0.kinds.get(kind) || 0)])
      .filter(([, t]) => t > 0).sort((a, b) => b[1] - a[1])
      .map(([kind, t]) => `${kind} ${share(t)}`).join(', '));
    console.log(`  gaps in the sound: ${(gaps1 || 0) - (gaps0 || 0)} frames of silence`);
  } finally {
    await browser.close();
    await server.close();
  }
})();
