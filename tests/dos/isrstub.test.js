// The interrupt entry stub on both machines: isrstub.exe reaches a routine through INT from
// a foreign stack and from its own, and checks registers, flags and stacks afterwards.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { runDos } = require('./harness');
const { dosFile, machines, RUN_TIMEOUT_MS, assertFinished } = require('./common');

for (const machine of machines()) {
    test(`${machine}: the interrupt entry stub keeps the interrupted code's state`, async () => {
        const run = await runDos({
            machine,
            files: { 'ISRSTUB.EXE': dosFile('isrstub.exe') },
            program: { name: 'ISRSTUB.EXE', stdout: 'OUT.TXT' },
            readBack: ['OUT.TXT'],
            timeoutMs: RUN_TIMEOUT_MS,
        });
        assertFinished(run, `${machine} isrstub`);
        const out = run.files['OUT.TXT'].toString('latin1');
        assert.match(out, /^isrstub: ok\r$/m, out);
        assert.equal(run.exitCode, 0, out);
    });
}
