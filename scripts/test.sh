#!/usr/bin/env bash
# Sets up, builds, and runs every test: the host suites, the DOS program in
# the emulators (on their own, so that other tests do not crowd them), the
# Linux program and its tests built by GCC with Unix Makefiles (as a
# distribution builds it), and the host suites again under AddressSanitizer
# and UndefinedBehaviorSanitizer with brief fuzzing runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset host
cmake --build --preset host
ctest --preset host -LE dos
# Each emulator test wants a core or more to keep its machine in real time (a
# test may run two emulators at once): a job for every three cores, 1 to 4.
# A stall of the host delays an emulator's input, so a failed one runs once
# more; a fault of the program fails both times.
dos_jobs=$(( $(nproc) / 3 ))
dos_jobs=$(( dos_jobs < 1 ? 1 : dos_jobs > 4 ? 4 : dos_jobs ))
ctest --preset dos -j "$dos_jobs" --repeat until-pass:2
cmake --preset gcc
cmake --build --preset gcc
ctest --preset gcc
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
