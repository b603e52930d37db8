#!/usr/bin/env bash
# Installs what warbloom needs to build and test on Debian 12: the compilers
# and tools from Debian's packages, and the DOS emulators for the emulator
# tests from the npm registry. Installs only what is missing; safe to rerun.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build clang lld binutils libgtest-dev libgmock-dev nodejs npm dosbox)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# The emulators for the DOS program's tests (pinned in tests/dos/package-lock.json).
if [ -x tests/dos/setup.sh ]; then
    tests/dos/setup.sh
fi
