#!/bin/sh
# idle_cpu.sh WARBLOOM [SECONDS [FILE]]: how much of one core the Linux
# program uses while it plays in real time: automatic play (speed digit 0) of
# FILE (default: the default song) for SECONDS (default 30) of machine time,
# once with the sound rendered to a WAV file and once played on SDL's dummy
# sound device (which keeps a device's pace: the machine follows its clock
# and wakes for each of its buffers). Prints the processor time and its
# share of each run.
set -eu
warbloom=$1
seconds=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -ge 3 ]; then set -- "$3"; else set --; fi
run() {
    what=$1
    shift
    /usr/bin/time -f "%U %S %e" -o "$work/time" \
        "$warbloom" "$@" --console="$work/console.bin" --input=none --time-limit="$seconds" \
        ${file:+"$file"} 0 </dev/null
    read -r user sys wall <"$work/time"
    awk -v what="$what" -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN {
        printf "real-time automatic play, %s: %.2f s of processor time in %.2f s: %.2f %% of one core\n",
               what, u + s, w, 100 * (u + s) / w }'
}
file=${1:-}
run "sound to a WAV file" --audio="$work/out.wav"
SDL_AUDIODRIVER=dummy run "sound on SDL's dummy device" --audio=auto
