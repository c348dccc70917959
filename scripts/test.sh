#!/usr/bin/env bash
# Installs what is missing, holds the C++ files to .clang-format (scripts/check-format.sh),
# builds Orvane and runs the test suite headless: the whole of it on a Release build; a
# configuration and build in folders outside the checkout (tests/build_anywhere.sh); the
# Debian package built twice by dpkg-buildpackage, compared byte for byte and held to
# lintian, blhc and hardening-check (tests/debian_package.sh); the suite built with clang
# and run (CMakePresets.json, preset "clang", in build-clang/), and clang-tidy and clazy
# over the program's code (scripts/analyse.sh). Then the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer (preset "asan", in build-asan/), the
# program and the whole suite with the extended arithmetic computed by MPFR (preset "mpfr",
# in build-mpfr/), the arm64 and i386 cross builds (scripts/test-arm64.sh,
# scripts/test-i386.sh), and the Release build and suite on a fresh Debian 13 system
# (scripts/test-debian13.sh). Each step prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."

timed() {
    local start=$SECONDS
    "$@"
    echo "== $* took $((SECONDS - start)) s"
}

timed bash scripts/deps.sh test
# The fresh Debian 13 system is made, which is mostly downloading, while this machine builds.
prepare_log=$PWD/build-debian13-prepare.log
bash scripts/test-debian13.sh --prepare >"$prepare_log" 2>&1 &
prepare=$!
timed bash scripts/check-format.sh

# A configure, build and run of the suite with one of CMakePresets.json's presets.
preset_suite() {
    cmake --preset "$1" -DORVANE_WERROR=ON
    cmake --build --preset "$1"
    ctest --preset "$1"
}

timed preset_suite release
timed bash tests/build_anywhere.sh
timed bash tests/debian_package.sh
# clang's build of everything, and its run of the suite less the harnesses on the real
# program, which the other builds run.
clang_suite() {
    cmake --preset clang -DORVANE_WERROR=ON
    cmake --build --preset clang
    ctest --preset clang -LE e2e
}
timed clang_suite
timed bash scripts/analyse.sh
timed preset_suite asan
timed preset_suite mpfr
timed bash scripts/test-arm64.sh
timed bash scripts/test-i386.sh
wait "$prepare" || { cat "$prepare_log"; echo "FAIL: making the Debian 13 system"; exit 1; }
timed bash scripts/test-debian13.sh
