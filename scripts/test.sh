#!/usr/bin/env bash
# Installs what is missing, builds Orvane and runs the test suite headless: the whole of it
# on a Release build, then on the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (CMakePresets.json, preset "asan", in build-asan/).
# Then the program and the whole suite with the extended arithmetic computed by MPFR
# (preset "mpfr", in build-mpfr/), and the arm64 cross build under emulation
# (scripts/test-arm64.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure

cmake --preset asan -DORVANE_WERROR=ON
cmake --build --preset asan
ctest --preset asan

cmake --preset mpfr -DORVANE_WERROR=ON
cmake --build --preset mpfr
ctest --preset mpfr

bash scripts/test-arm64.sh

bash scripts/test-debian13.sh
