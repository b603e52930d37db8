// A song on the beeper in both emulators: playsong.exe plays data/scale.bgm (one voice, the
// scale C4 D4 E4 F4 G4 A4 B4 C5 in quarter notes, the other two voices empty) for a few
// seconds, and the pitches heard in the captured sound follow the scale in order, through
// the song's end and its start again.
//
// With the other voices empty the melody holds the beeper in every turn of the rotation (an
// empty voice is a rest, and a resting voice leaves the beeper to a sounding one), so the
// notes follow one another without a pause; the pitches are found window by window.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { runDos, saveWav } = require('./harness');
const { windowHz } = require('./media');
const { dosFile, machines, RUN_TIMEOUT_MS, assertFinished } = require('./common');

// Long enough for the whole scale (8 notes of 480 engine ticks) and its first notes again.
const SECONDS = 5;

// DOSBox keeps its sound in step with the wall clock: with a sound buffer to keep filled
// (its mixer's "prebuffer") it makes more samples per emulated millisecond whenever the
// emulator falls behind, which lowers every pitch, by several per cent on a busy host.
// Without that buffer the pitches stay true (a busy host may cost a stretch of sound).
const SOUND_CONF = { mixer: { prebuffer: 0 } };

// The notes' tone values: cycles of a 2,457,600 Hz clock per cycle of the tone.
const SCALE = [
    ['C4', 37592 >> 2], ['D4', 33496 >> 2], ['E4', 29832 >> 2], ['F4', 28168 >> 2],
    ['G4', 25080 >> 2], ['A4', 22344 >> 2], ['B4', 19904 >> 2], ['C5', 37592 >> 3],
];

// The frequency a tone value sounds at: the PC-9801 of the 5/10 MHz series (the one the
// emulator models) counts the tone value itself at 2,457,600 Hz; the PC/AT's speaker counter
// runs at 1,193,180 Hz and takes the value scaled by 596/1229, rounded down.
const HZ = {
    pc98: (t) => 2457600 / t,
    at: (t) => 1193180 / Math.floor((t * 596) / 1229),
};

const WINDOW_MS = 20;
const SWING = 0.05;     // peak to peak below this: the speaker is silent
const TOLERANCE = 0.01; // relative pitch difference taken as the same note
const MIN_NOTE_MS = 100;

const near = (a, b) => Math.abs(a / b - 1) <= TOLERANCE;

function median(values) {
    const v = values.slice().sort((a, b) => a - b);
    return v[v.length >> 1];
}

// The notes of a recording, in order: { hz, startMs, ms } for each stretch of at least
// MIN_NOTE_MS whose windows keep one pitch. Silence ends a stretch; the windows across a
// change of pitch, which mix two, make stretches too short to count.
function notes(sound) {
    const { rate, samples } = sound;
    const win = Math.round((rate * WINDOW_MS) / 1000);
    const pitches = [];
    for (let i = sound.startSample || 0; i + win <= samples.length; i += win) {
        let lo = Infinity;
        let hi = -Infinity;
        for (let j = i; j < i + win; j++) {
            lo = Math.min(lo, samples[j]);
            hi = Math.max(hi, samples[j]);
        }
        pitches.push({ at: i, hz: hi - lo >= SWING ? windowHz(samples, i, i + win, rate) : 0 });
    }
    const found = [];
    for (let w = 0; w < pitches.length;) {
        const ref = pitches[w].hz;
        let e = w + 1;
        while (ref > 0 && e < pitches.length && pitches[e].hz > 0 && near(pitches[e].hz, ref)) e++;
        if (ref > 0 && (e - w) * WINDOW_MS >= MIN_NOTE_MS) {
            const hz = median(pitches.slice(w, e).map((p) => p.hz));
            const prev = found[found.length - 1];
            const startMs = (pitches[w].at * 1000) / rate;
            // The scale has no repeated note: a note split by stray windows goes on.
            if (prev && near(prev.hz, hz))
                prev.ms = startMs + (e - w) * WINDOW_MS - prev.startMs;
            else found.push({ hz, startMs, ms: (e - w) * WINDOW_MS });
        }
        w = e;
    }
    return found;
}

function describe(found, expected) {
    return found.map((n, k) => {
        const want = expected[k % expected.length];
        return `  ${k}: ${n.hz.toFixed(1)} Hz at ${Math.round(n.startMs)} ms for ` +
               `${Math.round(n.ms)} ms (expected ${want.name} ${want.hz.toFixed(1)} Hz)`;
    }).join('\n');
}

for (const machine of machines()) {
    test(`${machine}: a one-voice song sounds its notes in order on the beeper`, async () => {
        const run = await runDos({
            machine,
            files: {
                'PLAYSONG.EXE': dosFile('playsong.exe'),
                'SCALE.BGM': path.join(__dirname, 'data', 'scale.bgm'),
            },
            program: { name: 'PLAYSONG.EXE', args: ['SCALE.BGM', String(SECONDS)],
                       stdout: 'OUT.TXT' },
            readBack: ['OUT.TXT'],
            sound: true,
            conf: SOUND_CONF,
            timeoutMs: RUN_TIMEOUT_MS,
        });
        assertFinished(run, `${machine} playsong`);
        const out = run.files['OUT.TXT'] ? run.files['OUT.TXT'].toString('latin1') : '';
        const m = /^played ticks=(\d+)\r$/m.exec(out);
        assert.ok(m, `unexpected output:\n${out}`);
        // The wait ends on the first look at the tick counter past the wanted count.
        const ticks = Number(m[1]);
        assert.ok(ticks >= SECONDS * 1000 && ticks < SECONDS * 1000 + 20, out);
        assert.equal(run.exitCode, 0, out);

        assert.ok(run.sound && run.sound.samples.length > 0, 'no sound was captured');
        const expected = SCALE.map(([name, t]) => ({ name, hz: HZ[machine](t) }));
        const found = notes(run.sound);
        // The whole scale, then its first note again after the song's end.
        let problem = null;
        if (found.length <= expected.length)
            problem = `${found.length} notes heard, expected at least ${expected.length + 1}`;
        const k = found.findIndex((n, i) => !near(n.hz, expected[i % expected.length].hz));
        if (k >= 0) {
            const want = expected[k % expected.length];
            problem = `note ${k} is ${found[k].hz.toFixed(1)} Hz, not ${want.name} ` +
                      `(${want.hz.toFixed(1)} Hz)`;
        }
        if (problem) {
            const wav = saveWav(run.sound, `playsong-${machine}.wav`);
            assert.fail(`${problem}; notes heard:\n${describe(found, expected)}\n` +
                        `recording: ${wav}`);
        }
    });
}
