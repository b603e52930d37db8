// The page's sound player on the audio thread: plays the chunks of samples
// the page posts (warbloom's 48 kHz mono sound, each chunk with the index of
// its first sample in the run's sound) one after another, silence when it has
// none, and tells the page every few render quanta how many it has played by
// which frame of the audio clock, so that the page can keep the sound queued
// here short and never empty (page.js), and how many frames it has had to fill
// with silence since the sound began (gaps in it, or its end). Asked about a
// sample of the run's sound, it says by which frame of the audio clock it
// played it (the page's benchmark of the way from a motion to its sound).
const REPORT_FRAMES = 512;  // about 94 reports a second

class WarbloomPlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.head = 0;
    this.played = 0;
    this.sinceReport = 0;
    this.began = false;
    this.starved = 0;
    this.marks = [];  // the samples asked about and not yet played
    this.port.onmessage = (e) => {
      if (e.data === 'clear') {
        this.chunks = [];
        this.head = 0;
      } else if (e.data.mark !== undefined) {
        this.marks.push(e.data.mark);
      } else {
        this.chunks.push(e.data);
        this.began = true;
      }
    };
  }

  // The samples first .. first + n - 1 of the run's sound go out at `frame`.
  answerMarks(first, n, frame) {
    this.marks = this.marks.filter((mark) => {
      if (mark >= first + n) {
        return true;
      }
      this.port.postMessage({ mark, frame: frame + Math.max(0, mark - first) });
      return false;
    });
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let i = 0;
    while (i < out.length && this.chunks.length > 0) {
      const c = this.chunks[0];
      const n = Math.min(out.length - i, c.samples.length - this.head);
      out.set(c.samples.subarray(this.head, this.head + n), i);
      if (this.marks.length > 0) {
        this.answerMarks(c.at + this.head, n, currentFrame + i);
      }
      i += n;
      this.head += n;
      if (this.head === c.samples.length) {
        this.chunks.shift();
        this.head = 0;
      }
    }
    out.fill(0, i);
    this.played += i;
    this.starved += this.began ? out.length - i : 0;
    this.sinceReport += out.length;
    if (this.sinceReport >= REPORT_FRAMES) {
      this.sinceReport = 0;
      this.port.postMessage({
        played: this.played, frame: currentFrame + out.length, starved: this.starved,
      });
    }
    return true;
  }
}

registerProcessor('warbloom-player', WarbloomPlayer);
