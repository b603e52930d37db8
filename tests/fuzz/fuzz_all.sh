#!/bin/sh
# fuzz_all.sh SECONDS [WORKERS] [TARGET ...]: runs every fuzz target (or the
# ones named) for SECONDS each, one after the other, each spread over WORKERS
# processes (libFuzzer's fork mode; default 4), from the fuzz preset's build
# (cmake --preset fuzz && cmake --build --preset fuzz). Each target starts
# from its seeds (tests/fuzz/corpus/TARGET) and the inputs its earlier runs
# found (build/fuzz/corpus/TARGET, kept), with its dictionary; a crash, leak
# or timeout leaves its input in build/fuzz/artifacts/TARGET/ and fails the
# script. The last line of each target's run gives its executions, coverage
# and executions a second.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${WARBLOOM_FUZZ_BUILD:-$root/build/fuzz}
seconds=$1
workers=${2:-4}
[ $# -ge 2 ] && shift 2 || shift $#
targets=${*:-effect song gxp trace terminal console check}
failed=
for t in $targets; do
    fuzzer=$build/tests/${t}_fuzz
    if [ ! -x "$fuzzer" ]; then
        echo "fuzz_all.sh: $fuzzer is not built (cmake --build --preset fuzz)" >&2
        exit 2
    fi
    corpus=$build/corpus/$t
    artifacts=$build/artifacts/$t
    mkdir -p "$corpus" "$artifacts"
    log=$build/fuzz-$t.log
    echo "== $t: $seconds s on $workers workers (log: $log)"
    if "$fuzzer" -fork="$workers" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -dict="$here/$t.dict" -artifact_prefix="$artifacts/" "$corpus" "$here/corpus/$t" \
        >"$log" 2>&1; then
        grep -E '^#[0-9]+' "$log" | tail -n 1
    else
        grep -E '^#[0-9]+' "$log" | tail -n 1 || true
        grep -E 'ERROR|SUMMARY|crash|leak|timeout' "$log" | head -n 5 || true
        failed="$failed $t"
    fi
done
if [ -n "$failed" ]; then
    echo "fuzz_all.sh: failed:$failed (inputs in $build/artifacts/)" >&2
    exit 1
fi
