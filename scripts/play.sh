#!/usr/bin/env bash
# Sets up what playing needs, builds only the program and its data
# (build/play), quietly, and plays: warbloom in this terminal with its
# default song. One line of progress; a failing step shows its whole output.
# Arguments go to warbloom (host options, then the file and speed digits),
# e.g.  scripts/play.sh --machine=dosv my.bgm 4
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp)
quietly() {  # quietly COMMAND...: its output only when it fails
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "play.sh: failed: $*" >&2
        exit 1
    fi
}
echo "play.sh: setting up and building warbloom (build/play) ..." >&2
quietly scripts/setup.sh play
quietly cmake --preset play
quietly cmake --build --preset play
rm -f "$log"
exec build/play/front/warbloom "$@"
