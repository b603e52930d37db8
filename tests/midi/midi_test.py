#!/usr/bin/python3
"""warbloom's --midi file read by independent software: Debian's python3-mido
for the notes, markers and tempo, Debian's fluidsynth with fluid-soundfont-gm
for its sound against the program's own WAV file.

midi_test.py WARBLOOM ASSETS WORKDIR TEST, TEST one of:
  song      a known song's notes in order, at their times, on each machine
  pieces    a marker at each new piece, as the face lines show the pieces
  render    fluidsynth's notes start within a part step of the WAV file's
Exits 77 (skipped) when a package the test reads with is missing.
"""

import os
import shutil
import subprocess
import sys
import wave

SKIP = 77

try:
    import mido
except ImportError:
    print("skipped: python3-mido is not installed (scripts/setup.sh installs it)")
    sys.exit(SKIP)

warbloom, assets, work, test = sys.argv[1:5]
os.makedirs(work, exist_ok=True)

# The known song: voice 1 a melody whose tempo changes half-way, with a dot
# and eighths; voice 2 one long note under it. Song 2: the melody alone,
# for the sound's test.
SONG_FILE = os.path.join(work, "known.bgm")
with open(SONG_FILE, "w") as f:
    f.write("T120 O5 L4 CDE T150 FG. L8 AB>C4, O3 C1 E2. R8\n*\nT120 O5 L4 CDEFG L8 AB>C4\n")

# (key, part ticks) of song 1's voices 1 and 2 (None a rest), and the
# tempo each of voice 1's events reads before it.
MELODY = [(72, 8), (74, 8), (76, 8), (77, 8), (79, 12), (81, 4), (83, 4), (84, 8)]
MELODY_TEMPO = [120, 120, 120, 150, 150, 150, 150, 150]
BASS = [(48, 32), (52, 24), (None, 4)]

# The engine's clock: counts of its timer per engine tick at tempo 120, and
# the timer's rate.
MACHINES = {"pc98": (2458, 2457600), "dosv": (8, 8192)}


def expected_notes(machine, voice, events):
    """(key, onset, length) of a voice's events, from voice 1's first onset.
    The part steps come every 20 engine ticks, each voice's every third
    (voice k's at steps k, k + 3, ...); a step sounds its voice's event,
    then reads on: an event read at a step first sounds at the voice's
    next, its last part tick is a gap, and a tempo it reads times the steps
    from the one that read it."""
    count, hz = MACHINES[machine]
    reads, at = {}, -3  # the first events are read before the first step
    for (_, ticks), tempo in zip(MELODY, MELODY_TEMPO):
        reads[at] = tempo
        at += 3 * ticks
    times, tempo = [0.0], 120
    for s in range(-3, 3 * 64):
        tempo = reads.get(s, tempo)
        if s >= 0:
            times.append(times[-1] + 20 * (count * 120 // tempo) / hz)
    notes, part_tick = [], 0
    for key, ticks in events:
        on, off = voice + 3 * part_tick, voice + 3 * (part_tick + ticks - 1)
        if key is not None:
            notes.append((key, times[on], times[off] - times[on]))
        part_tick += ticks
    return notes


def run(*args):
    result = subprocess.run([warbloom, "--clock=fast", *args], capture_output=True)
    if result.returncode != 0:
        sys.exit("warbloom %s: status %d\n%s" % (" ".join(args), result.returncode,
                                                 result.stderr.decode(errors="replace")))


def notes_by_track(path):
    """Every track's notes as (key, onset, length) in seconds, through the
    file's own tempo map; and its markers."""
    mid = mido.MidiFile(path)
    assert mid.type == 1, "format %d" % mid.type
    # mido's merged iteration times the messages in seconds through the
    # tempo changes; each message keeps its track by its channel.
    on, tracks, markers, now = {}, {}, [], 0.0
    for msg in mid:
        now += msg.time
        if msg.type == "marker":
            markers.append((now, msg.text))
        elif msg.type == "note_on" and msg.velocity > 0:
            on[(msg.channel, msg.note)] = now
        elif msg.type in ("note_off", "note_on"):
            start = on.pop((msg.channel, msg.note))
            tracks.setdefault(msg.channel, []).append((msg.note, start, now - start))
    assert not on, "notes never ended: %r" % on
    return mid, tracks, markers


def test_song():
    for machine in MACHINES:
        path = os.path.join(work, "known.%s.mid" % machine)
        run("--machine=" + machine, "--input=none", "--audio=none", "--midi=" + path,
            "--piece=1", SONG_FILE)
        mid, tracks, _ = notes_by_track(path)
        assert len(mid.tracks) == 11, "%d tracks" % len(mid.tracks)
        names = [next(m.name for m in t if m.type == "track_name") for t in mid.tracks]
        assert names[1:5] == ["beeper voice 1", "beeper voice 2", "beeper voice 3",
                              "beeper effects"], names
        programs = [m.program for t in mid.tracks[1:4] for m in t if m.type == "program_change"]
        assert programs == [80, 80, 80], programs  # Lead 1 (square), as the beeper sounds
        tempos = sorted({round(mido.tempo2bpm(m.tempo)) for m in mid.tracks[0]
                         if m.type == "set_tempo"})
        first = tracks[0][0][1]
        for voice, events in ((0, MELODY), (1, BASS)):
            got = tracks.get(voice, [])
            want = expected_notes(machine, voice, events)
            assert [n[0] for n in got] == [n[0] for n in want], (machine, voice, got)
            for (key, onset, length), (_, want_onset, want_length) in zip(got, want):
                assert abs(onset - first - want_onset) < 0.002, (machine, voice, key, onset - first,
                                                                 want_onset)
                assert abs(length - want_length) < 0.002, (machine, voice, key, length,
                                                           want_length)
        # The tempo map: the start's 120 and the song's own, as the engine's
        # clock makes them (a quarter is 480 engine ticks).
        count, hz = MACHINES[machine]
        quarter = {t: 480 * (count * 120 // t) / hz for t in (120, 150)}
        want_tempos = sorted({120} | {round(60 / q) for q in quarter.values()})
        assert tempos == want_tempos, (machine, tempos, want_tempos)
        print("%s: %d + %d notes as written" % (machine, len(tracks[0]), len(tracks[1])))


def face_line_pieces(console):
    """The piece of each step, as the face line shows it: as many faces of
    four bytes as the piece's number."""
    pieces = []
    for line in console.split(b"\r\n"):
        line = line.replace(b"\x1b[>5h", b"")
        if line and len(line) % 4 == 0 and line == line[:4] * (len(line) // 4):
            pieces.append(len(line) // 4)
    return pieces


def test_pieces():
    runs = [("session", ["--input=" + os.path.join(assets, "..", "docs", "session.trace")])]
    for kind in ("bgm", "efs", "gxp"):
        runs.append((kind, ["--input=none", "--time-limit=6",
                            os.path.join(assets, "warbloom." + kind), "0"]))
    for name, args in runs:
        mid_path = os.path.join(work, name + ".mid")
        con_path = os.path.join(work, name + ".con")
        run("--audio=none", "--console=" + con_path, "--midi=" + mid_path, *args)
        _, tracks, markers = notes_by_track(mid_path)
        with open(con_path, "rb") as f:
            shown = face_line_pieces(f.read())
        changes = [p for i, p in enumerate(shown) if i == 0 or p != shown[i - 1]]
        marked = [int(text.split()[1]) for _, text in markers]
        assert len(shown) > 5, (name, shown)
        assert marked == changes, (name, marked, changes)
        assert tracks, name + ": no notes"
        print("%s: %d steps, %d markers, notes on channels %s" %
              (name, len(shown), len(marked), sorted(tracks)))


def read_wav(path):
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        data = numpy.frombuffer(w.readframes(w.getnframes()), dtype="<i%d" % width)
    return data.reshape(-1, channels).mean(axis=1), rate


def hz_of(key):
    return 440 * 2 ** ((key - 69) / 12)


def pitch_track(samples, rate, low, high):
    """The strongest frequency from `low` to `high` of 20 ms windows every
    2.5 ms, with the window's centre time (nan where it is quiet)."""
    size, hop, pad = int(rate * 0.02), int(rate * 0.0025), 1 << 15
    window = numpy.hanning(size)
    freqs = numpy.fft.rfftfreq(pad, 1 / rate)
    band = (freqs >= low) & (freqs <= high)
    loudest = numpy.abs(samples).max() or 1
    times, pitches = [], []
    for start in range(0, len(samples) - size, hop):
        frame = samples[start:start + size]
        times.append((start + size / 2) / rate)
        if numpy.abs(frame).max() < loudest * 0.05:
            pitches.append(numpy.nan)
            continue
        spectrum = numpy.abs(numpy.fft.rfft(frame * window, pad))
        pitches.append(freqs[band][numpy.argmax(spectrum[band])])
    return numpy.array(times), numpy.array(pitches)


def onsets(samples, rate, keys):
    """When each key of `keys` starts to be the one heard, in order: the
    first within half a semitone, each after it nearer to its own pitch than
    to the one before, for 10 ms (a synthesizer's attack may bend a note).
    Only a little beyond the keys' range is looked at: a square wave's
    third harmonic can be louder than its note."""
    times, pitches = pitch_track(samples, rate, 0.75 * hz_of(min(keys)), 1.25 * hz_of(max(keys)))
    semitones = 12 * numpy.log2(numpy.nan_to_num(pitches, nan=1))
    found, i, before = [], 0, None
    for key in keys:
        here = numpy.abs(semitones - 12 * numpy.log2(hz_of(key)))
        if before is None:
            near = here < 0.5
        else:
            near = here < numpy.abs(semitones - 12 * numpy.log2(hz_of(before)))
        held = numpy.convolve(near, numpy.ones(4), "valid") == 4
        later = numpy.nonzero(held[i:])[0]
        assert len(later) > 0, "key %d never heard" % key
        i += later[0]
        found.append(times[i])
        before = key
    return found


def test_render():
    global numpy
    try:
        import numpy
    except ImportError:
        print("skipped: python3-numpy is not installed (scripts/setup.sh installs it)")
        sys.exit(SKIP)
    font = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
    if shutil.which("fluidsynth") is None or not os.path.exists(font):
        print("skipped: fluidsynth or fluid-soundfont-gm is not installed "
              "(scripts/setup.sh installs them)")
        sys.exit(SKIP)
    mid_path = os.path.join(work, "melody.mid")
    wav_path = os.path.join(work, "melody.wav")
    synth_path = os.path.join(work, "melody.fluidsynth.wav")
    run("--input=none", "--audio=" + wav_path, "--midi=" + mid_path, "--piece=2", SONG_FILE)
    subprocess.run(["fluidsynth", "-ni", "-q", "-r", "48000", "-F", synth_path, font, mid_path],
                   check=True, capture_output=True)
    keys = [72, 74, 76, 77, 79, 81, 83, 84]
    ours = onsets(*read_wav(wav_path), keys)
    theirs = onsets(*read_wav(synth_path), keys)
    # One part step: 20 engine ticks of about a millisecond.
    step = 20 * 2458 / 2457600
    for key, a, b in zip(keys, ours, theirs):
        assert abs(a - b) <= step, "key %d at %.4f s in the WAV, %.4f s from fluidsynth" % (key, a,
                                                                                           b)
    print("onsets apart by at most %.1f ms" % (1000 * max(abs(a - b)
                                                          for a, b in zip(ours, theirs))))


{"song": test_song, "pieces": test_pieces, "render": test_render}[test]()
