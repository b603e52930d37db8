// warbloom.exe as a DOS/V program on the emulated PC/ATs, DOSBox ('at') and DOSBox-X in its
// DOS/V mode ('dosv'), with the default song file WARBLOOM.BGM. On DOS/V the frame ticks
// (about 56.4 a second) come from 8253 counter 0 run faster, with the BIOS's 18.2 Hz handler
// still called at its own average rate, and the mouse from the driver on interrupt 33h.
//   - Automatic play (speed digit 0): the song changes every step, which the screen's face
//     lines and the notes of the captured sound show; a key ends it with exit code 0 and the
//     closing lines.
//   - Mouse play (speed digit 1, run through vectors.exe): the mouse still, then round a
//     wide circle fast, then still again, then a key. The fast phase prints longer face lines
//     and sounds; the still ones, whose song 1 is silent through a step, are quiet.
// Around both runs: the BIOS tick count advanced by the run's length and counter 0 runs at
// the BIOS's rate again (biostick.exe), the mouse driver holds no event handler, as before
// (mouse33.exe state), and the user's sensitivity set before the run (mouse33.exe set) is
// kept where the driver saves its state in the program's room for it, and the second run leaves the vectors (08h and 70h among them) and
// the interrupt masks as it found them, but for Ctrl-Break's 23h, which DOS puts back.
// ctest-machines: at dosv
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { runDos, savePng, saveWav } = require('./harness');
const { dosFile, machines, RUN_TIMEOUT_MS, assertFinished } = require('./common');
const ph = require('./phases');
const pc = require('./pcat');


const SONGS = path.join(__dirname, '..', '..', 'assets', 'warbloom.bgm');
const SOUND_CONF = { mixer: { prebuffer: 0 } };
const TITLE = 'warbloom : Your mouse wants to sing ! ver.1.10';

// The probes before and after the program.
const BEFORE = ['CLS', 'BIOSTICK >T0.TXT', 'MOUSE33 set', 'MOUSE33 state >M0.TXT'];
const AFTER = ['BIOSTICK >T1.TXT', 'MOUSE33 state >M1.TXT'];
const PROBE_FILES = {
    'BIOSTICK.EXE': dosFile('biostick.exe'),
    'MOUSE33.EXE': dosFile('mouse33.exe'),
};
const PROBE_READ = ['T0.TXT', 'T1.TXT', 'M0.TXT', 'M1.TXT'];
// Bytes the program keeps for the driver's state (MOUSE_DRIVER_STATE_ROOM): a driver whose
// state is larger, or that gives no size, is reset at the end instead.
const STATE_ROOM = 1024;



// The run and, in parallel, the reference screen: the lines of 1 to 16 faces, a blank line
// and the title, TYPEd on the same machine.
async function runWithReference(machine, { exe, args, input, files }) {
    const common = { machine, timeoutMs: RUN_TIMEOUT_MS };
    const [run, ref] = await Promise.all([
        runDos({
            ...common, before: BEFORE, after: AFTER, input, sound: true, conf: SOUND_CONF,
            files: { ...PROBE_FILES, ...files },
            program: { name: exe, args, stdout: 'OUT.TXT' },
            readBack: ['OUT.TXT', ...PROBE_READ],
        }),
        runDos({
            ...common, before: ['CLS'],
            files: { 'EXPECT.TXT': pc.faceReference(Buffer.from(`\r\n${TITLE}\r\n`, 'latin1')) },
            program: { name: 'TYPE', args: ['EXPECT.TXT'] },
        }),
    ]);
    assertFinished(run, `${machine} ${exe}`);
    assertFinished(ref, `${machine} TYPE EXPECT.TXT`);
    return { run, ref };
}

// What both runs must show: the key ended the program with exit code 0 after it was typed,
// the closing title on the screen, the DOS clock kept, no mouse event handler left.
function checkEnd(machine, run, ref, keyMs, name) {
    assert.equal(run.exitCode, 0, `${name}: exit code`);
    assert.ok(run.programMs >= keyMs, `${name}: ended after ${run.programMs} ms, before the key`);
    if (pc.findRow(run.screen, ref, 17) < 0) {
        assert.fail(`${name}: no title line on the screen after the run; see ` +
                    `${savePng(run.screen, `${name}-final.png`)} and ` +
                    `${savePng(ref, `${name}-expected.png`)}`);
    }
    const ticks = pc.assertTicksKept(run.files['T0.TXT'], run.files['T1.TXT'],
                                     { harnessMs: run.programMs }, name);
    const m0 = pc.parseMouseState(run.files['M0.TXT'], `${name} before`);
    const m1 = pc.parseMouseState(run.files['M1.TXT'], `${name} after`);
    assert.equal(m1.vector, m0.vector, `${name}: vector 33h`);
    assert.equal(m1.mask, m0.mask, `${name}: the mouse driver's event mask (handler at ${m1.at})`);
    const saved = m0.stateSize > 0 && m0.stateSize <= STATE_ROOM;
    if (saved) {
        // The emulators' resets keep the sensitivity but clear the handler's address.
        assert.equal(m1.sensitivity, m0.sensitivity, `${name}: the user's sensitivity`);
        assert.equal(m1.at, m0.at, `${name}: the event handler's address`);
    }
    return `${ticks}; driver state ${m0.stateSize} bytes (${saved ? 'saved' : 'reset'}), ` +
        `sensitivity ${m0.sensitivity} and handler ${m0.at} before, ${m1.sensitivity} and ` +
        `${m1.at} after`;
}

const AUTO_KEY_MS = 6000;
const AUTO_SHOTS = [3.0, 5.8];

// The emulator's steps, as the notes of the sound show them: the note most heard in each
// step's time (none for a step without a note of at least 3 cycles).
function stepNotes(sound) {
    const cycles = ph.cycleNotes(sound, { from: sound.startSample });
    const notes = [];
    for (let t = 0; t + ph.STEP_MS <= AUTO_KEY_MS; t += ph.STEP_MS) {
        const top = ph.dominantNotes(ph.noteShares(cycles, t, t + ph.STEP_MS).shares, 0)[0];
        notes.push(top === undefined ? null : top);
    }
    return notes;
}

const MOUSE_PHASES = [
    { name: 'still', from: 0, to: 2, diameter: 0 },
    { name: 'fast', from: 2, to: 5, diameter: 300, stepTurn: 0.3 },
    { name: 'still again', from: 5, to: 7, diameter: 0 },
];
const MOUSE_KEY_MS = 7000;
const MOUSE_SHOTS = [4.9, 6.9];
const MARGIN = 0.5;
// The least intensity of the fast phase's lines: far from the still phases' 1, whatever
// the program makes of the driver's counts (a step takes in some 240 counts of travel).
const WILD = 8;

for (const machine of machines(['at', 'dosv'])) {
    test(`${machine}: automatic play changes the song every step, and a key ends it`,
         async (t) => {
        const input = AUTO_SHOTS.map((s, k) => ({ at: s * 1000, screenshot: `shot${k}` }));
        input.push({ at: AUTO_KEY_MS, press: 'Q' });
        const { run, ref } = await runWithReference(machine, {
            exe: 'WARBLOOM.EXE', args: ['0'], input,
            files: { 'WARBLOOM.EXE': dosFile('warbloom.exe'), 'WARBLOOM.BGM': SONGS },
        });
        const name = `dosv-auto-${machine}`;
        t.diagnostic(checkEnd(machine, run, ref.screen, AUTO_KEY_MS, name));

        const shots = AUTO_SHOTS.map((s, k) => ({ at: s, screen: run.shots.find(
            (x) => x.name === `shot${k}`) }));
        assert.ok(shots.every((s) => s.screen), 'a screenshot is missing');
        const steps = ph.dosSteps(shots, (screen) => pc.readRows(screen, ref.screen));
        const faces = steps.map((s) => s.v).filter((v) => v !== '?');
        const distinctFaces = new Set(faces).size;
        const notes = stepNotes(run.sound);
        const heard = notes.filter((n) => n !== null);
        const changes = notes.filter((n, i) => i > 0 && n !== null && notes[i - 1] !== null &&
                                              n !== notes[i - 1]).length;
        const summary = `faces: ${steps.map((s) => s.v).join(' ')}\n` +
            `notes: ${notes.map((n) => (n === null ? '-' : ph.noteName(n))).join(' ')}`;
        const problems = [];
        // About 17 face lines a screenshot; automatic play runs through the intensities.
        if (faces.length < 20 || faces.length < steps.length * 0.8)
            problems.push(`${faces.length} face lines read of ${steps.length} rows`);
        if (distinctFaces < 5) problems.push(`only ${distinctFaces} different face lines`);
        if (heard.length < notes.length * 0.6)
            problems.push(`notes in only ${heard.length} of ${notes.length} steps`);
        if (new Set(heard).size < 5 || changes < notes.length / 4)
            problems.push(`${new Set(heard).size} different notes, ${changes} changes`);
        if (problems.length) {
            const pngs = shots.map((s, k) => savePng(s.screen, `${name}-shot${k}.png`));
            const wav = saveWav({ rate: run.sound.rate,
                                  samples: run.sound.samples.subarray(run.sound.startSample) },
                                `${name}.wav`);
            assert.fail(`${problems.join('; ')}\n${summary}\nsound: ${wav}; screens: ` +
                        `${pngs.join(' ')}; reference: ${savePng(ref.screen, `${name}-ref.png`)}`);
        }
        t.diagnostic(summary);
    });

    test(`${machine}: the mouse makes it wilder, and the vectors are as found`,
         async (t) => {
        const input = ph.circleMotion(MOUSE_PHASES).map((m) => ({ at: m.at, move: [m.dx, m.dy] }));
        input.push(...MOUSE_SHOTS.map((s, k) => ({ at: s * 1000, screenshot: `shot${k}` })));
        input.push({ at: MOUSE_KEY_MS, press: 'Q' });
        // vectors.exe runs the program with its arguments; its default song file is named
        // after it.
        const { run, ref } = await runWithReference(machine, {
            exe: 'VECTORS.EXE', args: ['1'], input,
            files: { 'VECTORS.EXE': dosFile('vectors.exe'), 'VECTORS.BGM': SONGS },
        });
        const name = `dosv-mouse-${machine}`;
        t.diagnostic(checkEnd(machine, run, ref.screen, MOUSE_KEY_MS, name));

        const out = run.files['OUT.TXT'] ? run.files['OUT.TXT'].toString('latin1') : '';
        const before = /^vectors before: sum=[0-9A-F]{8} (.*)\r$/m.exec(out);
        const after = /^vectors after: sum=[0-9A-F]{8} (.*)\r$/m.exec(out);
        assert.ok(before && after, `no vectors lines:\n${out}`);
        // 08h 0Ah 15h 18h 23h 70h and the masks; 23h is the program's Ctrl-Break handler
        // until DOS puts the parent's back.
        const shown = (m) => m[1].replace(/ 23=[0-9A-F:]{9}/, '');
        assert.equal(shown(after), shown(before), out);
        const changed = [...out.matchAll(/^vector ([0-9A-F]{2}) changed/gm)].map((m) => m[1]);
        assert.ok(changed.every((v) => v === '23'), `vectors changed: ${changed.join(' ')}\n${out}`);

        const shots = MOUSE_SHOTS.map((s, k) => ({ at: s, screen: run.shots.find(
            (x) => x.name === `shot${k}`) }));
        assert.ok(shots.every((s) => s.screen), 'a screenshot is missing');
        const steps = ph.dosSteps(shots, (screen) => pc.readRows(screen, ref.screen));
        const cycles = ph.cycleNotes(run.sound, { from: run.sound.startSample });
        const problems = [];
        const rows = MOUSE_PHASES.map((p) => {
            const inPhase = (s) => s >= p.from + MARGIN && s < p.to - MARGIN;
            const faces = ph.majority(steps.filter((s) => inPhase(s.t)).map((s) => s.v));
            const { total, shares } = ph.noteShares(cycles, (p.from + MARGIN) * 1000,
                                                    (p.to - MARGIN) * 1000);
            const wild = p.diameter > 0;
            if (faces.value === null) problems.push(`${p.name}: no faces read`);
            else if (wild ? !(faces.value >= WILD) : faces.value !== 1)
                problems.push(`${p.name}: faces mostly ${faces.value}`);
            // Quiet: notes through at most a tenth of the phase (a step of the fast
            // phase's song may trail into it).
            const ms = (p.to - p.from - 2 * MARGIN) * 1000;
            if (wild ? total < ms / 2 : total > ms / 10)
                problems.push(`${p.name}: notes through ${Math.round(total)} ms of ${ms}`);
            return { name: p.name, faces, shares };
        });
        const report = ph.table(['phase', 'faces', 'notes'], rows.map((r) => [
            r.name, r.faces.value === null ? '-' : `${r.faces.value} (${Math.round(r.faces.share * 100)}%)`,
            ph.describeShares(r.shares)]));
        const faces = `faces: ${steps.map((s) => `${s.t.toFixed(1)}:${s.v}`).join(' ')}`;
        if (problems.length) {
            const pngs = shots.map((s, k) => savePng(s.screen, `${name}-shot${k}.png`));
            const wav = saveWav({ rate: run.sound.rate,
                                  samples: run.sound.samples.subarray(run.sound.startSample) },
                                `${name}.wav`);
            assert.fail(`${problems.join('; ')}\n${report}\n${faces}\nsound: ${wav}; ` +
                        `screens: ${pngs.join(' ')}`);
        }
        for (const line of [...report.split('\n'), faces]) t.diagnostic(line);
    });
}
