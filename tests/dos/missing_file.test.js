// warbloom.exe with a song file that is not there: the engine is started and finished, the
// program says that it cannot open the file and ends with exit code 1, and the interrupt
// vectors and controller masks are as they were (vectors.exe runs the same program between
// two looks at them).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { runDos } = require('./harness');
const { encodeSjis } = require('./sjis');
const { dosFile, machines, RUN_TIMEOUT_MS, assertFinished, assertSameText } = require('./common');

const MESSAGE = 'bgm-fileがオープンできません\r\n';

// "vectors before: sum=... 08=... masks=..." → the part after the label.
function snapshot(out, label) {
    const m = new RegExp(`^vectors ${label}:(.*)$`, 'm').exec(out);
    assert.ok(m, `no "vectors ${label}:" line in:\n${out}`);
    return m[1].trim();
}

for (const machine of machines()) {
    test(`${machine}: a song file that cannot be opened ends the run with 1, vectors intact`,
         async () => {
        const common = { machine, before: ['CLS'], timeoutMs: RUN_TIMEOUT_MS };
        const [plain, ref, watched] = await Promise.all([
            runDos({
                ...common,
                files: { 'WARBLOOM.EXE': dosFile('warbloom.exe') },
                program: { name: 'WARBLOOM.EXE', args: ['nosuch.bgm'] },
            }),
            runDos({
                ...common,
                files: { 'EXPECT.TXT': encodeSjis(MESSAGE) },
                program: { name: 'TYPE', args: ['EXPECT.TXT'] },
            }),
            runDos({
                ...common,
                files: { 'VECTORS.EXE': dosFile('vectors.exe') },
                program: { name: 'VECTORS.EXE', args: ['nosuch.bgm'], stdout: 'OUT.TXT' },
                readBack: ['OUT.TXT'],
            }),
        ]);
        assertFinished(plain, `${machine} warbloom nosuch.bgm`);
        assertFinished(ref, `${machine} TYPE EXPECT.TXT`);
        assert.equal(plain.exitCode, 1);
        assertSameText(plain.screen, ref.screen, { rows: 1, promptCells: 4,
                                                   name: `missing-file-${machine}` });

        assertFinished(watched, `${machine} vectors nosuch.bgm`);
        const out = watched.files['OUT.TXT'].toString('latin1');
        assert.equal(snapshot(out, 'after'), snapshot(out, 'before'), out);
        assert.match(out, /^vectors changed=0 /m);
        assert.equal(watched.exitCode, 1);
    });
}
