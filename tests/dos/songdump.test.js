// The song loader and the part interpreter in the DOS build: songdump.exe prints, for each
// song file of tests/data/songs, the same account that the Linux tests keep beside it
// (<name>.dump for the PC-9801, <name>.dosv.dump for the PC/AT), in both emulators.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { runDos } = require('./harness');
const { dosFile, machines, RUN_TIMEOUT_MS, assertFinished } = require('./common');

const SONGS = path.join(__dirname, '..', 'data', 'songs');

for (const machine of machines()) {
    test(`${machine}: the DOS build reads every song file as the Linux build does`, async () => {
        const names = fs.readdirSync(SONGS).filter((f) => f.endsWith('.bgm')).sort();
        assert.ok(names.length > 0);
        const files = { 'SONGDUMP.EXE': dosFile('songdump.exe') };
        const dos = (name) => name.toUpperCase();
        for (const n of names) files[dos(n)] = path.join(SONGS, n);
        const outs = names.map((n, i) => `OUT${i}.TXT`);
        const [first, ...rest] = names;
        const run = await runDos({
            machine,
            files,
            program: { name: 'SONGDUMP.EXE', args: [dos(first)], stdout: outs[0] },
            after: rest.map((n, i) => `SONGDUMP.EXE ${dos(n)} > ${outs[i + 1]}`),
            readBack: outs,
            timeoutMs: RUN_TIMEOUT_MS,
        });
        assertFinished(run, `${machine} songdump`);
        names.forEach((n, i) => {
            const ending = machine === 'at' ? '.dosv.dump' : '.dump';
            const kept = fs.readFileSync(path.join(SONGS, n.replace(/\.bgm$/, ending)), 'latin1');
            // DOS standard output in text mode: every line ends in CR LF.
            const got = run.files[outs[i]].toString('latin1').replace(/\r\n/g, '\n');
            assert.equal(got, kept, `${n} on ${machine}`);
        });
    });
}
