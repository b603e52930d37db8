#!/usr/bin/env bash
# Installs what warbloom needs to build and test on Debian 12: the compilers
# and tools from Debian's packages, and the DOS emulators for the emulator
# tests from the npm registry. Installs only what is missing; safe to rerun.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
need_command() {  # need_command COMMAND PACKAGE...
    local cmd=$1
    shift
    command -v "$cmd" >/dev/null 2>&1 || missing+=("$@")
}
need_package() {  # need_package PACKAGE
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$1")
}

need_command cmake cmake
need_command ninja ninja-build
need_command clang++ clang
need_command ld.lld lld
need_command objdump binutils
need_package libgtest-dev
need_package libgmock-dev
need_package libbenchmark-dev
need_package libsdl2-dev
need_package libpng-dev
need_package unifont
need_package xvfb
need_package xdotool
need_package imagemagick
need_package pkg-config
# Node may come from elsewhere than Debian (with npm inside): look for the
# commands, not the packages.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# The emulators for the DOS program's tests (pinned in tests/dos/package-lock.json).
tests/dos/setup.sh
