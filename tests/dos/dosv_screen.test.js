// The Linux program's DOS/V screen against DOSBox-X's DOS/V console on the same session:
// warbloom.exe with the mouse still (speed digit 1, so every step's line is one face) ended
// by a key after some seconds, and `warbloom --machine=dosv --clock=fast` ended by its time
// limit, show the same rows of faces above the closing lines. Each screen is read cell by
// cell on its own grid (DOSBox-X: 80 x 25 cells of 8 x 19 pixels; the Linux program's
// screenshot: 8 x 16), and each cell's character, colour and background must be the same.
// The fonts differ, so a cell's character is found by its ink: on DOSBox-X against every
// single-byte character TYPEd on the same machine, on the Linux program against its font's
// glyphs (GNU Unifont, the Debian package unifont). The last row holds the DOS prompt in
// the emulator and the cursor in the Linux program, and is left out.
// ctest-machines: dosv
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { runDos, decodePng, savePng, artifactDir } = require('./harness');
const { dosFile, hostProgram, machines, RUN_TIMEOUT_MS, assertFinished } = require('./common');

const SONGS = path.join(__dirname, '..', '..', 'assets', 'warbloom.bgm');
const KEY_MS = 5000;  // some 28 steps: more face lines than the screen holds
const COLUMNS = 80;
const ROWS = 25;
const COMPARED_ROWS = ROWS - 1;
const CLOSING = ['warbloom : Your mouse wants to sing ! ver.1.10',
                 '(C)2026 by Quirkade - thank you for singing along!'];

// The single-byte characters of code page 932, as TYPEd for the emulator's reference: a
// line each of 20h..5Fh, 60h..7Eh and the half-width katakana A1h..DFh.
const REFERENCE_LINES = [[0x20, 0x5f], [0x60, 0x7e], [0xa1, 0xdf]]
    .map(([from, to]) => Array.from({ length: to - from + 1 }, (_, k) => from + k));

// A byte's character as Unicode: ASCII as it is, the half-width katakana from U+FF61.
const codePoint = (byte) => (byte >= 0xa1 ? 0xff61 + byte - 0xa1 : byte);

const VGA = {
    '000000': 'black', '0000aa': 'blue', '00aa00': 'green', '00aaaa': 'cyan',
    'aa0000': 'red', 'aa00aa': 'magenta', 'aa5500': 'brown', 'aaaaaa': 'light grey',
    '555555': 'dark grey', '5555ff': 'bright blue', '55ff55': 'bright green',
    '55ffff': 'bright cyan', 'ff5555': 'bright red', 'ff55ff': 'bright magenta',
    'ffff55': 'yellow', 'ffffff': 'white',
};

// The cells of a screen of 80 x 25 cells of `height` pixels: each with its background (the
// colour most of its pixels have), its colour (the other one; null when there is none, a
// list when there are more) and its ink, the pixels not in the background, as a key.
function readCells(screen, height) {
    const { width, data } = screen;
    const cellWidth = width / COLUMNS;
    const rgb = (i) => [0, 1, 2].map((k) => data[i + k].toString(16).padStart(2, '0')).join('');
    const cells = [];
    for (let r = 0; r < ROWS; r++) {
        const row = [];
        for (let c = 0; c < COLUMNS; c++) {
            const pixels = [];
            for (let y = 0; y < height; y++)
                for (let x = 0; x < cellWidth; x++)
                    pixels.push(rgb(((r * height + y) * width + c * cellWidth + x) * 4));
            const counts = new Map();
            for (const p of pixels) counts.set(p, (counts.get(p) || 0) + 1);
            const byCount = [...counts.keys()].sort((a, b) => counts.get(b) - counts.get(a));
            const [bg, ...others] = byCount;
            const name = (p) => VGA[p] || `#${p}`;
            row.push({
                bg: name(bg),
                fg: others.length === 0 ? null : others.map(name).join('+'),
                ink: others.length === 0 ? '' : pixels.map((p) => (p === bg ? '.' : '#')).join(''),
            });
        }
        cells.push(row);
    }
    return cells;
}

// Characters by their ink: { ink: [bytes] } (two bytes may be drawn alike).
function addGlyph(glyphs, ink, byte) {
    if (!ink) return;
    if (!glyphs.has(ink)) glyphs.set(ink, []);
    glyphs.get(ink).push(byte);
}

function emulatorGlyphs(referenceCells) {
    const glyphs = new Map();
    REFERENCE_LINES.forEach((line, r) =>
        line.forEach((byte, c) => addGlyph(glyphs, referenceCells[r][c].ink, byte)));
    return glyphs;
}

// Unifont's half-width glyphs of the same bytes, as the Linux program reads its font: the
// Japanese file first, the other one for what it lacks.
function unifontGlyphs() {
    const wanted = new Map(REFERENCE_LINES.flat().map((b) => [codePoint(b), b]));
    const found = new Map();
    for (const file of ['/usr/share/unifont/unifont_jp.hex', '/usr/share/unifont/unifont.hex']) {
        assert.ok(fs.existsSync(file), `${file} is missing (Debian: apt-get install unifont)`);
        for (const line of fs.readFileSync(file, 'latin1').split('\n')) {
            const m = /^([0-9A-F]{4}):([0-9A-F]{32})$/.exec(line.trim());
            if (!m || !wanted.has(parseInt(m[1], 16)) || found.has(parseInt(m[1], 16))) continue;
            const bits = Array.from({ length: 16 }, (_, y) =>
                parseInt(m[2].slice(y * 2, y * 2 + 2), 16).toString(2).padStart(8, '0'));
            found.set(parseInt(m[1], 16), bits.join('').replace(/0/g, '.').replace(/1/g, '#'));
        }
    }
    const glyphs = new Map();
    for (const [code, ink] of found) addGlyph(glyphs, ink, wanted.get(code));
    return glyphs;
}

// Each cell's characters (the bytes drawn with its ink: 20h for none, [] when no character
// has it) with its colours.
const decode = (cells, glyphs) => cells.map((row) => row.map((cell) => ({
    ...cell, bytes: cell.ink ? glyphs.get(cell.ink) || [] : [0x20],
})));

const shown = (bytes) => (bytes.length ? String.fromCodePoint(codePoint(bytes[0])) : '?');
const rowText = (row) => row.map((cell) => shown(cell.bytes)).join('').trimEnd();

// "row 3 column 7: '･' light grey on black" for a cell.
const describe = (cell) => `'${shown(cell.bytes)}' ${cell.fg || '-'} on ${cell.bg}`;

function differences(emulator, linux) {
    const out = [];
    for (let r = 0; r < COMPARED_ROWS; r++) {
        for (let c = 0; c < COLUMNS; c++) {
            const e = emulator[r][c];
            const l = linux[r][c];
            const same = e.bytes.some((b) => l.bytes.includes(b)) && e.bg === l.bg &&
                (e.bytes[0] === 0x20 || e.fg === l.fg);
            if (!same)
                out.push(`row ${r} column ${c}: the emulator ${describe(e)}, ` +
                         `the Linux program ${describe(l)}`);
        }
    }
    return out;
}

// The Linux program on the same session: the mouse still, a key after KEY_MS of machine
// time, the console to a file (so no window opens) and the screen as a PNG. No settings file.
function linuxScreen(dir) {
    const png = path.join(dir, 'linux-screen.png');
    const config = fs.mkdtempSync(path.join(os.tmpdir(), 'warbloom-conf-'));
    const env = { ...process.env, XDG_CONFIG_HOME: config };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    try {
        execFileSync(hostProgram(), [
            '--machine=dosv', '--clock=fast', '--input=none', `--time-limit=${KEY_MS / 1000}`,
            '--audio=none', `--console=${path.join(dir, 'linux-console.bin')}`,
            `--screenshot=${png}`, SONGS, '1',
        ], { env, stdio: ['ignore', 'ignore', 'inherit'] });
    } finally {
        fs.rmSync(config, { recursive: true, force: true });
    }
    return { png, screen: decodePng(fs.readFileSync(png)) };
}

for (const machine of machines(['dosv'])) {
    test(`${machine}: the Linux program's DOS/V screen shows the emulator's characters in ` +
         `its colours, cell by cell`, async () => {
        const dir = artifactDir();
        const linux = linuxScreen(dir);
        const common = { machine, timeoutMs: RUN_TIMEOUT_MS, before: ['CLS'] };
        const reference = Buffer.from(REFERENCE_LINES.map((l) => Buffer.from(l).toString('latin1'))
            .join('\r\n') + '\r\n', 'latin1');
        const [run, ref] = await Promise.all([
            runDos({
                ...common, input: [{ at: KEY_MS, press: 'Q' }],
                files: { 'WARBLOOM.EXE': dosFile('warbloom.exe'), 'WARBLOOM.BGM': SONGS },
                program: { name: 'WARBLOOM.EXE', args: ['1'] },
            }),
            runDos({ ...common, files: { 'CHARS.TXT': reference },
                     program: { name: 'TYPE', args: ['CHARS.TXT'] } }),
        ]);
        assertFinished(run, `${machine} WARBLOOM.EXE 1`);
        assertFinished(ref, `${machine} TYPE CHARS.TXT`);
        assert.equal(run.exitCode, 0, 'exit code');

        const emuRowPx = Math.floor(run.screen.height / ROWS);
        const emulator = decode(readCells(run.screen, emuRowPx),
                                emulatorGlyphs(readCells(ref.screen, emuRowPx)));
        const host = decode(readCells(linux.screen, linux.screen.height / ROWS), unifontGlyphs());
        const texts = (cells) => cells.slice(0, COMPARED_ROWS).map(rowText);
        const report = () => {
            const file = path.join(dir, 'screens.txt');
            fs.writeFileSync(file, `the emulator:\n${texts(emulator).join('\n')}\n\n` +
                             `the Linux program:\n${texts(host).join('\n')}\n`);
            return `see ${file}, ${savePng(run.screen, 'emulator-screen.png')}, ` +
                `${savePng(ref.screen, 'emulator-characters.png')} and ${linux.png}`;
        };
        // The closing lines end the rows compared, so that the comparison covers them.
        const shownRows = texts(emulator);
        if (shownRows.slice(-2).join('\n') !== CLOSING.join('\n'))
            assert.fail(`the emulator's screen does not end with the closing lines; ${report()}`);
        const diff = differences(emulator, host);
        if (diff.length) {
            assert.fail(`${diff.length} cells differ:\n${diff.slice(0, 12).join('\n')}\n` +
                        `${report()}`);
        }
    });
}
