// warbloom.exe -? on both machines: the 22 usage lines on the console, nothing on standard
// output, exit code 1. The usage screen goes to the console device (int 29h), so the screen
// itself is compared with the same emulator's screen after TYPE of the expected bytes.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { runDos } = require('./harness');
const { encodeSjis } = require('./sjis');
const { dosFile, machines, RUN_TIMEOUT_MS, assertFinished, assertSameText } = require('./common');

const LINE_BYTES = 56;

// data/usage.txt holds the lines as text (UTF-8, trailing blanks left out); on the console
// each is 56 bytes of Shift-JIS, blank-filled, then CR LF.
function expectedUsage() {
    const text = fs.readFileSync(path.join(__dirname, 'data', 'usage.txt'), 'utf8');
    const lines = text.split('\n').slice(0, -1);
    assert.equal(lines.length, 22);
    return Buffer.concat(lines.map((l) => {
        const bytes = encodeSjis(l);
        assert.ok(bytes.length <= LINE_BYTES, `usage line longer than ${LINE_BYTES} bytes: ${l}`);
        return Buffer.concat([bytes, Buffer.alloc(LINE_BYTES - bytes.length, 0x20),
                              Buffer.from('\r\n')]);
    }));
}

for (const machine of machines()) {
    test(`${machine}: -? shows the usage screen and exits with 1`, async () => {
        const common = { machine, before: ['CLS'], timeoutMs: RUN_TIMEOUT_MS };
        const [prog, ref] = await Promise.all([
            runDos({
                ...common,
                files: { 'WARBLOOM.EXE': dosFile('warbloom.exe') },
                program: { name: 'WARBLOOM.EXE', args: ['-?'], stdout: 'OUT.TXT' },
                readBack: ['OUT.TXT'],
            }),
            runDos({
                ...common,
                files: { 'EXPECT.TXT': expectedUsage() },
                program: { name: 'TYPE', args: ['EXPECT.TXT'] },
            }),
        ]);
        assertFinished(prog, `${machine} warbloom -?`);
        assertFinished(ref, `${machine} TYPE EXPECT.TXT`);
        assert.equal(prog.exitCode, 1);
        assert.equal(prog.files['OUT.TXT'].length, 0, 'the usage screen went to standard output');
        // The 22 lines, then the prompt (without the cursor) on the row after them.
        assertSameText(prog.screen, ref.screen, { rows: 22, promptCells: 4,
                                                  name: `usage-${machine}` });
    });
}
