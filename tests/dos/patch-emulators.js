#!/usr/bin/env node
// Makes DOSBox-X's PC-98 mode run reliably in the npm package emulators 8.4.2 under Node.
//
// The WebAssembly build suspends the emulator with Asyncify whenever js-dos' syncSleep()
// really sleeps (a sleep is skipped when it comes less than 24 ms after the last wake-up,
// unless it is marked non-skippable). In PC-98 mode the BIOS runs the CPU nested inside C++
// functions that Asyncify did not instrument (the int 18h and int 16h handlers, the mouse
// start-up, ...). A sleep taken under such a frame cannot be resumed: the unwind runs on
// through the uninstrumented caller and the run dies with "Aborted(RuntimeError:
// unreachable)" or "null function or function signature mismatch", on most boots.
//
// The patch puts a guard at the top of syncSleep(). It makes the skip decision itself, with
// one reading of the clock, and before every sleep that would really happen it looks at the
// wasm frames on the JavaScript stack: when one of them is not an instrumented function the
// sleep is skipped as well. (The decision has to be taken once: a guard that only checked
// the stack after a clock reading of its own let a sleep through now and then on a busy host,
// when the clock moved past the threshold between its reading and syncSleep's.) The
// instrumented functions are those whose body reads the Asyncify state global; the list for
// this exact build is kept in instrumented-x.txt beside this script. With --regenerate it is
// computed again from dist/wdosbox-x.wasm with wasm-objdump (Debian package wabt).
//
// Idempotent: a patched file starts with a marker naming the patch version and is left
// alone; a file patched by an older version is patched again from the original kept beside
// it (wdosbox-x.js.orig). An npm install replaces the file, so the patch has to be applied
// after every install (setup.sh does).
'use strict';
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const cp = require('child_process');

const MARKER_STEM = '/*warbloom-patch:';
const MARKER = `${MARKER_STEM}4*/`;
const SLEEP_ANCHOR = 'function syncSleep(ms,nonSkippable){';

const dist = path.join(__dirname, 'node_modules', 'emulators', 'dist');
const wasmFile = path.join(dist, 'wdosbox-x.wasm');
const listFile = path.join(__dirname, 'instrumented-x.txt');

function fail(msg) {
    console.error(`patch-emulators: ${msg}`);
    process.exit(1);
}

function wasmHash() {
    return crypto.createHash('sha256').update(fs.readFileSync(wasmFile)).digest('hex');
}

function regenerate(hash) {
    const awk = String.raw`/^[0-9a-f]+ func\[[0-9]+\]/ { match($0, /func\[[0-9]+\]/); ` +
        String.raw`cur = substr($0, RSTART + 5, RLENGTH - 6) } ` +
        String.raw`/\| *global\.get 2$/ { if (cur != "" && !(cur in seen)) { ` +
        String.raw`seen[cur] = 1; print cur } }`;
    const out = cp.execSync(`wasm-objdump -d '${wasmFile}' | awk '${awk}'`, {
        maxBuffer: 1 << 26,
    }).toString();
    const ids = out.split(/\s+/).filter(Boolean);
    const header = [
        '# Asyncify-instrumented wasm functions of emulators 8.4.2 dist/wdosbox-x.wasm',
        `# sha256 ${hash}`,
        '# (the functions whose body reads the suspend-state global: wasm-objdump -d, ' +
            'global.get 2)',
    ];
    fs.writeFileSync(listFile, header.concat(ids).join('\n') + '\n');
    console.log(`patch-emulators: wrote ${ids.length} function ids to ${listFile}`);
}

function readList(hash) {
    const text = fs.readFileSync(listFile, 'utf8');
    const m = /^# sha256 ([0-9a-f]{64})$/m.exec(text);
    if (!m || m[1] !== hash)
        fail(`${listFile} was made for another wdosbox-x.wasm (is emulators not 8.4.2?); ` +
             'run "node patch-emulators.js --regenerate" with wabt installed');
    const ids = text.split('\n').filter((l) => /^\d+$/.test(l)).map(Number);
    if (ids.length < 50) fail(`${listFile} holds only ${ids.length} ids`);
    return ids;
}

// Skips the sleep when it comes too soon (as syncSleep itself would, but with this one clock
// reading) or when a wasm frame on the stack is not instrumented; otherwise lets syncSleep
// go on, which then sleeps.
function sleepGuard(ids) {
    return 'if(Asyncify.state===0){' +
        'if(!nonSkippable&&Date.now()-Module.last_wakeup<24)return;' +
        'var _I=globalThis.__warbloomInstr||' +
        `(globalThis.__warbloomInstr=new Set(${JSON.stringify(ids)}));` +
        'var _l=Error.stackTraceLimit;Error.stackTraceLimit=256;var _st=new Error().stack||"";' +
        'Error.stackTraceLimit=_l;var _re=/wasm-function\\[(\\d+)\\]/g,_m;' +
        'while((_m=_re.exec(_st))!==null){if(!_I.has(+_m[1])){' +
        'globalThis.__warbloomSkippedSleeps=(globalThis.__warbloomSkippedSleeps||0)+1;return}}' +
        'globalThis.__warbloomLastSleep=_st}';
}

function replaceOnce(src, anchor, replacement, file) {
    if (src.split(anchor).length !== 2) fail(`"${anchor}" not found exactly once in ${file}`);
    return src.replace(anchor, replacement);
}

// Patches one file of dist/ with edit(src) -> src.
function patchFile(name, edit) {
    const file = path.join(dist, name);
    const orig = `${file}.orig`;
    if (!fs.existsSync(file)) fail(`${file} not found: run npm ci in ${__dirname} first`);
    let src = fs.readFileSync(file, 'utf8');
    if (src.startsWith(MARKER)) {
        console.log(`patch-emulators: ${name} already patched`);
        return;
    }
    if (src.startsWith(MARKER_STEM)) {
        if (!fs.existsSync(orig)) fail(`${name} has an older patch and no original: reinstall`);
        src = fs.readFileSync(orig, 'utf8');
    } else {
        fs.writeFileSync(orig, src);
    }
    fs.writeFileSync(file, MARKER + edit(src));
    console.log(`patch-emulators: patched ${name}`);
}

const hash = wasmHash();
if (process.argv.includes('--regenerate')) regenerate(hash);
const ids = readList(hash);
patchFile('wdosbox-x.js', (src) =>
    replaceOnce(src, SLEEP_ANCHOR, SLEEP_ANCHOR + sleepGuard(ids), 'wdosbox-x.js'));
