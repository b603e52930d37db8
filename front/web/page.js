// The web page's script: runs warbloom (warbloom.js, the program on the
// machine model) in short slices from a timer and the audio worklet's
// reports, the machine a little ahead of the sound being played (of the wall
// clock while there is no sound); draws its text screen on the canvas and
// mirrors its text; feeds it the mouse (Pointer Lock: relative motion as
// bus-mouse counts; a finger dragged on the screen likewise, a sweep across
// the screen a sweep across the machine's), the buttons (the mouse's, or the
// two on the page) and the keys; plays its sound through WebAudio (an
// AudioWorklet over http, a ScriptProcessor from a plain file). A click on
// the screen starts a run and lets the sound play where the browser holds it
// back until then; a change of the file, the machine or the speed starts a
// new run, the volume applies at once, and the address bar holds the
// settings, so that its link opens the same.
//
// Every run records its input as an input trace, as the Linux program's
// --record writes one; Share makes a link that holds the file, the machine,
// the speed and that trace (packed, deflated and in URL-safe base64), and
// opening it replays the performance as --clock=fast --input=TRACE does,
// after which the visitor plays on. The performance downloads as a trace and
// as a WAV file (the trace replayed as fast as the machine runs, its sound
// written as --audio=FILE writes it), and a trace dropped on the page replays.
//
// URL parameters: file (a sample file's name, or any name the program is
// given), machine (pc98, pc98-8mhz, dosv), speed (the speed digit), volume
// (0..100), start=1 (start at once); a shared performance: trace (its input,
// packed), own (the name of the user's file it plays) and owndata (that file,
// deflated, when it is small enough to travel in the link). For tests: until=SECONDS (the machine
// stops there), samples=1 (the page keeps every sample it renders), console=1
// (it keeps the console's bytes),
// pace=fast (the machine runs as fast as it can, two seconds a slice). For
// measurements: slice=MS (how often the machine runs), latency=SECONDS (the
// audio output's buffer, the smallest the browser has by default), lead=MS
// (the sound kept queued ahead of the audio output).
// window.warbloom is the page's interface for its tests.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const SAMPLE_RATE = 48000;
  // How often the machine runs: a slice of its time at each, short, so that
  // the user's motion reaches the machine before the sound of the time it
  // came at has been rendered far ahead.
  const SLICE_MS = Number(params.get('slice')) || 10;
  // The audio output's buffer: the smallest the browser has ('interactive'),
  // since every millisecond of it lies between a motion and its sound.
  const LATENCY = Number(params.get('latency')) || 'interactive';
  // How far the machine runs ahead of the sound being played (of the wall
  // clock while no sound plays): the sound queued for the audio output, a
  // slice, the output's burst and the browser's jitter, no more (set once the
  // output is open).
  let leadMs = Number(params.get('lead')) || SLICE_MS + 60;
  const KINDS = { pc98: 0, 'pc98-8mhz': 1, dosv: 2 };

  const $ = (id) => document.getElementById(id);
  const ui = {
    canvas: $('screen'), file: $('file'), ownFile: $('own-file'), picker: $('file-picker'),
    machine: $('machine'), speed: $('speed'), volume: $('volume'), start: $('start'),
    status: $('status'), text: $('screen-text'), hear: $('hear'), endMessage: $('end-message'),
    leftButton: $('left-button'), rightButton: $('right-button'), fullscreen: $('fullscreen'),
    share: $('share'), downloadWav: $('download-wav'), downloadTrace: $('download-trace'),
    shareStatus: $('share-status'), shareBox: $('share-box'), shareLink: $('share-link'),
    replayNote: $('replay-note'),
  };
  const context2d = ui.canvas.getContext('2d');
  const image = context2d.createImageData(640, 400);
  const ROW_BYTES = 640 * 16 * 4;  // a text row's pixels on the canvas

  let mod = null;          // the module, once loaded
  let running = false;     // a run is on
  let ended = null;        // the exit code of the last run
  let waker = null;        // resumes the program where it waits
  let clockHz = 2457600;
  let baseTick = 0;        // machine time at baseTime (ms, performance.now)
  let sliceEnd = 0;        // where the last slice ended: the program waits past it
  let baseTime = 0;
  let untilTick = Infinity;
  let reachedUntil = false;
  let startAfterEnd = false;
  let lastChanges = -1;
  let lastBlink = null;
  let lastMirror = 0;
  let motionX = 0;         // motion not yet given to the machine (sub-count parts)
  let motionY = 0;
  let captured = false;    // the canvas has the mouse (locked, or clicked without lock)
  let mouseLeft = false;   // the buttons as the mouse holds them, and as the page's
  let mouseRight = false;
  let padLeft = false;
  let padRight = false;
  let touch = null;        // the finger that moves the mouse: { id, x, y }
  const keepSamples = params.get('samples') === '1';
  const keepConsole = params.get('console') === '1';
  const fastPace = params.get('pace') === 'fast';
  const kept = [];
  let consoleErrors = [];

  // The performance: the last run's settings and its input trace (read from
  // the run's record while it is on, kept once it has ended).
  let session = null;      // { kind, machine, file, own, speed, trace, seconds }
  let replayTrace = null;  // a trace that the next run replays
  let replaying = false;   // the run replays it: the user's input waits for its end
  let needFile = null;     // the name of the user's file that a shared performance plays
  let sharedInAddress = params.has('trace');  // until its replay is over

  // Sound

  let audio = null;        // the AudioContext, made at the first start
  // { post(Float32Array, at), queued(): samples, starved(): frames, clear(),
  //   mark(at, done(frame)) }: `at` a sample's index in the run's sound.
  let player = null;
  let soundStarted = false;
  let rendered = 0;        // the samples the run has rendered so far

  function makeScriptPlayer(ctx) {
    // The fallback that works from a plain file: a ScriptProcessor pulls from a queue.
    const node = ctx.createScriptProcessor(2048, 0, 1);
    const chunks = [];
    let head = 0;
    let queued = 0;
    let began = false;
    let starved = 0;
    node.onaudioprocess = (e) => {
      const out = e.outputBuffer.getChannelData(0);
      let i = 0;
      while (i < out.length && chunks.length > 0) {
        const c = chunks[0];
        const n = Math.min(out.length - i, c.length - head);
        out.set(c.subarray(head, head + n), i);
        i += n;
        head += n;
        queued -= n;
        if (head === c.length) {
          chunks.shift();
          head = 0;
        }
      }
      out.fill(0, i);
      starved += began ? out.length - i : 0;
    };
    node.connect(ctx.destination);
    return {
      kind: 'script-processor',
      // It pulls a whole buffer at a time: twice that queued, and a slice.
      leadMs: SLICE_MS + 2 * node.bufferSize * 1000 / SAMPLE_RATE,
      post(samples) { chunks.push(samples); queued += samples.length; began = true; },
      queued() { return queued; },
      starved() { return starved; },
      clear() { chunks.length = 0; head = 0; queued = 0; },
      mark() {},
    };
  }

  async function makeWorkletPlayer(ctx) {
    await ctx.audioWorklet.addModule('audio-worklet.js');
    const node = new AudioWorkletNode(ctx, 'warbloom-player',
      { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1] });
    let sent = 0;
    let played = 0;  // by the audio clock's frame `frame`, as last reported
    let frame = 0;
    let starved = 0;
    const marks = new Map();  // a sample's index: called with the frame it went out at
    node.port.onmessage = (e) => {
      if (e.data.mark !== undefined) {
        marks.get(e.data.mark)?.(e.data.frame);
        marks.delete(e.data.mark);
        return;
      }
      played = e.data.played;
      frame = e.data.frame;
      starved = e.data.starved;
      // The worklet has played on: the machine tops its sound up at once.
      tick();
    };
    node.connect(ctx.destination);
    return {
      kind: 'audio-worklet',
      // The audio thread renders a burst of its output buffer at a time, and
      // the worklet's report after it tops the sound up at once: a burst
      // queued, a slice should the report come late, and 5 ms for the page's
      // own tasks in between.
      leadMs: SLICE_MS + (ctx.baseLatency || 0.01) * 1000 + 5,
      post(samples, at) {
        sent += samples.length;
        node.port.postMessage({ at, samples }, [samples.buffer]);
      },
      mark(at, done) {
        marks.set(at, done);
        node.port.postMessage({ mark: at });
      },
      // Between reports, the audio clock says how far it has played on.
      queued() {
        const since = Math.max(0, Math.round(ctx.currentTime * SAMPLE_RATE) - frame);
        return Math.max(0, sent - played - since);
      },
      starved() { return starved; },
      clear() { node.port.postMessage('clear'); played = sent; },
    };
  }

  async function openAudio() {
    if (audio !== null) {
      return;
    }
    audio = new AudioContext({ sampleRate: SAMPLE_RATE, latencyHint: LATENCY });
    audio.addEventListener('statechange', showSoundState);
    const worklet = location.protocol !== 'file:' && audio.audioWorklet !== undefined;
    try {
      player = worklet ? await makeWorkletPlayer(audio) : makeScriptPlayer(audio);
    } catch (e) {
      player = makeScriptPlayer(audio);
    }
    leadMs = Number(params.get('lead')) || player.leadMs;
  }

  // Where the browser wants a gesture first, the sound follows the first click or key.
  function resumeAudio() {
    if (audio !== null && audio.state !== 'running') {
      audio.resume().catch(() => {});
    }
  }

  // Where the browser keeps the sound off while a run is on, the page says
  // so over the screen (and in the status) until a click lets it play.
  let soundSettled = false;  // the browser has had a moment to let a new run's sound play
  function soundHeldBack() {
    return running && soundSettled && audio !== null && audio.state !== 'running';
  }

  function showSoundState() {
    const held = soundHeldBack();
    ui.hear.hidden = !held;
    if (running) {
      const what = replaying ? 'Replaying a performance of' : 'Playing';
      ui.status.textContent = held
        ? `${what} ${fileLabel()}, but the browser keeps the sound off: click the screen ` +
          'to hear it.'
        : `${what} ${fileLabel()} on the ${ui.machine.selectedOptions[0].textContent}` +
          (replaying ? ': the mouse and the keys are yours once it is over.' : '.');
    }
  }

  function pumpSound() {
    const n = mod._web_sound_render();
    if (n === 0) {
      return;
    }
    const at = mod._web_sound_data() >> 2;
    const samples = mod.HEAPF32.slice(at, at + n);
    mod._web_sound_taken();
    if (keepSamples) {
      kept.push(samples.slice());
    }
    if (player !== null && audio.state === 'running') {
      if (!soundStarted) {
        soundStarted = true;
        player.clear();
      }
      player.post(samples, rendered);
    }
    rendered += n;
  }

  // The way from a motion to its sound, for the page's benchmark
  // (bench/web_latency.js): once the step that answers the machine's last
  // motion has run, the worklet is asked when it plays the sample of that
  // step's time (before the slice's sound goes to it), and says by which
  // frame of the audio clock it did; the audio clock's time stamp puts that
  // frame on the page's clock, as the worklet played it and as the output
  // sounds it.
  let answer = null;  // { resolve, after: the tick the machine took the motion before }

  function markAnswer() {
    const step = mod._web_motion_step();
    if (answer === null || mod._web_motion_taken() <= answer.after || step === 0 ||
        player === null) {
      return;
    }
    const found = {
      taken: mod._web_motion_taken() / clockHz,
      step: step / clockHz,
      faces: mod._web_motion_line_bytes() / 4,
    };
    // Sample n is the sound of the instants up to tick n * clockHz / SAMPLE_RATE.
    const resolve = answer.resolve;
    player.mark(Math.ceil(step * SAMPLE_RATE / clockHz), (frame) => {
      const stamp = audio.getOutputTimestamp();
      found.heardAt = stamp.performanceTime + (frame / SAMPLE_RATE - stamp.contextTime) * 1000;
      found.playedAt = found.heardAt - (audio.currentTime - stamp.contextTime) * 1000;
      resolve(found);
    });
    answer = null;
  }

  // The machine in slices

  function setClock() {
    baseTick = mod._web_now();
    baseTime = performance.now();
    sliceEnd = baseTick;
  }

  function slice() {
    if (!running || waker === null) {
      return;
    }
    const now = performance.now();
    let target;
    if (fastPace) {
      target = sliceEnd + 2 * clockHz;
    } else if (player !== null && soundStarted && audio.state === 'running') {
      // The sound plays: the machine runs as far as keeps leadMs of it queued
      // for the audio output, by the output's own clock (the sound rendered
      // reaches the last slice's end, past the machine's last event).
      const queuedMs = player.queued() * 1000 / SAMPLE_RATE;
      target = sliceEnd + Math.max(0, Math.floor((leadMs - queuedMs) * clockHz / 1000));
      // The wall clock goes on from here should the sound stop.
      baseTick = target - Math.floor(leadMs * clockHz / 1000);
      baseTime = now;
    } else {
      target = baseTick + Math.floor((now - baseTime + leadMs) * clockHz / 1000);
      if (target > sliceEnd + clockHz / 4) {
        // A quarter of a second behind (the page was hidden): go on from here.
        baseTick = sliceEnd;
        baseTime = now;
        target = sliceEnd + Math.floor(leadMs * clockHz / 1000);
      }
    }
    target = Math.min(target, untilTick);
    // Up to the last slice's end the program has nothing to do.
    if (target > sliceEnd) {
      sliceEnd = target;
      mod._web_set_slice_end(target);
      const resume = waker;
      waker = null;
      resume();
    }
    // Waiting again at the end of a slice that ends at `until`: it has stopped there.
    reachedUntil = target === untilTick && waker !== null;
  }

  // The slices come from a timer and from the audio worklet's reports (as it
  // plays on) rather than from the frame callback: a frame callback comes at
  // most once a displayed frame, and makes the browser produce a frame each
  // time, which costs more than the machine itself; the canvas is drawn in a
  // frame callback only when the screen has changed.
  let drawPending = false;
  function tick() {
    if (mod === null) {
      return;
    }
    slice();
    if (replaying && running && mod._web_replay_left() === 0) {
      replayOver();
    }
    if (running || ended !== null) {
      markAnswer();
      pumpSound();
      if (!drawPending && screenNeedsDrawing()) {
        drawPending = true;
        requestAnimationFrame(() => {
          drawPending = false;
          drawScreen(false);
        });
      }
    }
  }
  setInterval(tick, SLICE_MS);

  // The screen

  function blinkPhase() {
    return Math.floor(performance.now() / 400) % 2 === 0;
  }

  // The screen has changed, or something on it blinks and the phase has.
  function screenNeedsDrawing() {
    return mod._web_screen_changes() !== lastChanges ||
      (mod._web_screen_blinks() !== 0 && blinkPhase() !== lastBlink);
  }

  function drawScreen(force) {
    const blink = blinkPhase();
    const changes = mod._web_screen_changes();
    if (!force && !screenNeedsDrawing()) {
      return;
    }
    // Only the rows that have changed go to the canvas.
    const at = mod._web_screen_draw(blink ? 1 : 0);
    const first = mod._web_screen_drawn_first() * ROW_BYTES;
    const end = mod._web_screen_drawn_end() * ROW_BYTES;
    if (end > first) {
      image.data.set(mod.HEAPU8.subarray(at + first, at + end), first);
      context2d.putImageData(image, 0, 0, 0, first / (640 * 4), 640, (end - first) / (640 * 4));
    }
    lastBlink = blink;
    if (changes !== lastChanges || force) {
      lastChanges = changes;
      mirrorLater(force || !running);
    }
  }

  // The mirror is a live region: a screen reader announces what changes in
  // it, so while a run is on it follows the screen at most twice a second,
  // the last change always reaching it.
  const MIRROR_MS = 500;
  let mirrorTimer = null;
  function mirrorNow() {
    clearTimeout(mirrorTimer);
    mirrorTimer = null;
    updateMirror();
    lastMirror = performance.now();
  }

  function mirrorLater(now) {
    const since = performance.now() - lastMirror;
    if (now || since >= MIRROR_MS) {
      mirrorNow();
    } else if (mirrorTimer === null) {
      mirrorTimer = setTimeout(mirrorNow, MIRROR_MS - since);
    }
  }

  function screenText() {
    return mod === null ? '' : mod.UTF8ToString(mod._web_screen_text());
  }

  // The mirror holds the screen's rows up to the last that is not blank, a
  // line feed after each (at least one row), an element each, so that the
  // browser lays out again only the rows that have changed; when the screen
  // has scrolled, the rows' elements move up with it.
  let mirrorRows = [];
  function updateMirror() {
    const rows = screenText().split('\n').slice(0, -1);
    while (rows.length > 1 && rows[rows.length - 1] === '') {
      rows.pop();
    }
    let up = 0;
    let best = 0;
    for (let k = 0; k < mirrorRows.length; ++k) {
      let matches = 0;
      for (let i = 0; i + k < mirrorRows.length && i < rows.length; ++i) {
        matches += rows[i] === mirrorRows[i + k] ? 1 : 0;
      }
      if (matches > best) {
        best = matches;
        up = k;
      }
    }
    const elements = ui.text.children;
    for (let k = 0; k < up; ++k) {
      elements[0].remove();
    }
    mirrorRows.splice(0, up);
    while (elements.length > rows.length) {
      elements[elements.length - 1].remove();
    }
    for (let i = 0; i < rows.length; ++i) {
      if (i >= elements.length) {
        ui.text.appendChild(document.createElement('span'));
      } else if (rows[i] === mirrorRows[i]) {
        continue;
      }
      elements[i].textContent = rows[i] + '\n';
    }
    mirrorRows = rows;
  }

  // Running

  function programArguments() {
    const args = [];
    const file = ui.file.value;
    const speed = ui.speed.value;
    if (file !== '') {
      args.push(file);
    }
    if (speed !== '') {
      args.push(speed);
    }
    return args;
  }

  // Calls fn with `s` as a C string in module `m`'s memory.
  function withString(s, fn, m = mod) {
    const bytes = new TextEncoder().encode(s);
    const at = m._malloc(bytes.length + 1);
    m.HEAPU8.set(bytes, at);
    m.HEAPU8[at + bytes.length] = 0;
    try {
      return fn(at);
    } finally {
      m._free(at);
    }
  }

  function fileLabel() {
    return ui.file.selectedOptions[0]?.textContent ?? ui.file.value;
  }

  async function start() {
    if (mod === null || running) {
      return;
    }
    running = true;
    // The sound's output first, while the click that started the run still
    // counts as the user's: the browser lets it play then.
    const opening = openAudio();
    resumeAudio();
    if (runs++ > 0) {
      mod = await loadModule();
    }
    await opening;
    resumeAudio();
    ended = null;
    waker = null;
    ui.start.textContent = 'Stop';
    ui.endMessage.hidden = true;
    ui.endMessage.textContent = '';
    // A moment for the browser to let the sound play before the page says it does not.
    soundSettled = false;
    showSoundState();
    setTimeout(() => {
      soundSettled = true;
      showSoundState();
    }, 300);
    const kind = KINDS[ui.machine.value] ?? 0;
    mod._web_keep_console(keepConsole ? 1 : 0);
    const args = programArguments();
    withString(args.join('\n'), (at) => mod._web_start(kind, at, 1));
    session = {
      kind, machine: ui.machine.value, file: ui.file.value, speed: ui.speed.value, args,
      trace: null, seconds: 0,
    };
    replaying = false;
    if (replayTrace !== null) {
      const trace = replayTrace;
      replayTrace = null;
      const events = withString(trace, (at) => mod._web_replay(at));
      if (events < 0) {
        ui.shareStatus.textContent = 'The trace was not replayed: ' +
          mod.UTF8ToString(mod._web_trace_error());
      }
      replaying = events > 0;
    }
    ui.replayNote.hidden = !replaying;
    if (!replaying && sharedInAddress) {
      // A run of the visitor's own: the address no longer replays.
      sharedInAddress = false;
      showAddress();
    }
    showSoundState();
    mod._web_set_volume(Number(ui.volume.value));
    clockHz = mod._web_tone_clock();
    rendered = 0;
    answer = null;
    const until = Number(params.get('until'));
    reachedUntil = false;
    untilTick = until > 0 ? mod._web_now() + Math.round(until * clockHz) : Infinity;
    setClock();
    lastChanges = -1;
    kept.length = 0;
    sendButtons();
    mod._web_run();  // runs to its first wait, then goes on in the frame callback
  }

  function stop() {
    if (running) {
      mod._web_type_key(0x20);  // a key ends the improvisation, as on the machine
    }
  }

  // The run's input so far, as its record holds it.
  function recordText() {
    try {
      return mod.FS.readFile('/session.trace', { encoding: 'utf8' });
    } catch (e) {
      return '';
    }
  }

  function replayOver() {
    replaying = false;
    sharedInAddress = false;
    ui.replayNote.hidden = true;
    sendButtons();
    showAddress();
    ui.status.textContent = 'The replay is over: the mouse and the keys are yours, play on.';
  }

  function runEnded(code) {
    running = false;
    waker = null;
    ended = code;
    if (session !== null) {
      session.trace = recordText();
      session.seconds = mod._web_now() / clockHz;
      session.ended = true;
    }
    replaying = false;
    ui.replayNote.hidden = true;
    ui.start.textContent = 'Start again';
    ui.hear.hidden = true;
    pumpSound();
    drawScreen(true);
    if (document.pointerLockElement === ui.canvas) {
      document.exitPointerLock();
    }
    captured = false;
    if (startAfterEnd) {
      startAfterEnd = false;
      start();
      return;
    }
    // Beside the program's own messages on the screen, the English line.
    const line = mod.UTF8ToString(mod._web_end_message());
    ui.endMessage.textContent = line;
    ui.endMessage.hidden = line === '';
    ui.status.textContent = 'The run has ended: click the screen or press Start again to play.';
  }

  function restart() {
    if (running) {
      startAfterEnd = true;
      stop();
    } else {
      start();
    }
  }

  // The files the program plays: songs, effects and FM songs.
  const PLAYABLE = /\.(bgm|efs|gxp)$/i;

  // A file of the user's: written beside the samples' folder and chosen; any
  // other kind of file is refused, and nothing starts.
  async function useOwnFile(file) {
    if (TRACE.test(file.name)) {
      replayFile(file);
      return;
    }
    if (!PLAYABLE.test(file.name)) {
      ui.status.textContent = `${file.name} was not played: warbloom plays a song (.bgm), ` +
        'effect (.efs) or FM (.gxp) file.';
      ui.picker.value = '';
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const name = '/user/' + file.name.replace(/[^A-Za-z0-9._-]/g, '_').slice(0, 60);
    userFiles.set(name, bytes);
    if (mod !== null) {
      mod.FS.writeFile(name, bytes);
    }
    ui.ownFile.value = name;
    ui.ownFile.textContent = file.name + ' (your file)';
    ui.ownFile.hidden = false;
    ui.file.value = ui.ownFile.value;
    if (needFile !== null) {
      // The file a shared performance plays: its replay starts with it.
      needFile = null;
      ui.shareStatus.textContent = '';
    }
    showAddress();
    restart();
  }

  // The address bar holds the settings, so that its link opens the same (a
  // file of the user's is on the user's machine only, so no link holds it).
  function showAddress() {
    const p = new URLSearchParams(location.search);
    const file = ui.file.value;
    if (file !== '' && !file.startsWith('/user/')) {
      p.set('file', file);
    } else {
      p.delete('file');
    }
    p.set('machine', ui.machine.value);
    if (ui.speed.value !== '') {
      p.set('speed', ui.speed.value);
    } else {
      p.delete('speed');
    }
    p.set('volume', ui.volume.value);
    // A shared performance stays in the address until its replay is over.
    if (!replaying && replayTrace === null && !sharedInAddress) {
      for (const name of ['trace', 'own', 'owndata']) {
        p.delete(name);
      }
    }
    try {
      history.replaceState(history.state, '', `${location.pathname}?${p}${location.hash}`);
    } catch (e) {
      // a page that may not change its address (some browsers' plain files)
    }
  }

  // The mouse, the buttons and the keys

  function toMachine(dx, dy) {
    motionX += dx;
    motionY += dy;
    const ix = Math.trunc(motionX);
    const iy = Math.trunc(motionY);
    if ((ix !== 0 || iy !== 0) && running && !replaying) {
      mod._web_mouse_motion(ix, iy);
    }
    motionX -= ix;
    motionY -= iy;
  }

  // The machine's buttons: held by the mouse or by the page's two buttons.
  function sendButtons() {
    if (running && !replaying) {
      mod._web_mouse_buttons(mouseLeft || padLeft ? 1 : 0, mouseRight || padRight ? 1 : 0);
    }
  }

  function buttons(e) {
    mouseLeft = captured && (e.buttons & 1) !== 0;
    mouseRight = captured && (e.buttons & 2) !== 0;
    sendButtons();
  }

  function capture() {
    ui.canvas.focus();
    if (document.pointerLockElement !== ui.canvas) {
      captured = true;  // until the lock comes (or where there is none)
      try {
        const p = ui.canvas.requestPointerLock();
        if (p && p.catch) {
          p.catch(() => {});
        }
      } catch (e) {
        // no Pointer Lock: motion over the canvas still counts
      }
    }
  }

  // A click on the screen starts a run when none is on, lets the sound play
  // and captures the mouse.
  ui.canvas.addEventListener('click', () => {
    resumeAudio();
    if (!running) {
      start();
    }
    capture();
  });
  document.addEventListener('pointerlockchange', () => {
    captured = document.pointerLockElement === ui.canvas;
  });
  document.addEventListener('mousemove', (e) => {
    if (captured && (document.pointerLockElement === ui.canvas || e.target === ui.canvas)) {
      toMachine(e.movementX, e.movementY);
    }
  });
  ui.canvas.addEventListener('mousedown', (e) => { resumeAudio(); buttons(e); });
  document.addEventListener('mouseup', buttons);
  ui.canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // A finger (or a pen) dragged on the screen moves the mouse: a sweep
  // across the screen shown is a sweep across the machine's 640 counts.
  ui.canvas.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'mouse' || !e.isPrimary) {
      return;
    }
    resumeAudio();
    touch = { id: e.pointerId, x: e.clientX, y: e.clientY };
    try {
      ui.canvas.setPointerCapture(e.pointerId);
    } catch (error) {
      // the finger has already left
    }
  });
  ui.canvas.addEventListener('pointermove', (e) => {
    if (touch === null || e.pointerId !== touch.id) {
      return;
    }
    const scale = 640 / ui.canvas.getBoundingClientRect().width;
    toMachine((e.clientX - touch.x) * scale, (e.clientY - touch.y) * scale);
    touch.x = e.clientX;
    touch.y = e.clientY;
    e.preventDefault();
  });
  for (const type of ['pointerup', 'pointercancel']) {
    ui.canvas.addEventListener(type, (e) => {
      if (touch !== null && e.pointerId === touch.id) {
        touch = null;
      }
    });
  }

  // The page's two buttons are the mouse's: held while pressed, by a finger,
  // the mouse, or Space or Enter.
  function padButton(button, set) {
    const hold = (on) => {
      set(on);
      button.classList.toggle('held', on);
      button.setAttribute('aria-pressed', on ? 'true' : 'false');
      sendButtons();
    };
    button.addEventListener('pointerdown', (e) => {
      resumeAudio();
      try {
        button.setPointerCapture(e.pointerId);
      } catch (error) {
        // the pointer has already gone
      }
      hold(true);
      e.preventDefault();
    });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
      button.addEventListener(type, () => hold(false));
    }
    button.addEventListener('keydown', (e) => {
      if ((e.key === ' ' || e.key === 'Enter') && !e.repeat) {
        resumeAudio();
        hold(true);
      }
      if (e.key === ' ' || e.key === 'Enter') {
        e.preventDefault();
      }
    });
    button.addEventListener('keyup', (e) => {
      if (e.key === ' ' || e.key === 'Enter') {
        hold(false);
      }
    });
    button.addEventListener('blur', () => hold(false));
    button.addEventListener('contextmenu', (e) => e.preventDefault());
  }
  padButton(ui.leftButton, (on) => { padLeft = on; });
  padButton(ui.rightButton, (on) => { padRight = on; });

  if (ui.canvas.requestFullscreen === undefined) {
    ui.fullscreen.hidden = true;
  }
  ui.fullscreen.addEventListener('click', () => {
    resumeAudio();
    const p = ui.canvas.requestFullscreen();
    if (p && p.catch) {
      p.catch(() => {});
    }
    ui.canvas.focus();
  });

  document.addEventListener('keydown', (e) => {
    resumeAudio();
    // Enter or Space on the screen starts a run, as a click does.
    if (!running && e.target === ui.canvas && (e.key === 'Enter' || e.key === ' ')) {
      e.preventDefault();
      start();
      return;
    }
    // A key on one of the page's controls is the control's.
    const locked = document.pointerLockElement === ui.canvas;
    if (!locked && e.target !== ui.canvas && e.target instanceof Element &&
        e.target.closest('button, select, input, label, a') !== null) {
      return;
    }
    if (!running || replaying || !(captured || document.activeElement === ui.canvas)) {
      return;
    }
    if (e.key === 'Escape' && locked) {
      return;  // the browser lets the mouse go; the run goes on
    }
    // Typed as the machine's keyboard gives it, through the program's own table of keys.
    if (withString(e.key, (at) => mod._web_key(at, e.ctrlKey ? 1 : 0)) > 0) {
      e.preventDefault();
    }
  });

  // The controls: a change of the file, the machine or the speed starts a
  // new run; the volume applies at once.

  ui.start.addEventListener('click', () => {
    if (running) {
      stop();
    } else {
      start();
    }
  });
  for (const control of [ui.file, ui.machine, ui.speed]) {
    control.addEventListener('change', () => {
      sharedInAddress = false;
      showAddress();
      if (running) {
        restart();
      }
    });
  }
  ui.volume.addEventListener('input', () => {
    if (mod !== null) {
      mod._web_set_volume(Number(ui.volume.value));
    }
  });
  ui.volume.addEventListener('change', showAddress);
  ui.picker.addEventListener('change', () => {
    if (ui.picker.files.length > 0) {
      useOwnFile(ui.picker.files[0]);
    }
  });
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    if (e.dataTransfer.files.length > 0) {
      useOwnFile(e.dataTransfer.files[0]);
    }
  });

  // Sharing, downloading and replaying a performance

  const TRACE = /\.trace$/i;
  // The largest file of the user's that travels in a link, deflated.
  const OWN_FILE_LINK_BYTES = 4096;

  async function deflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  async function inflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  function toBase64Url(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64Url(text) {
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
  }

  function withBytes(bytes, fn) {
    const at = mod._malloc(Math.max(1, bytes.length));
    mod.HEAPU8.set(bytes, at);
    try {
      return fn(at);
    } finally {
      mod._free(at);
    }
  }

  // The performance so far: the running run's, or the last run's.
  function currentSession() {
    if (session === null) {
      return null;
    }
    if (running) {
      return { ...session, trace: recordText(), seconds: mod._web_now() / clockHz };
    }
    return session;
  }

  // A link that replays trace `trace` of a run with `settings` ({ kind,
  // machine, file, speed }; file a sample's name, any name the program is
  // given, or a file of the user's, /user/NAME).
  async function shareLink(trace, settings) {
    const packed = withString(trace, (at) => {
      const n = mod._web_trace_pack(at, settings.kind);
      return n < 0 ? null : mod.HEAPU8.slice(mod._web_packed_data(), mod._web_packed_data() + n);
    });
    if (packed === null) {
      throw new Error('the trace has a bad line: ' + mod.UTF8ToString(mod._web_trace_error()));
    }
    const p = new URLSearchParams();
    let own = null;
    if (settings.file.startsWith('/user/')) {
      own = settings.file.slice('/user/'.length);
      p.set('own', own);
      const bytes = userFiles.get(settings.file);
      const data = bytes === undefined ? null : await deflate(bytes);
      if (data !== null && data.length <= OWN_FILE_LINK_BYTES) {
        p.set('owndata', toBase64Url(data));
        own = null;
      }
    } else if (settings.file !== '') {
      p.set('file', settings.file);
    }
    p.set('machine', settings.machine);
    if (settings.speed !== '') {
      p.set('speed', settings.speed);
    }
    p.set('trace', toBase64Url(await deflate(packed)));
    const base = location.href.replace(/[?#].*$/, '');
    return { link: `${base}?${p}`, needsFile: own };
  }

  ui.share.addEventListener('click', async () => {
    const s = currentSession();
    if (s === null || mod === null) {
      ui.shareStatus.textContent = 'Play first: the link holds the performance.';
      return;
    }
    const { link, needsFile } = await shareLink(s.trace, s);
    ui.shareLink.value = link;
    ui.shareBox.hidden = false;
    let copied = false;
    try {
      await navigator.clipboard.writeText(link);
      copied = true;
    } catch (e) {
      // no clipboard here (a plain file, or no permission): the link is shown to copy
    }
    ui.shareStatus.textContent = (copied ? 'The link is copied' : 'The link is below') +
      ` (${link.length} characters): it replays ${s.seconds.toFixed(1)} s of this ` +
      'performance.' + (needsFile === null ? ''
        : ` Your file ${needsFile} is too large for the link: whoever opens it is asked for it.`);
    ui.shareLink.select();
  });

  function download(name, blob) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  }

  ui.downloadTrace.addEventListener('click', () => {
    const s = currentSession();
    if (s === null) {
      ui.shareStatus.textContent = 'Play first: the trace is the performance\'s input.';
      return;
    }
    download('warbloom.trace', new Blob([s.trace], { type: 'text/plain' }));
  });

  // The performance's sound as a WAV file: its trace replayed by a fresh
  // program as fast as it runs, to the time it has reached (to its end when
  // it has ended), the sound written as the Linux program's --audio=FILE
  // writes it.
  async function renderWav(s) {
    let wake = null;
    let endedCode = null;
    const m = await loadModule({
      webWait: (wakeUp) => { wake = wakeUp; },
      webExit: (code) => { m._web_end(code); },
      webEnded: (code) => { endedCode = code; },
    });
    const hz = () => m._web_tone_clock();
    withString(s.args.join('\n'), (at) => m._web_start(s.kind, at, 1), m);
    m._web_set_volume(Number(ui.volume.value));
    withString(s.trace, (at) => m._web_replay(at), m);
    m._web_write_wav();
    const untilTick = s.ended ? Infinity : Math.round(s.seconds * hz());
    let sliceTo = m._web_now();
    m._web_run();
    while (endedCode === null && sliceTo < untilTick) {
      if (wake === null) {
        // The program has ended: the page hears of it a moment later.
        await new Promise((r) => setTimeout(r, 0));
        continue;
      }
      sliceTo = Math.min(untilTick, sliceTo + 4 * hz());
      m._web_set_slice_end(sliceTo);
      const resume = wake;
      wake = null;
      resume();
      m._web_sound_render();
      m._web_sound_taken();
      await new Promise((r) => setTimeout(r, 0));
    }
    if (endedCode === null) {
      m._web_close_wav();
    }
    return m.FS.readFile('/session.wav');
  }

  ui.downloadWav.addEventListener('click', async () => {
    const s = currentSession();
    if (s === null || mod === null) {
      ui.shareStatus.textContent = 'Play first: the WAV file is the performance\'s sound.';
      return;
    }
    ui.shareStatus.textContent = 'Rendering the WAV file...';
    const wav = await renderWav(s);
    download('warbloom.wav', new Blob([wav], { type: 'audio/wav' }));
    ui.shareStatus.textContent = `The WAV file: ${s.seconds.toFixed(1)} s, ` +
      `${Math.round(wav.length / 1024)} KB.`;
  });

  // Replays `trace` with the page's file and speed, on the machine its
  // heading names (when it names one).
  function replay(trace) {
    const kind = /--machine=(pc98-8mhz|pc98|dosv)\b/.exec(trace.split('\n', 3).join('\n'));
    if (kind !== null) {
      ui.machine.value = kind[1];
    }
    replayTrace = trace;
    showAddress();
    restart();
  }

  async function replayFile(file) {
    ui.picker.value = '';
    if (mod === null) {
      return;
    }
    replay(await file.text());
  }

  // A shared performance in the address: its trace unpacked, the user's file
  // written where the program finds it (or asked for), and the replay started.
  async function applyShared() {
    const packed = params.get('trace');
    if (packed === null) {
      return false;
    }
    const kind = KINDS[ui.machine.value] ?? 0;
    let trace = null;
    try {
      const bytes = await inflate(fromBase64Url(packed));
      trace = withBytes(bytes, (at) => {
        const text = mod._web_trace_unpack(at, bytes.length, kind);
        return text === 0 ? null : mod.UTF8ToString(text);
      });
    } catch (e) {
      trace = null;
    }
    if (trace === null) {
      ui.status.textContent = 'The link holds no performance that the page can replay.';
      return true;
    }
    const own = params.get('own');
    replayTrace = trace;
    if (own !== null) {
      const name = '/user/' + own.replace(/[^A-Za-z0-9._-]/g, '_').slice(0, 60);
      ui.ownFile.value = name;
      ui.ownFile.textContent = own + ' (the performance\'s file)';
      ui.ownFile.hidden = false;
      ui.file.value = name;
      const data = params.get('owndata');
      if (data === null) {
        needFile = own;
        ui.status.textContent = `This performance plays ${own}, a file of its player's that ` +
          'is too large for the link: choose it (Your own file) or drop it on the page, and ' +
          'the replay starts.';
        return true;
      }
      const bytes = await inflate(fromBase64Url(data));
      userFiles.set(name, bytes);
      mod.FS.writeFile(name, bytes);
    }
    start();
    return true;
  }

  function applyParameters() {
    const file = params.get('file');
    if (file !== null) {
      if (![...ui.file.options].some((o) => o.value === file)) {
        ui.ownFile.value = file;
        ui.ownFile.textContent = file;
        ui.ownFile.hidden = false;
      }
      ui.file.value = file;
    }
    const machine = params.get('machine');
    if (machine !== null && KINDS[machine] !== undefined) {
      ui.machine.value = machine;
    }
    const speed = params.get('speed');
    if (speed !== null) {
      if (![...ui.speed.options].some((o) => o.value === speed)) {
        ui.speed.add(new Option(speed, speed));
      }
      ui.speed.value = speed;
    }
    const volume = params.get('volume');
    if (volume !== null) {
      ui.volume.value = volume;
    }
  }

  // The interface the page's tests use.
  window.warbloom = {
    get running() { return running; },
    get ended() { return ended; },
    get runs() { return runs; },
    get reachedUntil() { return reachedUntil; },
    get loaded() { return mod !== null; },
    get audioKind() { return player === null ? null : player.kind; },
    get audioState() { return audio === null ? null : audio.state; },
    // The frames of silence the sound's player has had to play since the sound
    // began (as last reported): gaps in it, or its end.
    get soundGaps() { return player === null ? 0 : player.starved(); },
    screenText,
    heapUsed: () => (mod === null ? 0 : mod._web_heap_used()),
    machineSeconds: () => (mod === null ? 0 : mod._web_now() / clockHz),
    // The way from a motion to its sound (markAnswer): the machine's time now
    // and a promise of the answer to the next motion it takes: { taken, step }
    // in machine seconds, the answering face line's faces, and when its
    // step's sample was played by the worklet and sounded by the output, on
    // performance.now()'s clock.
    motionAnswer: () => new Promise((resolve) => {
      answer = { resolve, after: mod._web_motion_taken() };
    }),
    get leadMs() { return leadMs; },
    get sliceMs() { return SLICE_MS; },
    get outputLatency() {
      return audio === null ? 0 : (audio.baseLatency || 0) + (audio.outputLatency || 0);
    },
    consoleBytes: () => {
      if (mod === null) {
        return [];
      }
      const at = mod._web_console_data();
      return Array.from(mod.HEAPU8.subarray(at, at + mod._web_console_size()));
    },
    machineErrors: () => (mod === null ? '' : mod.UTF8ToString(mod._web_machine_errors())),
    // Every sample rendered in this run (with samples=1), as an Array.
    samples: () => {
      const all = [];
      for (const c of kept) {
        for (let i = 0; i < c.length; ++i) {
          all.push(c[i]);
        }
      }
      return all;
    },
    sampleCount: () => kept.reduce((n, c) => n + c.length, 0),
    get replaying() { return replaying; },
    // The performance: the run's input trace so far (or the last run's).
    trace: () => currentSession()?.trace ?? '',
    // A link that replays `trace` with `settings` ({ machine, file, speed }),
    // as Share makes it: { link, needsFile }.
    shareLink: (trace, settings) => shareLink(trace,
      { kind: KINDS[settings.machine] ?? 0, machine: 'pc98', file: '', speed: '', ...settings }),
    // The performance's WAV file, as Download WAV gives it, as an Array of bytes.
    wav: async () => Array.from(await renderWav(currentSession())),
    start,
    stop,
    consoleErrors: () => consoleErrors,
  };

  // The program as DOS loads it: a fresh instance for every run, so that each
  // starts from the program's own initial data. The user's files go into its
  // file system again.
  const userFiles = new Map();
  let runs = 0;
  async function loadModule(hooks) {
    const m = await createWarbloom({
      webWait: (wakeUp) => { waker = wakeUp; },
      webExit: (code) => { m._web_end(code); },
      webEnded: runEnded,
      print: (s) => console.log(s),
      printErr: (s) => { consoleErrors.push(s); console.warn(s); },
      ...hooks,
    });
    m.FS.chdir('/warbloom');
    m.FS.mkdir('/user');
    for (const [name, bytes] of userFiles) {
      m.FS.writeFile(name, bytes);
    }
    return m;
  }

  applyParameters();
  showAddress();
  loadModule().then(async (m) => {
    mod = m;
    drawScreen(true);
    ui.status.textContent = 'Ready: click the screen (or press Start) to play.';
    if (!await applyShared() && params.get('start') === '1') {
      start();
    }
  });
})();
