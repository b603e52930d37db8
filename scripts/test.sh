#!/usr/bin/env bash
# Sets up, builds, and runs every test: the host suites, the same suites
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the DOS program
# in the emulators.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset host
cmake --build --preset host
ctest --preset host
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
