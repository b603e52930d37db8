// A whole run of warbloom with the default song file, in the emulator and on Linux with the
// same input: the mouse still, then slow, then fast, then still again, then a key.
//
// Every step (10 frames) the loop plays the song whose number is the intensity of the
// mouse's travel since the step before, from its start, and prints a line of that many
// faces. The Linux program runs the input as a trace in fast mode: its console bytes give
// the intensity of every step, its WAV file the notes. The DOS program runs in DOSBox-X as a
// PC-9801 with the same motion as harness input; its face lines are read roughly from
// screenshots (each text row against the rows of a reference screen made with TYPE), its
// notes from the captured sound. Per phase, with the half second at each boundary left out,
// both must show the phase's intensity and sound alike: the still phases song 1, which is
// silent through a step, so both runs are quiet there; the slow one song 2 and the fast one
// song 16, the same notes in both runs, song 16's above song 2's.
//
// The emulator's input may still arrive late now and then (the host falls behind and catches up),
// so a step may take in more or less motion than its due; the phases' circles keep their
// chord, and so the intensity, through most of that, and each phase is judged by its
// majority. The Linux run is exact: every one of its steps in a phase has its intensity.
//
// On the PC/AT (DOSBox) a short run with the mouse still checks that a key ends it with exit
// code 0 and the closing lines, compared with the Linux program's console text on the same
// machine: the same face line every step, then the closing lines. The two runs need not take
// the same number of steps before their keys, so the closing lines are found where the DOS
// run put them. (dosv.test.js plays the whole program on the PC/ATs.)
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { runDos, pixelDiff, artifactDir, savePng, saveWav } = require('./harness');
const { dosFile, machines, RUN_TIMEOUT_MS, assertFinished } = require('./common');
const ph = require('./phases');
const pc = require('./pcat');

const SONGS = path.join(__dirname, '..', '..', 'assets', 'warbloom.bgm');

// The phases, in seconds from the program's start, and the intensity each one gives: the
// squared travel of a step, over 1000, plus 1. Half a turn a step round a circle 42 pixels
// across: at most 1764, intensity 2 (and still 2 from 0.27 of a turn to 0.73). 0.3 of a
// turn round one 300 across: some 59000, far past 15000, the top intensity 16 (and still
// 16 from 0.14 of a turn to 0.86), so a step that takes in the motion of two keeps it too.
// (The wider an intensity's band of travel, the less the emulator's late input moves a
// step out of it: 2 is the widest below the top.)
const PHASES = [
    { name: 'still', from: 0, to: 2, diameter: 0, intensity: 1, quiet: true },
    { name: 'slow', from: 2, to: 5, diameter: 42, intensity: 2 },
    { name: 'fast', from: 5, to: 8, diameter: 300, stepTurn: 0.3, intensity: 16 },
    { name: 'still again', from: 8, to: 10, diameter: 0, intensity: 1, quiet: true },
];
const KEY_AT = 10;
const MARGIN = 0.5; // seconds at each phase boundary left out of the comparisons
// Screenshots before the key: each shows the last rows of faces, about 4 s of steps.
const SHOTS = [4.6, 8.6, 9.8];

// Without the mixer's sound buffer to keep filled, DOSBox keeps the pitches true when the
// host falls behind (with it, it stretches the sound to keep up). At a fixed rate of the
// machine's own (a 386DX at 33 MHz, the pace the Linux program keeps) the emulator has time
// to spare in every slice and takes the motions as they come: at the host's top rate it took
// them in bursts, up to a second late, so that steps saw no motion or twice their due.
const SOUND_CONF = { mixer: { prebuffer: 0 }, cpu: { cycles: 'fixed 6075' } };

const TITLE = 'warbloom : Your mouse wants to sing ! ver.1.10';

// The faces (Shift-JIS half-width bytes), and the line of intensity v out of 16 songs:
// face 10 v / 16 - 1 (at least 0), v times.
const FACES = ['A5 20 A5 29', 'A5 2E A5 29', '5E A1 5E 29', '7E A1 7E 29', 'DF A1 DF 29',
               'A5 6F A5 29', '5E 6F 5E 29', 'DF 4F DF 29', '7E 4F 7E 29', '3B 4F 3B 29']
    .map((h) => Buffer.from(h.replace(/ /g, ''), 'hex'));
const faceLine = (v) => Buffer.concat(Array(v).fill(FACES[Math.max(0, ((10 * v) / 16 | 0) - 1)]));

const phaseAt = (t) => PHASES.find((p) => t >= p.from + MARGIN && t < p.to - MARGIN);

// The Linux program

function linuxProgram() {
    const dir = process.env.WARBLOOM_DOS_DIR;
    assert.ok(dir, 'WARBLOOM_DOS_DIR is not set');
    const exe = path.join(dir, '..', 'front', 'warbloom');
    assert.ok(fs.existsSync(exe), `${exe} is missing: build it first`);
    return exe;
}

// Runs the Linux program on a trace in fast mode; its console bytes and its WAV file.
function runLinux(name, trace, machine) {
    const out = artifactDir();
    const files = { trace: path.join(out, `${name}.trace`), wav: path.join(out, `${name}.wav`),
                    console: path.join(out, `${name}.console`) };
    fs.writeFileSync(files.trace, trace);
    // The time limit types a key should the trace's key not end the loop.
    const args = [`--machine=${machine}`, '--clock=fast', `--input=${files.trace}`,
                  `--audio=${files.wav}`, `--console=${files.console}`, '--time-limit=60'];
    const r = spawnSync(linuxProgram(), args, { encoding: 'utf8', timeout: 60000 });
    assert.equal(r.status, 0, `warbloom ${args.join(' ')}: ${r.error || ''}` +
                 `${r.signal || ''} exit ${r.status}\n${r.stderr}`);
    return { console: fs.readFileSync(files.console), wav: files.wav };
}

// The face lines and the closing bytes of a run's console: "\e[>5h", a line a step, then
// from "\e[>5l" on the closing lines.
function splitConsole(bytes) {
    const hide = Buffer.from('\x1b[>5h', 'latin1');
    const show = Buffer.from('\x1b[>5l', 'latin1');
    assert.ok(bytes.subarray(0, hide.length).equals(hide), 'the console does not start with ' +
              'the cursor hidden');
    const end = bytes.lastIndexOf(show);
    assert.ok(end > 0, 'no "show the cursor" in the console bytes');
    const lines = ph.consoleLines(bytes.subarray(hide.length, end));
    assert.equal(lines.pop().length, 0, 'the last face line does not end in CR LF');
    const steps = lines.map((l, k) => {
        const v = l.length / 4;
        assert.ok(Number.isInteger(v) && v >= 1 && v <= 16 && l.equals(faceLine(v)),
                  `face line ${k} is not a line of faces: ${l.toString('hex')}`);
        return v;
    });
    return { steps, closing: bytes.subarray(end) };
}

// The screens

// The 25th row of the PC-9801 screen holds the function keys.
const TEXT_ROWS = 24;
const { rowOf, blankRow } = pc;
const readRows = (screen, ref) => pc.readRows(screen, ref, TEXT_ROWS);

// The sound

function phaseShares(sound, from) {
    const cycles = ph.cycleNotes(sound, { from });
    return PHASES.map((p) => ph.noteShares(cycles, (p.from + MARGIN) * 1000,
                                           (p.to - MARGIN) * 1000));
}

// The notes of a phase: those of at least MIN_SHARE of its sound. Both runs sound the same
// notes when each run sounds the other's main notes for at least a third of their share
// there (each note of Linux's, and the note most heard on DOS), and MIN_OVERLAP of the
// shares are in common. Song 16 sounds its notes in near-equal shares, so which of them is
// heard most depends on where the phase's window cuts its steps: on DOS one with 16% has
// been heard where Linux gave it 7%. Now and then a DOS step plays another song (see the
// top), which takes its share: three steps in ten have been seen in a fast phase.
const MIN_SHARE = 0.1;
const MIN_OVERLAP = 0.4;

// A quiet phase: notes sound through at most QUIET_SHARE of its time in either run (a DOS
// step that plays another song, see above, sounds a little).
const QUIET_SHARE = 0.1;

function sameNotes(dos, linux) {
    const top = ph.dominantNotes(dos, 0)[0];
    return ph.dominantNotes(linux, MIN_SHARE).every((n) => (dos.get(n) || 0) >= linux.get(n) / 3) &&
           (linux.get(top) || 0) >= dos.get(top) / 3 && ph.overlap(dos, linux) >= MIN_OVERLAP;
}

function report(rows) {
    return ph.table(['phase', 'intensity', 'DOS faces', 'Linux faces', 'DOS notes',
                     'Linux notes', 'in common'], rows);
}

// The tests

const motions = ph.circleMotion(PHASES);

if (machines().includes('pc98')) {
    test('pc98: the mouse picks the songs, the faces follow, and a key ends it all', async (t) => {
        // The Linux program first: its closing bytes make the reference screen.
        const trace = ph.traceText(motions, { key: 'q', keyAt: KEY_AT });
        const linux = runLinux('play-pc98-linux', trace, 'pc98');
        const { steps, closing } = splitConsole(linux.console);
        assert.ok(closing.includes(Buffer.from(`\x1b[>5l\r\n${TITLE}\r\n`, 'latin1')),
                  `closing lines: ${JSON.stringify(closing.toString('latin1'))}`);
        const linuxSound = ph.readWav(fs.readFileSync(linux.wav));

        const ref = Buffer.concat([
            ...Array.from({ length: 16 }, (_, k) => Buffer.concat([faceLine(k + 1),
                                                                   Buffer.from('\r\n')])),
            closing,
        ]);
        const input = motions.map((m) => ({ at: m.at, move: [m.dx, m.dy] }));
        input.push(...SHOTS.map((t, k) => ({ at: t * 1000, screenshot: `shot${k}` })));
        input.push({ at: KEY_AT * 1000, press: 'Q' });
        const [run, refRun] = await Promise.all([
            runDos({
                machine: 'pc98', before: ['CLS'], input, sound: true, conf: SOUND_CONF,
                files: { 'WARBLOOM.EXE': dosFile('warbloom.exe'), 'WARBLOOM.BGM': SONGS },
                program: { name: 'WARBLOOM.EXE' },
                timeoutMs: RUN_TIMEOUT_MS,
            }),
            runDos({
                machine: 'pc98', before: ['CLS'], timeoutMs: RUN_TIMEOUT_MS,
                files: { 'EXPECT.TXT': ref }, program: { name: 'TYPE', args: ['EXPECT.TXT'] },
            }),
        ]);
        assertFinished(run, 'pc98 warbloom');
        assertFinished(refRun, 'pc98 TYPE EXPECT.TXT');
        assert.equal(run.exitCode, 0);
        assert.ok(run.sound && run.sound.samples.length > 0, 'no sound was captured');

        // The screen after the run: the last face line, a blank row, the closing lines.
        const title = rowOf(refRun.screen, 17);
        const credits = rowOf(refRun.screen, 18);
        const at = Array.from({ length: TEXT_ROWS - 1 }, (_, r) => r).find(
            (r) => pixelDiff(rowOf(run.screen, r), title) === 0 &&
                   pixelDiff(rowOf(run.screen, r + 1), credits) === 0);
        if (at === undefined || !blankRow(run.screen, at - 1) ||
            readRows(run.screen, refRun.screen)[at - 2] !== 1) {
            assert.fail('no closing lines after the faces on the screen; see ' +
                        `${savePng(run.screen, 'play-pc98-final.png')} and ` +
                        `${savePng(refRun.screen, 'play-pc98-expected.png')}`);
        }

        // Phase by phase: the faces of both runs and the notes of both runs.
        const shots = SHOTS.map((t, k) => ({ at: t, screen: run.shots.find(
            (s) => s.name === `shot${k}`) }));
        assert.ok(shots.every((s) => s.screen), 'a screenshot is missing');
        for (const s of shots) {
            const r = Array.from({ length: TEXT_ROWS }, (_, k) => k)
                .find((k) => pixelDiff(rowOf(s.screen, k), title) === 0);
            assert.equal(r, undefined, `the closing lines are on the screen at ${s.at} s`);
        }
        const dos = ph.dosSteps(shots, (screen) => readRows(screen, refRun.screen));
        const dosShares = phaseShares(run.sound, run.sound.startSample);
        const linuxShares = phaseShares(linuxSound, 0);
        const problems = [];
        const missingFaces = [];
        const rows = PHASES.map((p, k) => {
            const d = ph.majority(dos.filter((s) => phaseAt(s.t) === p).map((s) => s.v));
            // The Linux program's step i ends (i + 1) steps from the start.
            const stepEnd = (i) => ((i + 1) * ph.STEP_MS) / 1000;
            const l = ph.majority(steps.filter((_, i) => phaseAt(stepEnd(i)) === p));
            const common = ph.overlap(dosShares[k].shares, linuxShares[k].shares);
            if (l.value !== p.intensity || l.share < 1)
                problems.push(`${p.name}: Linux faces not all ${p.intensity}`);
            // A phase whose lines the screen had scrolled away before the first
            // screenshot (a slow emulator) has no faces to read: its sound still
            // counts, and enough of the other phases must show theirs.
            if (d.value === null) missingFaces.push(p.name);
            else if (d.value !== p.intensity || d.share < 0.5)
                problems.push(`${p.name}: DOS faces mostly not ${p.intensity}`);
            if (p.quiet) {
                const most = QUIET_SHARE * (p.to - p.from - 2 * MARGIN) * 1000;
                if (dosShares[k].total > most || linuxShares[k].total > most)
                    problems.push(`${p.name}: not quiet`);
            } else if (!sameNotes(dosShares[k].shares, linuxShares[k].shares)) {
                problems.push(`${p.name}: the notes differ`);
            }
            const fmt = (m) => (m.value === null ? '-'
                                                 : `${m.value} (${Math.round(m.share * 100)}%)`);
            return [p.name, p.intensity, fmt(d), fmt(l), ph.describeShares(dosShares[k].shares),
                    ph.describeShares(linuxShares[k].shares), `${Math.round(common * 100)}%`];
        });
        if (missingFaces.length > 1 || missingFaces.includes('fast'))
            problems.push(`no faces read for ${missingFaces.join(', ')}`);
        // The songs differ the way the phases do: song 16 sounds above song 2. (The quiet
        // phases have no pitch of their own: what little sounds there is a step of a
        // neighbouring phase's song.)
        const fast = PHASES.findIndex((p) => p.name === 'fast');
        for (const [name, shares] of [['DOS', dosShares], ['Linux', linuxShares]]) {
            // Each phase's pitch as a whole: a few steps of a neighbouring phase's
            // song (the emulator's sound trails its input) move it a little; the
            // phases' songs move it a lot.
            const top = shares.map((s) => ph.meanNote(s.shares));
            if (!PHASES.every((p, k) => k === fast || p.quiet || top[fast] > top[k]))
                problems.push(`${name}: the fast phase is not the highest`);
        }
        const faces = [`DOS faces: ${dos.map((s) => `${s.t.toFixed(1)}:${s.v}`).join(' ')}`,
                       `Linux faces: ${steps.join(' ')}`];
        if (problems.length) {
            const wav = saveWav({ rate: run.sound.rate,
                                  samples: run.sound.samples.subarray(run.sound.startSample) },
                                'play-pc98-dos.wav');
            const pngs = shots.map((s, k) => savePng(s.screen, `play-pc98-shot${k}.png`));
            assert.fail(`${problems.join('; ')}\n${report(rows)}\n${faces.join('\n')}\n` +
                        `DOS sound: ${wav}; Linux sound: ${linux.wav}; screens: ${pngs.join(' ')}`);
        }
        for (const line of [...report(rows).split('\n'), ...faces]) t.diagnostic(line);
    });
}

if (machines().includes('at')) {
    const KEY_MS = 1500;
    test('at: a key ends the loop with exit code 0 and the closing lines', async (t) => {
        const linux = runLinux('play-at-linux', '1.000 key q\n', 'dosv');
        splitConsole(linux.console);
        const common = { machine: 'at', before: ['CLS'], timeoutMs: RUN_TIMEOUT_MS };
        const [run, ref] = await Promise.all([
            runDos({
                ...common,
                files: { 'WARBLOOM.EXE': dosFile('warbloom.exe'), 'WARBLOOM.BGM': SONGS },
                program: { name: 'WARBLOOM.EXE' },
                input: [{ at: KEY_MS, press: 'Q' }],
            }),
            runDos({
                ...common,
                files: { 'EXPECT.TXT': linux.console },
                program: { name: 'TYPE', args: ['EXPECT.TXT'] },
            }),
        ]);
        assertFinished(run, 'at warbloom');
        assertFinished(ref, 'at TYPE EXPECT.TXT');
        assert.equal(run.exitCode, 0);
        assert.ok(run.programMs >= KEY_MS, `the program ended after ${run.programMs} ms, ` +
                  'before the key');
        // DOSBox writes the fast console output without its ANSI handling, which TYPE goes
        // through, so the rows with an escape sequence look different; the others are the same.
        // Linux's rows: the face lines from row 1, the closing lines from its title's row. The
        // DOS run's closing lines lie as many rows lower as it took more steps, and each of its
        // face lines is Linux's first.
        const lines = ph.consoleLines(linux.console).slice(0, -1);
        const titleRow = lines.findIndex((l) => l.toString('latin1') === TITLE);
        assert.ok(titleRow > 1, `no title line after a face line: ` +
                  `${JSON.stringify(linux.console.toString('latin1'))}`);
        const plain = (r) => !lines[r].includes(0x1b);
        const dosTitleRow = Array.from({ length: 25 }, (_, r) => r).findIndex(
            (r) => pixelDiff(rowOf(run.screen, r), rowOf(ref.screen, titleRow)) === 0);
        const expected = [];  // [DOS row, Linux row]
        if (dosTitleRow > 1) {
            for (let r = 1; r < dosTitleRow - 1; r++) expected.push([r, 1]);
            for (let r = titleRow; r < lines.length; r++)
                if (plain(r)) expected.push([r + dosTitleRow - titleRow, r]);
        }
        const wrong = expected.find(([d, l]) =>
            pixelDiff(rowOf(run.screen, d), rowOf(ref.screen, l)) !== 0);
        if (dosTitleRow <= 1 || wrong) {
            const what = wrong ? `row ${wrong[0]} is not "${lines[wrong[1]].toString('latin1')}"`
                : 'no title line after the face lines';
            assert.fail(`${what}: see ${savePng(run.screen, 'play-at-actual.png')} and ` +
                        `${savePng(ref.screen, 'play-at-expected.png')}`);
        }
        t.diagnostic(`face lines: ${dosTitleRow - 1} on DOS, ${titleRow - 1} on Linux`);
    });
}
