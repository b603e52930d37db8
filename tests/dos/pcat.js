// What the PC/AT emulator tests share (machines 'at' and 'dosv'): the BIOS clock probe
// biostick.exe, the mouse driver probe mouse33.exe, and the face lines of warbloom read back
// from the screen.
'use strict';
const assert = require('node:assert/strict');
const { cropRows, pixelDiff } = require('./harness');

// The BIOS's timer: counter 0 of the 8253 at 1,193,180 Hz counting 65536.
const BIOS_TICKS_PER_SECOND = 1193180 / 65536;
// How far the tick count may stray from the emulated time: the probe reads a whole tick at
// each end, and the harness sees the start and the end of a run some tens of milliseconds
// late (it polls the drive).
const TICK_SLACK = 2;
// counter 0 shows up to 65535 at the BIOS's rate; a program that left it faster shows less.
const PIT0_BIOS_TOP = 60000;
// "bios ticks=N midnight=N pit0_top=N" of biostick.exe.
function parseTicks(buf, what) {
    const text = buf ? buf.toString('latin1') : '';
    const m = /^bios ticks=(\d+) midnight=(\d+) pit0_top=(\d+)( stopped)?\r$/m.exec(text);
    assert.ok(m, `${what}: no biostick line in ${JSON.stringify(text)}`);
    return { ticks: Number(m[1]), midnight: Number(m[2]), pit0Top: Number(m[3]),
             stopped: !!m[4] };
}

// The emulators keep their time with the wall clock only while the host keeps up with them:
// on a busy host emulated time falls behind the harness's (by a tenth with eight emulators
// on a busy host, seen on DOSBox), and the BIOS ticks with it. So the harness's time (from
// the start marker to the done marker) bounds the ticks from above, and from below with that
// much room; a program's own account of its time on the real-time clock bounds them from
// below too (that clock loses periods when its handler answers late, never gains).
const HOST_LAG = 0.1;
// The probe after a program reads its count 55 to 110 ms after its start (it watches counter
// 0 over two tick changes first): 1 to 2 ticks that a program's own account leaves out.
const PROBE_TICKS = 1;

// Asserts that the BIOS ticks between two probes fit the time of the run between them,
// `harnessMs` and, where the program gave it, `programMs`, and that counter 0 runs at the
// BIOS's rate before and after.
function assertTicksKept(before, after, { harnessMs, programMs = 0 }, what) {
    const t0 = parseTicks(before, `${what} (before)`);
    const t1 = parseTicks(after, `${what} (after)`);
    const got = t1.ticks - t0.ticks;
    const ticks = (ms) => (ms * BIOS_TICKS_PER_SECOND) / 1000;
    const most = ticks(harnessMs) + TICK_SLACK;
    const least = Math.max(ticks(harnessMs) * (1 - HOST_LAG),
                           programMs ? ticks(programMs) + PROBE_TICKS : 0) - TICK_SLACK;
    const detail = `${got} BIOS ticks in ${harnessMs} ms of the harness` +
        (programMs ? ` and ${Math.round(programMs)} ms of the program` : '') +
        ` (${least.toFixed(1)} to ${most.toFixed(1)} expected)`;
    assert.ok(got >= least && got <= most, `${what}: the DOS clock strayed: ${detail}`);
    assert.equal(t1.midnight, t0.midnight, `${what}: the midnight flag changed`);
    for (const [t, when] of [[t0, 'before'], [t1, 'after']]) {
        assert.ok(!t.stopped && t.pit0Top >= PIT0_BIOS_TOP,
                  `${what}: counter 0 ${when} counts to ${t.pit0Top}` +
                  `${t.stopped ? ', the tick count stood still' : ''}; not the BIOS's rate`);
    }
    return detail;
}

// "mouse handler mask=XXXX at=SSSS:OOOO vector33=SSSS:OOOO" and "mouse driver state=XXXX
// sensitivity=X,Y,T" of `mouse33.exe state`.
function parseMouseState(buf, what) {
    const text = buf ? buf.toString('latin1') : '';
    const m = /^mouse handler mask=([0-9A-F]{4}) at=([0-9A-F:]{9}) vector33=([0-9A-F:]{9})\r$/m
        .exec(text);
    assert.ok(m, `${what}: no mouse handler line in ${JSON.stringify(text)}`);
    const d = /^mouse driver state=([0-9A-F]{4}) sensitivity=(\d+,\d+,\d+)\r$/m.exec(text);
    assert.ok(d, `${what}: no mouse driver line in ${JSON.stringify(text)}`);
    return { mask: m[1], at: m[2], vector: m[3], stateSize: parseInt(d[1], 16),
             sensitivity: d[2] };
}

// The faces (Shift-JIS half-width bytes), and the line of intensity v out of 16 songs:
// face 10 v / 16 - 1 (at least 0), v times.
const FACES = ['A5 20 A5 29', 'A5 2E A5 29', '5E A1 5E 29', '7E A1 7E 29', 'DF A1 DF 29',
               'A5 6F A5 29', '5E 6F 5E 29', 'DF 4F DF 29', '7E 4F 7E 29', '3B 4F 3B 29']
    .map((h) => Buffer.from(h.replace(/ /g, ''), 'hex'));
const faceLine = (v) => Buffer.concat(Array(v).fill(FACES[Math.max(0, ((10 * v) / 16 | 0) - 1)]));

// The reference text for readRows: the lines of 1 to 16 faces (rows 0 to 15), then `extra`.
const faceReference = (extra = Buffer.alloc(0)) => Buffer.concat([
    ...Array.from({ length: 16 }, (_, k) => Buffer.concat([faceLine(k + 1), Buffer.from('\r\n')])),
    extra,
]);

// Both machines show 25 text rows: 16 pixels each on DOSBox's VGA (640x400), 19 on
// DOSBox-X's DOS/V screen (640x480).
const TEXT_ROWS = 25;
const rowPx = (screen) => Math.floor(screen.height / TEXT_ROWS);
const rowOf = (screen, r) => cropRows(screen, r * rowPx(screen), (r + 1) * rowPx(screen));

function blankRow(screen, r) {
    const { data } = rowOf(screen, r);
    for (let i = 0; i < data.length; i += 4)
        if (data[i] || data[i + 1] || data[i + 2]) return false;
    return true;
}

// The rows of a screen read against a reference screen of the same machine (faceReference
// TYPEd): the intensity of each row, null for a blank row, '?' for anything else.
function readRows(screen, ref, textRows = TEXT_ROWS) {
    const refRows = Array.from({ length: 16 }, (_, k) => rowOf(ref, k));
    const rows = [];
    for (let r = 0; r < textRows; r++) {
        if (blankRow(screen, r)) {
            rows.push(null);
            continue;
        }
        const k = refRows.findIndex((x) => pixelDiff(rowOf(screen, r), x) === 0);
        rows.push(k >= 0 ? k + 1 : '?');
    }
    return rows;
}

// The first row of `screen` that shows the same pixels as row `refRow` of `ref`, or -1.
const findRow = (screen, ref, refRow) => Array.from({ length: TEXT_ROWS }, (_, r) => r)
    .findIndex((r) => pixelDiff(rowOf(screen, r), rowOf(ref, refRow)) === 0);

module.exports = {
    BIOS_TICKS_PER_SECOND, TICK_SLACK, parseTicks, assertTicksKept, parseMouseState, FACES,
    faceLine, faceReference, TEXT_ROWS, rowPx, rowOf, blankRow, readRows, findRow,
};
