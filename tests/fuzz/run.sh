#!/bin/sh
# run.sh FUZZER SEED_DIR SECONDS [DICTIONARY]: a brief fuzzing run from the
# seed corpus, with the format's dictionary when one is given. New inputs go
# to a scratch directory, so the kept corpus stays as it is.
set -eu
fuzzer=$1 seeds=$2 seconds=$3
dict=${4:+-dict=$4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2086
"$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 $dict \
    -artifact_prefix="$work/" "$work" "$seeds"
