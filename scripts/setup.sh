#!/usr/bin/env bash
# Installs what warbloom needs on Debian 12, only what is missing; safe to
# rerun.
#   scripts/setup.sh play   what playing needs: the compiler, CMake, Ninja,
#                           SDL2 and the font of the window
#   scripts/setup.sh        everything to build and test as well: the DOS
#                           program's tools, the test and benchmark
#                           libraries, and the DOS emulators for the
#                           emulator tests (from the npm registry)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-all}
case $mode in
    play | all) ;;
    *)
        echo "usage: scripts/setup.sh [play]" >&2
        exit 2
        ;;
esac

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

# Playing: the program and its data.
need_command cmake cmake
need_command ninja ninja-build
need_command clang++ clang
need_package libsdl2-dev
need_package libpng-dev
need_package pkg-config
need_package unifont
if [ "$mode" = all ]; then
    # The DOS program, GCC's build of the Linux program, the tests, the
    # benchmarks.
    need_command ld.lld lld
    need_command objdump binutils
    need_command g++ g++
    need_command make make
    # The install test's checks of the manual page and of the desktop's
    # files: the menu entry, the file types and the icons.
    need_command man man-db
    need_command mandoc mandoc
    need_command desktop-file-validate desktop-file-utils
    need_command update-mime-database shared-mime-info
    need_command xmllint libxml2-utils
    need_command rsvg-convert librsvg2-bin
    need_package xvfb
    need_package xdotool
    need_package imagemagick
    need_package libgtest-dev
    need_package libgmock-dev
    need_package libbenchmark-dev
    # The MIDI file's tests: an independent reader, and a synthesizer with
    # a General MIDI sound font to hear it by, under Debian's python3.
    need_package python3-mido
    need_package python3-numpy
    need_package fluidsynth
    need_package fluid-soundfont-gm
    # The web page: Emscripten, python3 for the build's tables and the
    # local server, and the browser its tests run in.
    need_package emscripten
    need_command python3 python3
    need_package chromium
    # Node may come from elsewhere than Debian (with npm inside): look for
    # the commands, not the packages.
    if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
        missing+=(nodejs npm)
    fi
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

if [ "$mode" = all ]; then
    # The emulators for the DOS program's tests (pinned in tests/dos/package-lock.json).
    tests/dos/setup.sh
    # puppeteer-core for the web page's tests (pinned in tests/web/package-lock.json).
    tests/web/setup.sh
fi
