// One emulator run, in a process of its own so that the harness can kill it at its time
// bound whatever state the emulator is in. harness.js forks this file and sends the job
// over IPC (advanced serialization, so byte arrays cross as they are); the child answers
// with one 'result' message and exits.
//
// The job: { backend: 'x' | 'dosbox', conf, files: [{path, contents}], doneMarker,
//            startMarker, readBack: [names], actions: [{at, ...}], sound, settleMs, verbose }
'use strict';
const fs = require('fs');
const path = require('path');

// Node has no ImageData; the package builds one for every screenshot.
if (typeof globalThis.ImageData === 'undefined') {
    globalThis.ImageData = class ImageData {
        constructor(data, width, height) {
            this.data = data;
            this.width = width;
            this.height = height;
        }
    };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function send(msg) {
    return new Promise((resolve) => process.send(msg, () => resolve()));
}

// Names on the emulated C: drive as the emulator's file system holds them, upper-cased.
function treeNames(node) {
    const names = new Map();
    for (const n of (node && node.nodes) || []) {
        if (n.size !== null && n.size !== undefined) names.set(n.name.toUpperCase(), n.name);
    }
    return names;
}

// DOSBox-X needs our guard in its sleep for the PC-98 boots (patch-emulators.js; the marker
// names the patch version).
function checkPatched() {
    const file = path.join(__dirname, 'node_modules', 'emulators', 'dist', 'wdosbox-x.js');
    const head = fs.readFileSync(file, 'utf8').slice(0, 32);
    if (!head.startsWith('/*warbloom-patch:4*/'))
        throw new Error(`${file} lacks our fix to the emulators: run tests/dos/setup.sh`);
}

let currentBackend = null;

async function run(job) {
    currentBackend = job.backend;
    if (job.backend === 'x') checkPatched();
    require('emulators');
    const emulators = globalThis.emulators;
    emulators.pathPrefix = path.join(__dirname, 'node_modules', 'emulators', 'dist') + path.sep;

    const t0 = Date.now();
    const log = [];
    const note = (...a) => {
        const line = `[${((Date.now() - t0) / 1000).toFixed(2)}] ${a.join(' ')}`;
        log.push(line);
        if (log.length > 400) log.splice(0, 100);
        if (job.verbose) process.stderr.write(line + '\n');
    };

    const init = [{ dosboxConf: job.conf, jsdosConf: { version: emulators.version } }];
    for (const f of job.files) init.push({ path: f.path, contents: new Uint8Array(f.contents) });
    const factory = job.backend === 'x' ? 'dosboxXNode' : 'dosboxNode';
    const ci = await emulators[factory](init);
    note('started', job.backend, `${ci.width()}x${ci.height()}`, 'sound', ci.soundFrequency());

    let frames = 0;
    const chunks = [];
    let samples = 0;
    let startSample = null;
    let stdout = '';
    let ended = false;
    ci.events().onExit(() => (ended = true));
    ci.events().onFrame(() => frames++);
    ci.events().onStdout((s) => (stdout += s));
    ci.events().onMessage((type, ...a) => {
        if (type === 'error' || type === 'warn') note('emulator', type, a.join(' ').slice(0, 200));
    });
    ci.events().onSoundPush((s) => {
        if (job.sound) chunks.push(new Float32Array(s));
        samples += s.length;
    });

    const result = { log, files: {}, shots: [], done: false };

    const shot = async (name) => {
        try {
            const img = await ci.screenshot();
            result.shots.push({ name, width: img.width, height: img.height,
                                data: new Uint8Array(img.data.buffer, img.data.byteOffset,
                                                     img.data.byteLength) });
        } catch (e) {
            note('screenshot failed:', e.message);
        }
    };

    // The batch file writes a start marker just before the program under test and a done
    // marker at its end; the drive is polled for both. The actions' times count from the
    // start marker (from the launch when there is no program).
    let aborted = false;
    process.on('message', (m) => {
        if (m && m.type === 'abort') aborted = true;
    });
    const poll = job.pollMs || 40;
    let names = new Map();
    const look = async () => {
        if (ended) {
            throw new Error('emulator ended before the run was done:\n' +
                            log.slice(-8).join('\n'));
        }
        names = treeNames(await ci.fsTree());
        return names;
    };
    let tStart = job.startMarker ? null : Date.now();
    const actions = (job.actions || []).slice().sort((a, b) => a.at - b.at);
    let ai = 0;
    while (!aborted) {
        await look();
        if (tStart === null && names.has(job.startMarker)) {
            tStart = Date.now();
            startSample = samples;
            note('program started');
        }
        while (tStart !== null && ai < actions.length && Date.now() - tStart >= actions[ai].at) {
            const a = actions[ai++];
            if (a.key !== undefined) ci.sendKeyEvent(a.key, a.down);
            else if (a.press !== undefined) ci.simulateKeyPress(a.press);
            else if (a.move !== undefined) ci.sendMouseRelativeMotion(a.move[0], a.move[1]);
            else if (a.button !== undefined) ci.sendMouseButton(a.button, a.down);
            else if (a.screenshot !== undefined) await shot(a.screenshot);
        }
        if (names.has(job.doneMarker)) break;
        let wait = poll;
        if (tStart !== null && ai < actions.length)
            wait = Math.max(1, Math.min(poll, tStart + actions[ai].at - Date.now()));
        await sleep(wait);
    }
    result.done = !aborted;
    result.programMs = tStart === null || aborted ? null : Date.now() - tStart;
    note(aborted ? 'time bound reached' : 'done marker seen');

    // Let the last frames reach the screen before it is captured.
    const f0 = frames;
    const tSettle = Date.now();
    while (frames - f0 < 3 && Date.now() - tSettle < (job.settleMs || 400)) await sleep(10);
    await shot('final');

    await look();
    for (const want of job.readBack || []) {
        const actual = names.get(want.toUpperCase());
        if (actual === undefined) continue;
        const data = await ci.fsReadFile(actual);
        result.files[want.toUpperCase()] = new Uint8Array(data);
    }
    result.stdout = stdout;
    result.frames = frames;
    if (job.sound) {
        const all = new Float32Array(samples);
        let o = 0;
        for (const c of chunks) {
            all.set(c, o);
            o += c.length;
        }
        result.sound = { rate: ci.soundFrequency(), samples: all, startSample };
    }
    await ci.exit();
    note('exited');
    result.elapsedMs = Date.now() - t0;
    return result;
}

process.once('message', async (job) => {
    try {
        const result = await run(job);
        await send({ type: 'result', result });
    } catch (e) {
        await send({ type: 'error', message: String((e && e.stack) || e) });
    }
    process.exit(0);
});

// Names for the wasm-function[N] frames of a crash, from the package's symbol file.
function symbolise(text) {
    try {
        const file = currentBackend === 'x' ? 'wdosbox-x.js.symbols' : 'wdosbox.js.symbols';
        const dist = path.join(__dirname, 'node_modules', 'emulators', 'dist');
        const map = new Map();
        for (const l of fs.readFileSync(path.join(dist, file), 'utf8').split('\n')) {
            const i = l.indexOf(':');
            if (i > 0) map.set(l.slice(0, i), l.slice(i + 1));
        }
        const name = (m, n) => (map.has(n) ? `${m} ${map.get(n)}` : m);
        return text.replace(/wasm-function\[(\d+)\]/g, name);
    } catch (e) {
        return text;
    }
}

// A crash inside the emulator surfaces as an uncaught error from its event handlers.
process.on('uncaughtException', async (e) => {
    const stack = symbolise(String((e && e.stack) || e));
    const last = globalThis.__warbloomLastSleep ? symbolise(globalThis.__warbloomLastSleep) : '';
    await send({ type: 'error', message: `emulator crashed: ${stack}` +
                 (last ? `\nlast real sleep:\n${last}` : '') });
    process.exit(3);
});
