// What the emulator tests share: where the DOS executables and the Linux program are, which
// machines to run, and the screen comparison with pictures left behind when it fails.
'use strict';
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { cropRows, pixelDiff, savePng } = require('./harness');

// The build's DOS executables (warbloom.exe and the test programs): $WARBLOOM_DOS_DIR,
// which ctest sets to <build>/dos.
function dosFile(name) {
    const dir = process.env.WARBLOOM_DOS_DIR;
    assert.ok(dir, 'WARBLOOM_DOS_DIR is not set: it names the build folder holding warbloom.exe');
    const file = path.join(dir, name);
    assert.ok(fs.existsSync(file), `${file} is missing: build it first (cmake --build <build>)`);
    return file;
}

// The Linux program of the same build: $WARBLOOM_EXE, which ctest sets.
function hostProgram() {
    const file = process.env.WARBLOOM_EXE;
    assert.ok(file, 'WARBLOOM_EXE is not set: it names the build\'s Linux program');
    assert.ok(fs.existsSync(file), `${file} is missing: build it first (cmake --build <build>)`);
    return file;
}

// The machines a test file runs on: those of `supported` (pc98 and at unless the file names
// its own) that $WARBLOOM_DOS_MACHINES (comma-separated) names, else all of `supported`.
const KNOWN_MACHINES = ['pc98', 'at', 'dosv'];

function machines(supported = ['pc98', 'at']) {
    const want = (process.env.WARBLOOM_DOS_MACHINES || '').split(',').filter(Boolean);
    for (const m of want)
        assert.ok(KNOWN_MACHINES.includes(m), `WARBLOOM_DOS_MACHINES: unknown machine ${m}`);
    return want.length ? supported.filter((m) => want.includes(m)) : supported;
}

// Time bound of one emulator run, in milliseconds. A run ends as soon as its program has
// returned; the bound only matters for a program that hangs.
const RUN_TIMEOUT_MS = Number(process.env.WARBLOOM_DOS_RUN_TIMEOUT_MS) || 40000;

function assertFinished(run, what) {
    if (!run.timedOut) return;
    // Only a run that hung leaves its last screen behind.
    const shot = run.screen ? ` (screen: ${savePng(run.screen, `${safe(what)}-timeout.png`)})` : '';
    assert.fail(`${what} did not finish within ${RUN_TIMEOUT_MS} ms${shot}`);
}

function safe(s) {
    return s.replace(/[^A-Za-z0-9.-]+/g, '_');
}

// Text rows of 16 pixels on both machines' 400-line text screens.
const ROW_PX = 16;
const CELL_PX = 8;

// Asserts that text rows [0, rows) of two screens are the same pixels, and that the first
// `promptCells` cells of the row below are too (the prompt after the run; the cursor
// blinks after it). Saves both screens as PNG files when they differ.
function assertSameText(actual, expected, { rows, promptCells = 0, name }) {
    assert.ok(actual && expected, 'a screen was not captured');
    const top = (s) => cropRows(s, 0, rows * ROW_PX);
    let diff = pixelDiff(top(actual), top(expected));
    if (diff === 0 && promptCells > 0) {
        const cells = (s) => {
            const row = cropRows(s, rows * ROW_PX, (rows + 1) * ROW_PX);
            const w = promptCells * CELL_PX;
            const data = new Uint8Array(w * ROW_PX * 4);
            for (let y = 0; y < ROW_PX; y++)
                data.set(row.data.subarray(y * s.width * 4, y * s.width * 4 + w * 4), y * w * 4);
            return { width: w, height: ROW_PX, data };
        };
        diff = pixelDiff(cells(actual), cells(expected));
    }
    if (diff !== 0) {
        const a = savePng(actual, `${safe(name)}-actual.png`);
        const e = savePng(expected, `${safe(name)}-expected.png`);
        assert.fail(`${name}: ${diff} pixels differ in the text rows; see ${a} and ${e}`);
    }
}

module.exports = { dosFile, hostProgram, machines, RUN_TIMEOUT_MS, assertFinished, assertSameText };
