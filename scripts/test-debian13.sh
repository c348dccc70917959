#!/usr/bin/env bash
# Builds and tests Orvane on a fresh Debian 13 (trixie) system, as a newcomer with today's
# Debian would: Qt 6.8, GCC 14, Google Benchmark 1.9. In a throwaway minimal system
# (scripts/fresh-debian.sh) with the packages of scripts/deps.sh, a clone of the checkout's
# current commit (what is not committed stays out) gets the Release build with warnings as
# errors, the whole suite (the harnesses that start the real program under a virtual X
# display, which they start themselves, and Wayland included), and then its Debian source
# and binary packages, which name Debian 13's libraries, held to Debian 13's package checks
# (tests/package_lint.sh); the packages and the checks' log are copied into build-debian13/.
# Needs root and the Debian archive.
#   scripts/test-debian13.sh [--prepare DIR | --system DIR]   (scripts/fresh-debian.sh)
set -euo pipefail
source "$(dirname "$0")/fresh-debian.sh"
cd "$(dirname "$0")/.."
source scripts/one-desktop.sh

prepare_debian13() {
    fresh_debian_make "$1" trixie
    cp scripts/deps.sh "$1/tmp/deps.sh"
    fresh_debian_run "$1" 'bash /tmp/deps.sh package >/dev/null; apt-get clean'
}
fresh_debian_system prepare_debian13 "$@"
fresh_debian_mount "$fresh_system"
echo "test-debian13: the system is ready after $SECONDS s"

fresh_debian_checkout "$fresh_system"
echo "test-debian13: $(git -C "$fresh_system/root/orvane" log -1 --format='%h %s')"
inside() { fresh_debian_run "$fresh_system" "cd /root/orvane && $1"; }

inside 'bash scripts/deps.sh package
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON
        cmake --build build'
one_desktop inside 'ctest --test-dir build --output-on-failure'
echo "test-debian13: built and tested after $SECONDS s"

# The Debian packages, built against Debian 13's libraries with its Build-Depends, and held
# to Debian 13's lintian, blhc and hardening-check. The suite the package build runs has just
# run above, built by the same compiler: nocheck. (scripts/check-package.sh runs it inside
# the package build, on Debian 12.)
status=0
inside 'DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq ./ >/dev/null
        changes=$(DEB_BUILD_OPTIONS=nocheck bash scripts/build-deb.sh)
        bash tests/package_lint.sh "$changes" 2>&1 | tee build-deb/package_lint.log
        for deb in build-deb/orvane_*.deb; do
            echo "test-debian13: $(basename "$deb") depends on $(dpkg-deb -f "$deb" Depends)"
        done' || status=$?
rm -rf build-debian13
cp -r "$fresh_system/root/orvane/build-deb" build-debian13 2>/dev/null || true
((status == 0)) || { echo "FAIL: the Debian 13 package (above)"; exit 1; }
echo "PASS: Orvane builds, passes its suite and makes its package on Debian 13 ($SECONDS s)"
