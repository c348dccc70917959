#!/usr/bin/env bash
# Installs what is missing, builds Orvane and runs the test suite headless: the whole of it
# on a Release build; a configuration and build in folders outside the checkout
# (tests/build_anywhere.sh); the Debian package built twice by dpkg-buildpackage, compared
# byte for byte and held to lintian, blhc and hardening-check (tests/debian_package.sh);
# the suite built with clang and run (CMakePresets.json, preset "clang", in build-clang/),
# and clang-tidy and clazy over the program's code (scripts/analyse.sh). Then the same
# suite built with AddressSanitizer and UndefinedBehaviorSanitizer (preset "asan", in
# build-asan/), the program and the whole suite with the extended arithmetic computed by
# MPFR (preset "mpfr", in build-mpfr/), and the arm64 cross build under emulation
# (scripts/test-arm64.sh). The steps added last print how long they took.
set -euo pipefail
cd "$(dirname "$0")/.."

timed() {
    local start=$SECONDS
    "$@"
    echo "== $* took $((SECONDS - start)) s"
}

bash scripts/deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure

timed bash tests/build_anywhere.sh
timed bash tests/debian_package.sh

clang_suite() {
    cmake --preset clang -DORVANE_WERROR=ON
    cmake --build --preset clang
    ctest --preset clang
}
timed clang_suite
timed bash scripts/analyse.sh

cmake --preset asan -DORVANE_WERROR=ON
cmake --build --preset asan
ctest --preset asan

cmake --preset mpfr -DORVANE_WERROR=ON
cmake --build --preset mpfr
ctest --preset mpfr

timed bash scripts/test-arm64.sh
timed bash scripts/test-i386.sh
timed bash scripts/test-debian13.sh
