// A measurement, run by hand: the cost of a console character and of a key check on the
// PC-9801, from conrate.exe in DOSBox-X at a fixed 386-class speed, and the rate of
// warbloom.exe's face lines with the left button held (the loop's step at a step wait of 0,
// a still mouse: one face and CR LF a line).
//
//   WARBLOOM_DOS_DIR=build/host/dos node tests/dos/conrate.js [CYCLES]
//
// CYCLES defaults to 6075, the figure DOSBox-X's CPU speed presets give for a 386DX at
// 33 MHz (the 386SX at 16 MHz is 3000). The results are what system/host/pace.cpp charges
// the main program.
'use strict';
const path = require('path');
const { runDos } = require('./harness');
const { dosFile } = require('./common');

const FRAME_HZ = 56.4; // the PC-9801 400-line display's vertical sync
const SECONDS = 10;

(async () => {
    const cycles = process.argv[2] || '6075';
    const run = await runDos({
        machine: 'pc98',
        files: {
            'CONRATE.EXE': dosFile('conrate.exe'),
            'WARBLOOM.BGM': path.join(__dirname, '..', '..', 'assets', 'warbloom.bgm'),
        },
        program: { name: 'CONRATE.EXE', args: ['WARBLOOM.BGM', String(SECONDS)],
                   stdout: 'OUT.TXT' },
        readBack: ['OUT.TXT'],
        conf: { cpu: { core: 'normal', cputype: '386', cycles: `fixed ${cycles}` } },
        timeoutMs: 90000,
    });
    const out = run.files['OUT.TXT'] ? run.files['OUT.TXT'].toString('latin1') : '';
    const m = new RegExp('lines=(\\d+) frames=(\\d+) chars=(\\d+)\\r?\\n' +
                         'steps=(\\d+) frames=(\\d+)\\r?\\nchecks=(\\d+) frames=(\\d+)').exec(out);
    if (!m) throw new Error(`no result (timed out: ${run.timedOut}):\n${out}`);
    const [lines, frames, chars, steps, stepFrames, checks, checkFrames] = m.slice(1).map(Number);
    const seconds = frames / FRAME_HZ;
    const perSecond = lines / seconds;
    const usPerChar = (seconds * 1e6) / (lines * chars);
    console.log(`cycles=fixed ${cycles}: ${lines} lines of ${chars} characters in ${frames} ` +
                `frames: ${perSecond.toFixed(1)} lines/s, ${usPerChar.toFixed(2)} us a character`);
    const stepSeconds = stepFrames / FRAME_HZ;
    console.log(`the loop at a step wait of 0: ${steps} steps in ${stepFrames} frames: ` +
                `${(steps / stepSeconds).toFixed(1)} face lines/s, ` +
                `${((stepSeconds * 1e6) / steps).toFixed(1)} us a step`);
    const checkSeconds = checkFrames / FRAME_HZ;
    console.log(`key checks: ${checks} in ${checkFrames} frames: ` +
                `${((checkSeconds * 1e6) / checks).toFixed(2)} us a check`);
})().catch((e) => {
    console.error(e);
    process.exit(1);
});
