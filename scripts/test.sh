#!/usr/bin/env bash
# Sets up, builds, and runs every test: the host suites, the DOS program in
# the emulators (on their own, so that other tests do not crowd them), and
# the host suites again under AddressSanitizer and UndefinedBehaviorSanitizer
# with brief fuzzing runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset host
cmake --build --preset host
ctest --preset host -LE dos
ctest --preset dos
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
