// Screens and sound captured from the emulators: PNG and WAV files (and PNG files read back),
// screen comparison, and a tone finder for the sound.
'use strict';
const fs = require('fs');
const path = require('path');
const os = require('os');
const zlib = require('zlib');

const CRC_TABLE = (() => {
    const t = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        t[n] = c >>> 0;
    }
    return t;
})();

function crc32(buf) {
    let crc = 0xffffffff;
    for (let i = 0; i < buf.length; i++) crc = CRC_TABLE[(crc ^ buf[i]) & 0xff] ^ (crc >>> 8);
    return (crc ^ 0xffffffff) >>> 0;
}

// PNG (8-bit RGBA) of an RGBA screen { width, height, data }.
function encodePng(screen) {
    const { width: w, height: h, data } = screen;
    const raw = Buffer.alloc((w * 4 + 1) * h);
    for (let y = 0; y < h; y++)
        Buffer.from(data.buffer, data.byteOffset + y * w * 4, w * 4).copy(raw, y * (w * 4 + 1) + 1);
    const chunk = (type, body) => {
        const len = Buffer.alloc(4);
        len.writeUInt32BE(body.length);
        const tb = Buffer.concat([Buffer.from(type, 'latin1'), body]);
        const crc = Buffer.alloc(4);
        crc.writeUInt32BE(crc32(tb));
        return Buffer.concat([len, tb, crc]);
    };
    const ihdr = Buffer.alloc(13);
    ihdr.writeUInt32BE(w, 0);
    ihdr.writeUInt32BE(h, 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // colour type RGBA
    return Buffer.concat([
        Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
        chunk('IHDR', ihdr),
        chunk('IDAT', zlib.deflateSync(raw)),
        chunk('IEND', Buffer.alloc(0)),
    ]);
}

// An RGBA screen { width, height, data } from a PNG of 8-bit RGB or RGBA, not interlaced
// (what the Linux program's --screenshot writes).
function decodePng(bytes) {
    const chunks = [];
    let w = 0, h = 0, channels = 0;
    for (let at = 8; at < bytes.length;) {
        const len = bytes.readUInt32BE(at);
        const type = bytes.toString('latin1', at + 4, at + 8);
        const body = bytes.subarray(at + 8, at + 8 + len);
        if (type === 'IHDR') {
            w = body.readUInt32BE(0);
            h = body.readUInt32BE(4);
            channels = { 2: 3, 6: 4 }[body[9]];
            if (body[8] !== 8 || !channels || body[12] !== 0)
                throw new Error('PNG: only 8-bit RGB or RGBA, not interlaced');
        } else if (type === 'IDAT') {
            chunks.push(body);
        }
        at += 12 + len;
    }
    const raw = zlib.inflateSync(Buffer.concat(chunks));
    const stride = w * channels;
    const rows = Buffer.alloc(stride * h);
    for (let y = 0; y < h; y++) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let i = 0; i < stride; i++) {
            const a = i >= channels ? rows[y * stride + i - channels] : 0;
            const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
            const c = y > 0 && i >= channels ? rows[(y - 1) * stride + i - channels] : 0;
            const p = a + b - c;
            const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
            const predicted = [0, a, b, (a + b) >> 1,
                               pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
            rows[y * stride + i] = (line[i] + predicted) & 0xff;
        }
    }
    const data = new Uint8Array(w * h * 4);
    for (let i = 0; i < w * h; i++) {
        for (let k = 0; k < 3; k++) data[i * 4 + k] = rows[i * channels + k];
        data[i * 4 + 3] = channels === 4 ? rows[i * channels + 3] : 255;
    }
    return { width: w, height: h, data };
}

// WAV (16-bit mono PCM) of float samples in -1..1.
function encodeWav(samples, rate) {
    const n = samples.length;
    const b = Buffer.alloc(44 + n * 2);
    b.write('RIFF', 0, 'latin1');
    b.writeUInt32LE(36 + n * 2, 4);
    b.write('WAVEfmt ', 8, 'latin1');
    b.writeUInt32LE(16, 16);
    b.writeUInt16LE(1, 20); // PCM
    b.writeUInt16LE(1, 22); // mono
    b.writeUInt32LE(rate, 24);
    b.writeUInt32LE(rate * 2, 28);
    b.writeUInt16LE(2, 32);
    b.writeUInt16LE(16, 34);
    b.write('data', 36, 'latin1');
    b.writeUInt32LE(n * 2, 40);
    for (let i = 0; i < n; i++) {
        const v = Math.round(Math.max(-1, Math.min(1, samples[i])) * 32767);
        b.writeInt16LE(v, 44 + i * 2);
    }
    return b;
}

// The rows y0..y1-1 of a screen, as a screen of its own.
function cropRows(screen, y0, y1) {
    const { width: w } = screen;
    return { width: w, height: y1 - y0, data: screen.data.subarray(y0 * w * 4, y1 * w * 4) };
}

// Number of pixels whose colour differs between two screens of the same size.
function pixelDiff(a, b) {
    if (a.width !== b.width || a.height !== b.height) return Infinity;
    let n = 0;
    for (let i = 0; i < a.data.length; i += 4) {
        if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] ||
            a.data[i + 2] !== b.data[i + 2])
            n++;
    }
    return n;
}

// Where a test's pictures and recordings go: $WARBLOOM_DOS_OUT, else a folder in the
// system's temporary directory.
function artifactDir() {
    const dir = process.env.WARBLOOM_DOS_OUT || path.join(os.tmpdir(), 'warbloom-dos');
    fs.mkdirSync(dir, { recursive: true });
    return dir;
}

function savePng(screen, name) {
    const file = path.join(artifactDir(), name);
    fs.writeFileSync(file, encodePng(screen));
    return file;
}

function saveWav(sound, name) {
    const file = path.join(artifactDir(), name);
    fs.writeFileSync(file, encodeWav(sound.samples, sound.rate));
    return file;
}

// Tone segments of a recording: stretches of at least minMs whose swing (peak to peak in
// each window of windowMs) stays above `swing`, each with its start and length in
// milliseconds and its frequency from the crossings of its mean (a square wave, as the
// beepers make, crosses twice per cycle). A silent speaker may sit at any level, so only
// the swing counts.
function toneSegments(sound, { swing = 0.05, minMs = 20, windowMs = 5 } = {}) {
    const { rate, samples } = sound;
    const win = Math.max(1, Math.round((rate * windowMs) / 1000));
    const loud = [];
    for (let i = 0; i + win <= samples.length; i += win) {
        let lo = Infinity;
        let hi = -Infinity;
        for (let j = i; j < i + win; j++) {
            lo = Math.min(lo, samples[j]);
            hi = Math.max(hi, samples[j]);
        }
        loud.push(hi - lo >= swing);
    }
    const segs = [];
    for (let w = 0; w < loud.length;) {
        if (!loud[w]) {
            w++;
            continue;
        }
        let e = w;
        while (e < loud.length && loud[e]) e++;
        const from = w * win;
        const to = e * win;
        if (((to - from) * 1000) / rate >= minMs) {
            let mean = 0;
            for (let i = from; i < to; i++) mean += samples[i];
            mean /= to - from;
            let crossings = 0;
            for (let i = from + 1; i < to; i++)
                if ((samples[i - 1] < mean) !== (samples[i] < mean)) crossings++;
            segs.push({
                startMs: (from * 1000) / rate,
                ms: ((to - from) * 1000) / rate,
                hz: (crossings / 2) * (rate / (to - from)),
            });
        }
        w = e;
    }
    return segs;
}

// The frequency of a square wave in samples [from, to): rising crossings of its mean, placed
// between samples, over the span from the first to the last; 0 with fewer than two.
function windowHz(samples, from, to, rate) {
    let mean = 0;
    for (let i = from; i < to; i++) mean += samples[i];
    mean /= to - from;
    let first = -1;
    let last = -1;
    let n = 0;
    for (let i = from + 1; i < to; i++) {
        const a = samples[i - 1];
        const b = samples[i];
        if (a < mean && b >= mean) {
            last = i - 1 + (mean - a) / (b - a);
            if (first < 0) first = last;
            n++;
        }
    }
    return n > 1 ? ((n - 1) * rate) / (last - first) : 0;
}

module.exports = {
    encodePng, decodePng, encodeWav, cropRows, pixelDiff, artifactDir, savePng, saveWav,
    toneSegments, windowHz,
};
