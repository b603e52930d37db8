#!/bin/sh
# whole_bench.sh WARBLOOM...: how many times faster than real time whole
# programs render in fast mode: for each machine kind and each sample file
# (assets/warbloom.bgm, .efs, .gxp), automatic play (speed digit 0) for 600 s
# of machine time written to a WAV file. Prints 600 s over the wall time, the
# median of RUNS runs (3 unless set: a busy or virtual host wants more), one
# column per program given ("hangs": a run did not end within 120 s).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=600
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The wall time of one run, in seconds; nothing when it did not end.
wall() {
    start=$(date +%s.%N)
    if timeout -s KILL 120 "$1" --clock=fast --input=none --time-limit=$seconds \
        --audio="$work/out.wav" --console="$work/console.bin" --machine="$2" "$3" 0 \
        </dev/null >/dev/null 2>&1; then
        end=$(date +%s.%N)
        echo "$end - $start" | bc -l
    fi
}

. "$here/bench/columns.sh"
list_programs "$@"
printf '%-10s %-4s' kind file
column_heads 14 "$@"
for kind in pc98 pc98-8mhz dosv; do
    for ext in bgm efs gxp; do
        printf '%-10s %-4s' "$kind" "$ext"
        for program in "$@"; do
            times=""
            i=0
            while [ $i -lt $runs ]; do
                t=$(wall "$program" "$kind" "$here/assets/warbloom.$ext")
                if [ -z "$t" ]; then
                    times=""
                    break
                fi
                times="$times $t"
                i=$((i + 1))
            done
            if [ -z "$times" ]; then
                printf ' %14s' hangs
                continue
            fi
            median=$(printf '%s\n' $times | sort -g | sed -n "$(((runs + 1) / 2))p")
            printf ' %13.0fx' "$(echo "$seconds / $median" | bc -l)"
        done
        printf '\n'
    done
done
