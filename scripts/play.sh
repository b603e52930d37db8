#!/usr/bin/env bash
# Sets up, builds, and plays: warbloom in this terminal with the default
# song beside it. Arguments go to warbloom (host options, then the file and
# speed digits), e.g.  scripts/play.sh --machine=dosv my.bgm 4
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
cmake --preset host >/dev/null
cmake --build --preset host >&2
exec build/host/front/warbloom "$@"
