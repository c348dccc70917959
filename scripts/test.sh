#!/usr/bin/env bash
# Installs what is missing, builds Orvane and runs the whole test suite headless, twice:
# a Release build, then the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (CMakePresets.json, preset "asan", in build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure

cmake --preset asan -DORVANE_WERROR=ON
cmake --build --preset asan
ctest --preset asan
