#!/usr/bin/env bash
# The Linux program's window under Xvfb, as a person plays it: xdotool
# clicks to capture the mouse, moves it and types a key; the session's record
# replayed in fast mode gives the same console bytes and picture, and the
# same sound within the synthesis's rounding; the
# pictures show the faces, the closing lines and the usage screen's Japanese
# text in Unifont's glyphs; the title says whether the mouse is captured; a
# run that ends by itself (the usage screen, a missing file) stays on its
# screen with a line under it until a key; Alt+Enter without a window manager
# covers the display with the screen centred; a dropped song file plays in the
# same window, another is refused; the volume keys set the sound's volume;
# without a display the window is refused and auto takes the terminal.
#
#     window_test.sh WARBLOOM GLYPH_CHECK WAV_CLOSE WORK_DIR
#
# Exit status 77 (skipped) when the rest passed but the host was late in
# every try, so that the record's replay may differ from the live session.
set -euo pipefail
warbloom=$1
check=$2
wav_close=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
export SDL_AUDIODRIVER=dummy
# In the sanitizer build: the X11 and D-Bus libraries that SDL's video loads
# keep memory to the end of the process; leaks are looked for by the other tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# An X display of our own, on the first free number from 90.
xvfb_pid=
session_pid=
data=$(dirname "$warbloom")
cleanup() {
    [ -n "$session_pid" ] && kill "$session_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
for n in $(seq 90 190); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >xvfb.log 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
done
[ -n "$xvfb_pid" ] || fail "no Xvfb display could be started"

# Whether the window's title matches a pattern within a second.
title_is() {
    local wid=$1 want=$2
    for _ in $(seq 20); do
        # shellcheck disable=SC2053 # the pattern is one
        [[ "$(xdotool getwindowname "$wid")" == $want ]] && return 0
        sleep 0.05
    done
    echo "title: $(xdotool getwindowname "$wid")" >&2
    return 1
}

# Whether the session's process is still running after SECONDS.
still_running() {
    sleep "$1"
    kill -0 "$session_pid" 2>/dev/null
}

# The session's end, its exit status in $code (it must end within 5 s).
session_end() {
    for _ in $(seq 50); do
        kill -0 "$session_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$session_pid" 2>/dev/null && fail "the session did not end"
    code=0
    wait "$session_pid" || code=$?
    session_pid=
}

# A live session in the window: the mouse still, captured by a click, moved
# further and further, then a key. The window is grabbed while it plays, and
# after the key, while it shows the closing lines.
live_session() {
    "$warbloom" --display=window --record=live.trace --console=live.bin --audio=live.wav \
        --screenshot=live.png >live.out 2>live.err &
    session_pid=$!
    local wid
    wid=$(xdotool search --sync --name "^warbloom - warbloom.bgm - " | head -1)
    title_is "$wid" "warbloom - warbloom.bgm - click in the window to capture the mouse" ||
        fail "the title does not say how to capture the mouse"
    xdotool mousemove --window "$wid" 320 200
    sleep 1
    xdotool click --window "$wid" 1
    sleep 0.3
    title_is "$wid" "warbloom - warbloom.bgm - mouse captured: Ctrl+F10 releases it" ||
        fail "the title does not say the mouse is captured"
    for step in 2 4 8 16 32 64; do
        for _ in $(seq 12); do
            xdotool mousemove_relative -- "$step" "$step"
            sleep 0.02
            xdotool mousemove_relative -- "-$step" "-$step"
            sleep 0.02
        done
    done
    import -window "$wid" grab.png
    # Ctrl+F10 releases the mouse and is no key for the program.
    xdotool key --window "$wid" ctrl+F10
    title_is "$wid" "warbloom - warbloom.bgm - click in the window to capture the mouse" ||
        fail "the title does not say the mouse was released"
    xdotool key --window "$wid" q
    sleep 0.5
    import -window "$wid" closing.png || fail "the window closed at once after the key"
    session_end
    [ "$code" -eq 0 ] || fail "the window session ended with $code: $(cat live.err)"
}

replay() {
    "$warbloom" --display=terminal --clock=fast --input=live.trace --console=replay.bin \
        --audio=replay.wav --screenshot=replay.png </dev/null >replay.out 2>&1 ||
        fail "the replay failed: $(cat replay.out)"
}

# A replay that differs in a try where the host was not noted late is told,
# and the session is played once more: the live session shares the host with
# the X server and the other tests, and a stall there can go unnoticed by the
# note. The same difference in every try fails.
same=no
late_every=yes
for try in 1 2 3; do
    live_session
    replay
    if cmp -s live.bin replay.bin && "$wav_close" live.wav replay.wav && cmp -s live.png replay.png; then
        same=yes
        break
    fi
    if grep -q "the host was late" live.trace; then
        echo "try $try: the host was late, the replay may differ: once more" >&2
        continue
    fi
    late_every=no
    cmp live.bin replay.bin >&2 || true
    cmp live.png replay.png >&2 || true
    echo "try $try: the replay of the window's record differs from the live session" >&2
done
if [ "$same" = no ]; then
    [ "$late_every" = yes ] ||
        fail "the replay of the window's record differs from the live session in every try"
    echo "the host was late in every try: the replay is not compared" >&2
fi

# The record: the capture click went nowhere, Ctrl+F10 is no key, q is.
grep -q " buttons " live.trace && fail "the capturing click reached the program"
[ "$(grep -c ' key ' live.trace)" -eq 1 ] || fail "keys other than q in the record"
grep -q " key q$" live.trace || fail "no q in the record"
# Wilder songs: the face lines grow with the motion.
longest=$(tr -d '\r' <live.bin | awk '{ print length($0) }' | sort -n | tail -1)
[ "$longest" -ge 16 ] || fail "the motion made no longer face lines (longest $longest bytes)"
grep -aq "thank you for singing along" live.bin || fail "no closing lines"

# The grab of the window while it played: face lines in Unifont's glyphs
# (half-width katakana and ASCII).
"$check" grab.png find "･ ･)" || fail "the window showed no face line"
# The picture as the run ended, and the window after the key: the closing lines.
"$check" live.png find "warbloom : Your mouse wants to sing ! ver.1.10" ||
    fail "no closing line on the picture"
"$check" closing.png find "warbloom : Your mouse wants to sing ! ver.1.10" ||
    fail "the window did not show the closing lines after the key"

# The usage screen in the window: full-width kana and kanji, still there after
# 2 s with a line under it and one on standard error, until a key (the usage
# screen's exit status is the program's 1). Alt+Enter without a window manager:
# the window covers the display, the screen and its strip centred in it.
# (The picture to descriptor 3 through a link with a PNG file's name, written
# in place: a run that ends in exit 1 replaces no file.)
ln -sf /dev/fd/3 fd3.png
"$warbloom" --display=window --screenshot=fd3.png -- -? >usage.out 2>usage.err 3>usage.png &
session_pid=$!
wid=$(xdotool search --sync --name "^warbloom - warbloom.bgm - ended$" | head -1)
still_running 2 || fail "the usage screen did not stay"
import -window "$wid" usage_window.png
"$check" usage_window.png at 26 0 "press a key or close the window" || fail "no line under the usage screen"
xdotool key --window "$wid" alt+Return
sleep 0.5
read -r w h < <(xdotool getdisplaygeometry)
geometry=$(xdotool getwindowgeometry "$wid")
grep -q "Geometry: ${w}x${h}" <<<"$geometry" || fail "full screen did not cover the display: $geometry"
import -window root -crop "640x432+$(((w - 640) / 2))+$(((h - 432) / 2))" +repage full_screen.png
"$check" full_screen.png at 4 0 "あなた～の～リードで～マウス～も～歌う～。" ||
    fail "the full screen does not show the screen centred"
"$check" full_screen.png at 26 0 "press a key or close the window" ||
    fail "the full screen does not show the line under the screen"
xdotool key --window "$wid" space
session_end
[ "$code" -eq 1 ] || fail "the usage screen ended with $code, not 1"
grep -q "^warbloom" usage.err || fail "no line on standard error for the usage screen"
[ -s usage.png ] || fail "no picture of the usage screen in a window"
"$check" usage.png at 4 0 "あなた～の～リードで～マウス～も～歌う～。" || fail "usage line 5"
"$check" usage.png at 10 0 "起動法 A>warbloom [bgm/efs/gxp file] [0|1|3|4]" || fail "usage line 11"

# A file that cannot be opened: the message stays, with an English line on
# standard error. A file dropped on the window that is no song file is refused
# under the screen; a song file dropped plays in the same window, at once.
echo "notes" >notes.txt
WARBLOOM_TEST_DROP=$PWD/notes.txt "$warbloom" --display=window --audio=none --console=drop.bin \
    nosuch.bgm 0 >drop.out 2>drop.err &
session_pid=$!
wid=$(xdotool search --sync --name "^warbloom - nosuch.bgm - ended$" | head -1)
still_running 2 || fail "the message of a missing file did not stay"
grep -q "^warbloom" drop.err || fail "no line on standard error for a missing file"
xdotool key --window "$wid" F9
sleep 0.3
import -window "$wid" refused.png
"$check" refused.png at 25 0 "not a .bgm, .efs or .gxp file: notes.txt" ||
    fail "the dropped text file was not refused under the screen"
kill -0 "$session_pid" || fail "a refused file ended the run"
kill "$session_pid"
wait "$session_pid" || true
WARBLOOM_TEST_DROP=$data/warbloom.efs "$warbloom" --display=window --audio=none \
    --console=drop.bin nosuch.bgm 0 >drop.out 2>drop.err &
session_pid=$!
wid=$(xdotool search --sync --name "^warbloom - nosuch.bgm - ended$" | head -1)
xdotool key --window "$wid" F9
title_is "$wid" "warbloom - *warbloom.efs - click in the window to capture the mouse" ||
    fail "the dropped song file is not the title's"
sleep 1
import -window "$wid" dropped.png
"$check" dropped.png find ";O;)" || fail "the dropped song file showed no faces"
xdotool key --window "$wid" q
session_end
[ "$code" -eq 0 ] || fail "the dropped file's run ended with $code"
grep -aq "thank you for singing along" drop.bin || fail "the dropped file's run had no closing lines"

# The volume keys: from silence, Ctrl+F12 up a step (shown under the screen),
# and the sound heard from then on; they reach the program as no key.
"$warbloom" --display=window --volume=0 --audio=volume.wav --record=volume.trace 0 \
    >volume.out 2>volume.err &
session_pid=$!
wid=$(xdotool search --sync --name "^warbloom - warbloom.bgm - " | head -1)
sleep 1
xdotool key --window "$wid" ctrl+F12
sleep 0.2
import -window "$wid" volume.png
"$check" volume.png at 25 0 "volume 10" || fail "the volume was not shown under the screen"
sleep 1
xdotool key --window "$wid" q
session_end
[ "$code" -eq 0 ] || fail "the volume session ended with $code"
[ "$(grep -c ' key ' volume.trace)" -eq 1 ] || fail "a volume key reached the program"
loud=$(tail -c +45 volume.wav | od -An -v -t d2 | tr -s ' ' '\n' | grep -cv '^-\?0\?$' || true)
[ "$loud" -gt 0 ] || fail "the sound stayed silent after the volume went up"

# Without a display: the window is refused, auto takes the terminal.
code=0
env -u DISPLAY -u WAYLAND_DISPLAY "$warbloom" --display=window --audio=none >/dev/null \
    2>nodisplay.err || code=$?
[ "$code" -eq 2 ] || fail "--display=window without a display: exit $code, not 2"
grep -q "cannot open a window: no display" nodisplay.err || fail "no reason given: $(cat nodisplay.err)"
env -u DISPLAY -u WAYLAND_DISPLAY setsid "$warbloom" --clock=fast --input=none --time-limit=1 \
    --audio=none </dev/null >auto.out 2>&1 || fail "auto without a display failed"
grep -q "･ ･)" auto.out || fail "auto without a display showed no faces as text"
if [ "$same" != yes ]; then
    echo "skipped: the host was late in every try (the rest passed)" >&2
    exit 77
fi
echo "window test passed"
