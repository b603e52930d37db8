#!/bin/sh
# Installs the emulators for the DOS tests (the npm package pinned in package-lock.json) and
# applies our PC-98 boot fix to it. Safe to run again: npm ci is skipped when the installed
# package already matches the lock file, and the patch recognises a patched file.
set -eu
cd "$(dirname "$0")"

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "tests/dos/setup.sh: node and npm are needed (Debian: apt-get install -y nodejs npm)" >&2
    exit 1
fi

installed=$(node -p "try { require('./node_modules/emulators/package.json').version } catch (e) { '' }")
wanted=$(node -p "require('./package-lock.json').packages['node_modules/emulators'].version")
if [ "$installed" != "$wanted" ]; then
    npm ci --ignore-scripts --no-audit --no-fund
fi
node patch-emulators.js
