#!/usr/bin/env bash
# Builds the web page (the `web` preset: Debian's emscripten) and serves it on
# localhost with python3's http.server, printing the address to open.
#   scripts/web.sh [PORT]        (default 8098; the server runs until Ctrl-C)
# WARBLOOM_WEB_BUILD_ONLY=1 builds the page and serves nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Debian's emscripten runs its tools under node and needs Debian's node modules.
export NODE_PATH=/usr/share/nodejs
cmake --preset web
cmake --build --preset web
dir=build/web/front/web
echo "web: the page is $dir/warbloom.html ($(du -b $dir/warbloom.js | cut -f1) bytes of script with the wasm)"
if [ "${WARBLOOM_WEB_BUILD_ONLY:-}" = 1 ]; then
    exit 0
fi
port=${1:-8098}
echo "web: open http://127.0.0.1:$port/warbloom.html (Ctrl-C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$dir"
