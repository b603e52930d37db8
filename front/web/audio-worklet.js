// The page's sound player on the audio thread: plays the chunks of samples
// the page posts (warbloom's 48 kHz mono sound) one after another, silence
// when it has none, and tells the page now and then how many it has played
// by which frame of the audio clock, so that the page can keep the machine's
// lead over the sound within bounds (page.js), and how many frames it has had
// to fill with silence since the sound began (gaps in it, or its end).
class WarbloomPlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.head = 0;
    this.played = 0;
    this.sinceReport = 0;
    this.began = false;
    this.starved = 0;
    this.port.onmessage = (e) => {
      if (e.data === 'clear') {
        this.chunks = [];
        this.head = 0;
      } else {
        this.chunks.push(e.data);
        this.began = true;
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let i = 0;
    while (i < out.length && this.chunks.length > 0) {
      const c = this.chunks[0];
      const n = Math.min(out.length - i, c.length - this.head);
      out.set(c.subarray(this.head, this.head + n), i);
      i += n;
      this.head += n;
      if (this.head === c.length) {
        this.chunks.shift();
        this.head = 0;
      }
    }
    out.fill(0, i);
    this.played += i;
    this.starved += this.began ? out.length - i : 0;
    this.sinceReport += out.length;
    if (this.sinceReport >= 8192) {  // about 6 reports a second
      this.sinceReport = 0;
      this.port.postMessage({
        played: this.played, frame: currentFrame + out.length, starved: this.starved,
      });
    }
    return true;
  }
}

registerProcessor('warbloom-player', WarbloomPlayer);
