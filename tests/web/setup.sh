#!/bin/sh
# Installs puppeteer-core for the web page's tests (pinned in package-lock.json), without the
# browser it would download: the tests drive Debian's chromium. Safe to run again: npm ci is
# skipped when the installed package already matches the lock file.
set -eu
cd "$(dirname "$0")"

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "tests/web/setup.sh: node and npm are needed (Debian: apt-get install -y nodejs npm)" >&2
    exit 1
fi

installed=$(node -p "try { require('./node_modules/puppeteer-core/package.json').version } catch (e) { '' }")
wanted=$(node -p "require('./package-lock.json').packages['node_modules/puppeteer-core'].version")
if [ "$installed" != "$wanted" ]; then
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund
fi
