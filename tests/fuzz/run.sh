#!/bin/sh
# run.sh FUZZER SEED_DIR SECONDS: a brief fuzzing run from the seed corpus.
# New inputs go to a scratch directory, so the kept corpus stays as it is.
set -eu
fuzzer=$1 seeds=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work" "$seeds"
