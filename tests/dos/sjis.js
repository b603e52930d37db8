// Shift-JIS (code page 932) encoding of text, for the files the tests put on the DOS drive.
// Built as the inverse of the platform's own decoder, so no table is kept here: where two
// byte sequences decode to the same character, the first one (the lowest) is taken.
'use strict';

let table = null;

function buildTable() {
    const dec = new TextDecoder('shift_jis', { fatal: true });
    const t = new Map();
    const put = (bytes) => {
        let s;
        try {
            s = dec.decode(Uint8Array.from(bytes));
        } catch (e) {
            return;
        }
        if ([...s].length === 1 && !t.has(s)) t.set(s, bytes);
    };
    for (let b = 0x00; b <= 0x7f; b++) put([b]);
    for (let b = 0xa1; b <= 0xdf; b++) put([b]);
    for (let lead = 0x81; lead <= 0xfc; lead++) {
        if (lead >= 0xa0 && lead <= 0xdf) continue;
        for (let trail = 0x40; trail <= 0xfc; trail++) if (trail !== 0x7f) put([lead, trail]);
    }
    return t;
}

// The code page 932 bytes of a string; throws on a character that the code page lacks.
function encodeSjis(text) {
    if (!table) table = buildTable();
    const out = [];
    for (const ch of text) {
        const bytes = table.get(ch);
        if (!bytes) throw new Error(`no Shift-JIS code for U+${ch.codePointAt(0).toString(16)}`);
        out.push(...bytes);
    }
    return Buffer.from(out);
}

module.exports = { encodeSjis };
