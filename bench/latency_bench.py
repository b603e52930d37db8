#!/usr/bin/env python3
"""latency_bench.py WARBLOOM [MOTIONS [DISPLAY ...]]

The host's share of the delay from a motion of the mouse to its sound, in
the terminal and in the window (DISPLAY: terminal, window; both unless
given), over MOTIONS motions each (default 30). Prints one line a display:
the least, the median and the most, in milliseconds.

The program plays in real time, speed digit 1, the default song, the mouse
still (song 1, silent) but for one large motion (160 counts) at a random
moment about once a second: in the terminal an xterm mouse report into its
pseudo-terminal, in the window (under an Xvfb of its own, the mouse captured
by a click) a relative motion through XTest. Its sound goes to SDL's disk
driver, whose file is a FIFO read here: each buffer is timed as the device
takes it from its queue (libdisk_unbuffered.so, built beside the program in
build/<dir>/bench/, is preloaded so that the file gets each buffer alone), a
sample at its buffer's time and its place in it. The session's record
(--record, a FIFO too) says at which machine time each motion reached the
machine, so the machine's time when the motion was made is known.

The machine's own part is then taken out: a copy of the record with every
motion at the machine time it was made (a host with no delay of its own) is
replayed in fast mode, and the time from a motion to the first sound of its
piece there (the wait for the next step, once every 10 frames, and the
piece's own start) is subtracted. What remains is the host's: the input read,
the sound device's lead and the device's buffer. SDL's disk driver keeps its
own clock (SDL_DISKAUDIODELAY, whole milliseconds, a few per cent off the
wall clock), which the program's pacing follows; the machine's part is
counted at the pace the machine kept, which is printed.
"""

import array
import bisect
import ctypes
import fcntl
import os
import pty
import random
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import wave

RATE = 48000  # the sound's sample rate
LOUD = 0.02  # a sample at least this far from 0 is sound (of full scale 1)
COUNTS = 160  # each motion's counts across (a cell of the terminal is 8)
WARM_UP = 1.5  # seconds of play before the first motion
GAP = (0.7, 1.3)  # seconds between two motions: the piece has ended and song 1 plays again
SPEED = "1"  # the speed digit: the most sensitive


def usage():
    sys.stderr.write("usage: latency_bench.py WARBLOOM [MOTIONS [DISPLAY ...]]"
                     " (DISPLAY: terminal, window)\n")
    sys.exit(2)


class Reader(threading.Thread):
    """Reads the program's FIFOs (and its terminal) as the bytes come, each
    read timed: the device's stream by buffer, the record by line."""

    def __init__(self, disk_fd, record_fd, terminal_fd=None):
        super().__init__(daemon=True)
        self.disk_fd, self.record_fd, self.terminal_fd = disk_fd, record_fd, terminal_fd
        self.stream = bytearray()
        self.chunks = []  # (time read, first sample, end sample)
        self.lines = []  # (time read, the record's line)
        self.partial = b""
        self.done = False

    def run(self):
        fds = [self.disk_fd, self.record_fd] + ([self.terminal_fd] if self.terminal_fd else [])
        while not self.done:
            ready, _, _ = select.select(fds, [], [], 0.05)
            now = time.monotonic()
            for fd in ready:
                try:
                    data = os.read(fd, 1 << 16)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:  # the terminal's other end closed
                    fds.remove(fd)
                    continue
                if fd == self.disk_fd:
                    start = len(self.stream) // 4
                    self.stream += data
                    self.chunks.append((now, start, len(self.stream) // 4))
                elif fd == self.record_fd:
                    text = self.partial + data
                    *whole, self.partial = text.split(b"\n")
                    self.lines += [(now, line.decode()) for line in whole]

    def stop(self):
        time.sleep(0.1)
        self.done = True
        self.join()


def fifo(work, name):
    path = os.path.join(work, name)
    os.mkfifo(path)
    # Read and write: the reader never sees an end, and a writer's open never waits.
    return path, os.open(path, os.O_RDWR | os.O_NONBLOCK)


def program_env(warbloom, disk):
    module = os.path.join(os.path.dirname(os.path.abspath(warbloom)), "..", "bench",
                          "libdisk_unbuffered.so")
    if not os.path.exists(module):
        sys.exit(f"latency_bench: no {module} (build the bench directory)")
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=disk,
               LD_PRELOAD=os.path.abspath(module), TERM="xterm")
    env.pop("NO_COLOR", None)
    return env


def schedule(motions):
    """The wall times of the motions from the first one's, at random moments."""
    times, t = [], 0.0
    for _ in range(motions):
        times.append(t)
        t += random.uniform(*GAP)
    return times


def wait_until(t):
    while (left := t - time.monotonic()) > 0:
        time.sleep(min(left, 0.05))


def terminal_session(warbloom, work, motions):
    disk, disk_fd = fifo(work, "disk.fifo")
    record, record_fd = fifo(work, "record.fifo")
    env = program_env(warbloom, disk)
    args = [warbloom, "--display=terminal", "--record=" + record, SPEED]
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.execve(warbloom, args, env)
    reader = Reader(disk_fd, record_fd, master)
    reader.start()
    begun = time.monotonic()
    wait_until(begun + 0.5)
    os.write(master, b"\x1b[<35;10;10M")  # where the pointer is: no motion yet
    sent = []
    first = begun + WARM_UP
    for i, t in enumerate(schedule(motions)):
        wait_until(first + t)
        column = 10 + COUNTS // 8 if i % 2 == 0 else 10
        report = f"\x1b[<35;{column};10M".encode()
        sent.append(time.monotonic())
        os.write(master, report)
    wait_until(time.monotonic() + 1.0)
    os.write(master, b"q")
    for _ in range(100):
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        time.sleep(0.05)
    else:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        sys.exit("latency_bench: the terminal session did not end")
    reader.stop()
    os.close(master)
    return reader, sent


class XTest:
    """Relative motions through the X server's XTest extension, each sent at once."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeRelativeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int,
                                                          ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            sys.exit(f"latency_bench: cannot open the X display {display}")

    def move(self, dx, dy):
        self.xtst.XTestFakeRelativeMotionEvent(self.dpy, dx, dy, 0)
        self.x11.XSync(self.dpy, 0)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def start_xvfb(work):
    for n in range(200, 300):
        if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
            continue
        log = open(os.path.join(work, "xvfb.log"), "w")
        xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1024x768x24", "-nolisten",
                                 "tcp"], stdout=log, stderr=log)
        env = dict(os.environ, DISPLAY=f":{n}")
        for _ in range(50):
            if subprocess.run(["xdotool", "getdisplaygeometry"], env=env,
                              capture_output=True).returncode == 0:
                return xvfb, f":{n}"
            if xvfb.poll() is not None:
                break
            time.sleep(0.1)
        xvfb.kill()
        xvfb.wait()
    sys.exit("latency_bench: no Xvfb display could be started")


def window_session(warbloom, work, motions):
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            sys.exit(f"latency_bench: the window needs {tool}")
    xvfb, display = start_xvfb(work)
    program = None
    try:
        disk, disk_fd = fifo(work, "disk.fifo")
        record, record_fd = fifo(work, "record.fifo")
        env = dict(program_env(warbloom, disk), DISPLAY=display)
        out = open(os.path.join(work, "window.err"), "w")
        program = subprocess.Popen([warbloom, "--display=window", "--record=" + record, SPEED],
                                   env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        reader = Reader(disk_fd, record_fd)
        reader.start()
        xenv = dict(os.environ, DISPLAY=display)

        def xdotool(*words):
            return subprocess.run(["xdotool", *words], env=xenv, capture_output=True,
                                  text=True, timeout=10).stdout.strip()

        wid = xdotool("search", "--sync", "--name", "^warbloom").split("\n")[0]
        xdotool("mousemove", "--window", wid, "320", "200")
        time.sleep(0.5)
        xdotool("click", "--window", wid, "1")
        for _ in range(40):
            if "captured" in xdotool("getwindowname", wid):
                break
            time.sleep(0.05)
        else:
            sys.exit("latency_bench: the window did not capture the mouse")
        xtest = XTest(display)
        sent = []
        first = time.monotonic() + WARM_UP
        for i, t in enumerate(schedule(motions)):
            wait_until(first + t)
            sent.append(time.monotonic())
            xtest.move(COUNTS if i % 2 == 0 else -COUNTS, 0)
        wait_until(time.monotonic() + 1.0)
        xtest.close()
        xdotool("key", "--window", wid, "q")
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
            sys.exit("latency_bench: the window session did not end")
        reader.stop()
        return reader, sent
    finally:
        if program is not None and program.poll() is None:
            program.kill()
            program.wait()
        xvfb.kill()
        xvfb.wait()


def record_events(reader):
    """The record's events: (time read, machine seconds, the event's words)."""
    events = []
    for when, line in reader.lines:
        words = line.split("#")[0].split()
        if words:
            events.append((when, float(words[0]), words[1:]))
    return events


def machine_pace(events):
    """Machine seconds per wall second over the session, from the record."""
    if len(events) < 2 or events[-1][0] == events[0][0]:
        return 1.0
    return (events[-1][1] - events[0][1]) / (events[-1][0] - events[0][0])


def first_loud(samples, start, scale):
    limit = LOUD * scale
    for n in range(max(start, 0), len(samples)):
        if abs(samples[n]) >= limit:
            return n
    return None


def stream_time(reader, buffer, n):
    """The wall time of sample n of the device's stream: when the device took
    its buffer, plus its place in the buffer."""
    i = bisect.bisect_right([c[1] for c in reader.chunks], n) - 1
    when, start, end = reader.chunks[i]
    # A read that found several buffers: the earlier ones were taken a buffer apart.
    later = (end - 1 - n) // buffer
    return when - later * buffer / RATE + ((n - start) % buffer) / RATE


def ideal_replay(warbloom, work, moved_at):
    """The sound of a fast replay of the record's events `moved_at` (machine
    seconds and words), as 16-bit samples from the machine's start."""
    trace = os.path.join(work, "ideal.trace")
    with open(trace, "w") as f:
        f.write("# the session's record, every motion at the machine time it was made\n")
        for at, words in sorted(moved_at, key=lambda e: e[0]):
            f.write(f"{at:.9f} {' '.join(words)}\n")
    wav = os.path.join(work, "ideal.wav")
    subprocess.run([warbloom, "--clock=fast", "--input=" + trace, "--audio=" + wav,
                    "--console=" + os.path.join(work, "ideal.bin"), SPEED],
                   stdin=subprocess.DEVNULL, capture_output=True, check=True)
    with wave.open(wav) as w:
        samples = array.array("h", w.readframes(w.getnframes()))
    return samples


def measure(warbloom, display, motions):
    work = tempfile.mkdtemp(prefix="latency_bench.")
    try:
        session = terminal_session if display == "terminal" else window_session
        reader, sent = session(warbloom, work, motions)
        stream = array.array("f", bytes(reader.stream[:len(reader.stream) // 4 * 4]))
        sizes = [end - start for _, start, end in reader.chunks]
        if not sizes:
            sys.exit(f"latency_bench: {display}: the device played nothing")
        buffer = statistics.mode(sizes)
        events = record_events(reader)
        pace = machine_pace(events)
        # Each motion's events: the record's between it and the next motion.
        moves, rest = [], []
        for when, at, words in events:
            if words[0] == "move":
                i = bisect.bisect_right(sent, when) - 1
                if i >= 0:
                    moves.append((i, when, at, words))
                    continue
            rest.append((at, words))
        # When each motion was made, in machine seconds: its first event's
        # machine time less the wall time it took to get there, at the machine's pace.
        made, first_at = {}, {}
        for i, when, at, _ in moves:
            if i not in made:
                made[i] = at - (when - sent[i]) * pace
                first_at[i] = at
        shifted = rest + [(made[i] + at - first_at[i], words) for i, _, at, words in moves]
        ideal = ideal_replay(warbloom, work, shifted)
        shares, delays = [], []
        for i, t in enumerate(sent):
            if i not in made:
                continue
            taken = [c for c in reader.chunks if c[0] >= t]
            if not taken:
                continue
            n = first_loud(stream, taken[0][1], 1.0)
            m = first_loud(ideal, int(made[i] * RATE), 32767)
            if n is None or m is None:
                continue
            delay = stream_time(reader, buffer, n) - t
            if delay > GAP[0]:
                continue  # not this motion's piece: it was not heard
            own = (m / RATE - made[i]) / pace
            delays.append(delay * 1000)
            shares.append((delay - own) * 1000)
        return shares, delays, pace, buffer
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) < 2 or not os.path.exists(sys.argv[1]):
        usage()
    warbloom = sys.argv[1]
    try:
        motions = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    except ValueError:
        usage()
    displays = sys.argv[3:] or ["terminal", "window"]
    if motions < 1 or any(d not in ("terminal", "window") for d in displays):
        usage()
    sys.setswitchinterval(0.0002)  # the reader thread times its reads at once
    print(f"host's share of a motion's delay to its sound (ms): least, median, most"
          f" ({os.getloadavg()[0]:.2f} load)")
    for display in displays:
        shares, delays, pace, buffer = measure(warbloom, display, motions)
        if not shares:
            print(f"{display:8}: no motion was heard")
            continue
        print(f"{display:8}: {min(shares):5.1f} {statistics.median(shares):5.1f}"
              f" {max(shares):5.1f} over {len(shares)} of {motions} motions"
              f" (the whole delay {statistics.median(delays):.1f} median; machine at"
              f" {pace:.3f} x the wall clock; device buffer {buffer} frames)")


if __name__ == "__main__":
    main()
