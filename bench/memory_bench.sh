#!/bin/sh
# memory_bench.sh WARBLOOM...: the peak resident memory of whole programs in
# fast mode, in KB: for each sample file (assets/warbloom.bgm, .efs, .gxp) on
# the PC-9801, automatic play for 60 s and for an hour of machine time, with
# no sound and written to a WAV file. A render's memory should not grow with
# its length: the hour's figure stays near the minute's.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The peak resident set of one run, in KB.
peak() {
    /usr/bin/time -f '%M' -o "$work/rss" "$1" --clock=fast --input=none --time-limit="$2" \
        --audio="$3" --console="$work/console.bin" --machine=pc98 "$4" 0 </dev/null >/dev/null 2>&1
    cat "$work/rss"
}

. "$here/bench/columns.sh"
list_programs "$@"
printf '%-4s %-5s %-6s' file audio length
column_heads 10 "$@"
for ext in bgm efs gxp; do
    for audio in none wav; do
        for seconds in 60 3600; do
            printf '%-4s %-5s %-6s' "$ext" "$audio" "${seconds}s"
            for program in "$@"; do
                out=none
                [ "$audio" = wav ] && out="$work/out.wav"
                printf ' %10s' "$(peak "$program" "$seconds" "$out" "$here/assets/warbloom.$ext")"
            done
            printf '\n'
        done
    done
done
