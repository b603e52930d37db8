#!/bin/sh
# idle_cpu.sh WARBLOOM [SECONDS]: how much of one core the Linux program
# uses while it plays in real time: automatic play (speed digit 0) with the
# default song for SECONDS (default 30) of machine time, the sound rendered
# to a WAV file. Prints the processor time and its share of the run.
set -eu
warbloom=$1
seconds=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/time -f "%U %S %e" -o "$work/time" \
    "$warbloom" --audio="$work/out.wav" --console="$work/console.bin" --input=none \
    --time-limit="$seconds" 0 </dev/null
read -r user sys wall <"$work/time"
awk -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN {
    printf "real-time automatic play: %.2f s of processor time in %.2f s: %.2f %% of one core\n",
           u + s, w, 100 * (u + s) / w }'
